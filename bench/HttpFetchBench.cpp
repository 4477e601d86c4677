// Fetches one address into a file through HttpClient and prints bytes, seconds, MB/s and CPU seconds.
#include "http/FileSink.h"
#include "http/HttpClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

// Adds user and system time, each as seconds plus microseconds: 1 s 500000 µs user and 0 s 250000
// µs system give 1.75.
double cpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s http://host:port/path output-file [proxy-host proxy-port]\n",
                     argv[0]);
        return 2;
    }
    vantrel::HttpClient client;
    client.HandleRedirects = true;
    if (argc >= 5) {
        client.ProxyServer = argv[3];
        // atoi yields 0 for a port that is not a number.
        client.ProxyPort = std::atoi(argv[4]);
    }
    std::int64_t bytes = 0;
    // Each call overwrites the total, so the printed figure is the last count reported, not a sum
    // of calls.
    client.OnWork = [&](std::int64_t count) { bytes = count; };

    vantrel::FileSink sink;
    if (const auto opened = sink.open(argv[2]); !opened.ok) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[2], opened.error.c_str());
        return 1;
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const vantrel::HttpResult result = client.Get(argv[1], sink);
    // Closing the file falls inside the timed span, so the flush to disk counts toward seconds and
    // CPU.
    const bool closed = sink.close().ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    if (!result.ok || !closed) {
        // A close failure is named only when the fetch itself succeeded.
        std::fprintf(stderr, "fetch failed: %s\n",
                     result.ok ? "cannot close the file" : result.error.c_str());
        return 1;
    }
    // Decimal megabytes: 5000000 bytes in 2 s print 2.5. A zero duration prints 0 rather than
    // dividing. ru_maxrss is the whole process's peak.
    std::printf("bytes %lld\nseconds %.3f\nMB/s %.1f\ncpu seconds %.3f\nmax rss KiB %ld\n",
                static_cast<long long>(bytes), seconds, seconds > 0 ? bytes / 1e6 / seconds : 0.0,
                cpuSeconds(after) - cpuSeconds(before), after.ru_maxrss);
    return 0;
}
