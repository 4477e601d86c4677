// Arbitrary proxy lists and port texts: parsing never crashes, the host is a piece of the list (a bracketed
// one without its brackets), and a port that parses reads back the same. The same text as no_proxy rules
// and as libproxy's answer never crashes either.
#include "worker/ProxyRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto choice = vantrel::ProxyFromList(input, "http");
    if (choice.host.size() > input.size() || input.find(choice.host) == std::string::npos)
        std::abort();
    if (const auto value = vantrel::ParsePascalInt(input)) {
        // A plain decimal rendering of the value must parse to the same value.
        if (vantrel::ParsePascalInt(std::to_string(*value)) != value)
            std::abort();
    }
    for (const char* host : {"127.0.0.1", "::1", "video.example"})
        vantrel::NoProxyNames(input, host, 80);
    vantrel::ProxyListFromAnswer(input);
    return 0;
}
