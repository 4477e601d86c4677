#pragma once

#include <cstdlib>
#include <initializer_list>

namespace vantrel::test {

// Every server of the tests is on loopback: no proxy from the environment may stand in between.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        ::unsetenv(name);
}

} // namespace vantrel::test
