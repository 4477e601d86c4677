#pragma once

// What the HttpClient suites share: sinks that record what a fetch wrote, the progress events it raised,
// and a listener that leaves a connect hanging.
#include "http/HttpClient.h"
#include "support/FixtureServer.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantrel::test {

inline const std::string kDefaultHeaders = "Content-Type: text/html\r\n";
inline const std::string kTailHeaders =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n"
    "Accept-Encoding: identity\r\n";

struct StringSink : ByteSink {
    std::string data;
    bool fail = false;
    HttpResult write(const char* bytes, std::size_t size) override {
        if (fail)
            return HttpResult::failed(Failure::Local, "No space left on device");
        data.append(bytes, size);
        return HttpResult::done();
    }
};

// Compares against the fixture's generated pattern as bytes arrive, so 30 MB need not be held twice.
struct PatternSink : ByteSink {
    std::int64_t size = 0;
    std::int64_t firstMismatch = -1;
    HttpResult write(const char* bytes, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i, ++size)
            if (firstMismatch < 0 && bytes[i] != FixtureServer::patternByte(size))
                firstMismatch = size;
        return HttpResult::done();
    }
};

// The progress events of one fetch.
struct Progress {
    std::vector<std::int64_t> begins;
    std::vector<std::int64_t> works;

    void attach(HttpClient& client) {
        client.OnWorkBegin = [this](std::int64_t max) { begins.push_back(max); };
        client.OnWork = [this](std::int64_t count) { works.push_back(count); };
    }
    // Every step between two OnWork counts is one block: more than 0 and at most 32768 bytes.
    bool blocksWithinLimit() const {
        std::int64_t previous = 0;
        for (std::int64_t count : works) {
            if (count - previous < 1 || count - previous > 32768)
                return false;
            previous = count;
        }
        return true;
    }
};

// The bytes the fixture sends for a simple Content-Length response.
inline std::string rawResponse(const Response& response) {
    std::string raw = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    raw += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
    return raw;
}

inline std::vector<std::string> targets(const FixtureServer& server) {
    std::vector<std::string> result;
    for (const auto& request : server.requests())
        result.push_back(request.target);
    return result;
}

// A listening socket that never accepts, with its queue filled, so a further connect is left hanging.
struct UnansweredListener {
    int listener = -1;
    std::vector<int> fillers;
    std::uint16_t port = 0;

    UnansweredListener() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        std::vector<pollfd> connecting;
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
            connecting.push_back({fd, POLLOUT, 0});
        }
        // Full once a filler's handshake is done: the queue of a backlog of 0 holds that one, and the
        // others are left hanging. Within a bound, should the queue take none.
        ::poll(connecting.data(), connecting.size(), 5000);
    }
    ~UnansweredListener() {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
};

} // namespace vantrel::test
