#pragma once

// Host names of the test's own: header-only, for the suites that link the HTTP layer.
#include "http/Connection.h"

#include <string>
#include <vector>

namespace vantrel::test {

// While it lives, every name look-up of the process answers from the test's own names alone (a name not
// among them is not found), whatever the machine's hosts file and DNS say, and asks nothing off this machine.
class OwnNames {
public:
    // No name is found.
    OwnNames() : OwnNames({}, {}) {}
    // `name` is found at `address` ("127.0.0.1"), and no other name.
    OwnNames(std::string name, std::string address) {
        Connection::setNameResolver(
            [name = std::move(name), address = std::move(address)](const std::string& host) {
                return !name.empty() && host == name ? std::vector<std::string>{address}
                                                     : std::vector<std::string>{};
            });
    }
    // Restores the system's resolver.
    ~OwnNames() { Connection::setNameResolver({}); }
    OwnNames(const OwnNames&) = delete;
    OwnNames& operator=(const OwnNames&) = delete;
};

} // namespace vantrel::test
