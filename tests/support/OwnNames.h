#pragma once

// Host names of the test's own: header-only, for the suites that link the HTTP layer.
#include "http/Connection.h"

#include <map>
#include <string>
#include <vector>

namespace vantrel::test {

// While it lives, every name look-up of the process answers from `names` alone (a name not in it is not
// found), whatever the machine's hosts file and DNS say, and asks nothing off this machine.
class OwnNames {
public:
    explicit OwnNames(std::map<std::string, std::vector<std::string>> names) {
        Connection::setNameResolver([names = std::move(names)](const std::string& host) {
            const auto found = names.find(host);
            return found == names.end() ? std::vector<std::string>{} : found->second;
        });
    }
    // Restores the system's resolver.
    ~OwnNames() { Connection::setNameResolver({}); }
    OwnNames(const OwnNames&) = delete;
    OwnNames& operator=(const OwnNames&) = delete;
};

} // namespace vantrel::test
