// The cost of a download's start over https against plain http: ROUNDS fetches of one small file from
// each address, in turns, each by a new HttpClient on a new connection (as each download worker makes its
// own client), and per address the median wall and CPU milliseconds of one fetch, and their differences.
//   vantrel-handshake-bench http://IP:PORT/PATH https://IP:PORT/PATH [ROUNDS]
// ROUNDS defaults to 200. The https server's CA is trusted through SSL_CERT_FILE.
#include "http/ByteSink.h"
#include "http/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

struct DiscardingSink : vantrel::ByteSink {
    vantrel::HttpResult write(const char*, std::size_t) override { return vantrel::HttpResult::done(); }
};

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Samples {
    std::vector<double> wall, cpu;
};

// One fetch by a new client; false, with the reason printed, when it fails.
bool fetchOnce(const std::string& address, Samples& samples) {
    const double cpuBefore = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    vantrel::HttpClient client;
    DiscardingSink sink;
    const vantrel::HttpResult result = client.Get(address, sink);
    samples.wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    samples.cpu.push_back(cpuMilliseconds() - cpuBefore);
    if (!result.ok)
        std::fprintf(stderr, "%s failed: %s\n", address.c_str(), result.error.c_str());
    return result.ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s http://IP:PORT/PATH https://IP:PORT/PATH [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
    Samples plain, secure;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the other address, so neither always follows the same one.
        const bool plainFirst = round % 2 == 0;
        if (!fetchOnce(plainFirst ? argv[1] : argv[2], plainFirst ? plain : secure) ||
            !fetchOnce(plainFirst ? argv[2] : argv[1], plainFirst ? secure : plain))
            return 1;
    }
    const double plainWall = median(plain.wall), secureWall = median(secure.wall);
    const double plainCpu = median(plain.cpu), secureCpu = median(secure.cpu);
    std::printf("%d fetches of each, in turns, each by a new client\n", rounds);
    std::printf("median wall ms: http %.3f https %.3f   https - http %.3f\n", plainWall, secureWall,
                secureWall - plainWall);
    std::printf("median cpu ms:  http %.3f https %.3f   https - http %.3f\n", plainCpu, secureCpu,
                secureCpu - plainCpu);
    return 0;
}
