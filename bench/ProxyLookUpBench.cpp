// The proxy look-up at the start of a download, as the worker runs it: the first one in a process, then
// ROUNDS more in the same process, as a window's later downloads run it. The system's proxy setting is the
// environment's (http_proxy, a PAC script); the address is never connected to.
//
//   vantrel-proxy-lookup-bench [ROUNDS] [ADDRESS]
#include "worker/ProxyLookUp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One look-up's time in ms, or a negative figure when it failed.
double TimeOneLookUp(const std::string& address) {
    vantrel::ProxyLookUp lookUp;
    const auto started = Clock::now();
    const auto outcome = lookUp.run(address, std::chrono::milliseconds(60000));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!outcome.result.ok) {
        std::fprintf(stderr, "look-up failed: %s\n", outcome.result.error.c_str());
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string address = argc > 2 ? argv[2] : "http://127.0.0.1:18080/v.flv";
    const double first = TimeOneLookUp(address);
    if (first < 0)
        return 1;
    std::vector<double> later;
    for (int i = 0; i < rounds; ++i) {
        const double ms = TimeOneLookUp(address);
        if (ms < 0)
            return 1;
        later.push_back(ms);
    }
    std::sort(later.begin(), later.end());
    std::printf("first %.2f ms; later (%d) median %.2f ms, min %.2f, max %.2f\n", first, rounds,
                later[later.size() / 2], later.front(), later.back());
    return 0;
}
