#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

// How a response body is delimited on the wire.
enum class Framing {
    ContentLength, // "Content-Length: <announced>"; none for 1xx, 204 and 304
    Chunked,       // "Transfer-Encoding: chunked", one chunk per block
    Close,         // no length: the body ends when the server closes the connection
};

// What the server does at Response::cutAt.
enum class Cut {
    None,  // the whole response is sent
    Close, // the connection is closed normally, the rest never sent (a body cut short)
    Stall, // nothing more is sent until the peer closes or the server stops
    Reset, // the connection is reset (RST); bytes still queued for sending may be lost
};

// One canned answer. Defaults: "200 OK", empty body, Content-Length framing.
struct Response {
    static constexpr std::int64_t kEndless =
        INT64_MAX; // a bodySize that never ends: sent until the peer goes

    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers; // written after the framing header, in order
    std::string body;                                         // used when bodySize < 0
    std::int64_t bodySize = -1;                // >= 0: a generated body of that many patternBytes()
    std::optional<std::int64_t> contentLength; // announced length; default the body's size
    Framing framing = Framing::ContentLength;
    Cut cut = Cut::None;
    std::int64_t cutAt = 0;                  // body bytes sent before the cut; -1: before the status line
                                             // (with `raw`: raw bytes sent before the cut)
    std::size_t blockSize = 16384;           // body bytes per write (and per chunk); raw bytes per write
    std::chrono::milliseconds blockDelay{0}; // pause before each block (throttle)
    std::optional<std::string> raw; // when set, sent verbatim instead (in blocks), then the connection closes
                                    // (or is cut at cutAt raw bytes when `cut` is set)
    int interimHeads = 0; // "100 Continue" heads sent first, each with a Set-Cookie of its own; -1: endless

    // Shorthands for common answers.
    static Response text(std::string body, int status = 200, std::string reason = "OK");
    static Response generated(std::int64_t size, Framing framing = Framing::ContentLength);
    static Response redirect(int status, std::string location);
    static Response rawBytes(std::string bytes);
    // A body that never ends, sent as fast as the peer reads: Close framing (no length), so only the
    // client can end it.
    static Response endless(int status = 200, std::string reason = "OK");
};

// One request as received: the raw bytes of its head (request line and headers, through the blank line).
struct Request {
    std::string raw;
    std::string method;
    std::string target;                                // as sent, origin or absolute form
    std::string header(const std::string& name) const; // first value of a header (case-insensitive), or ""
};

// Which loopback address a server listens on.
enum class Loopback {
    V4, // 127.0.0.1
    V6, // [::1]
};

// A small HTTP/1.1 server on a free 127.0.0.1 (or [::1]) port, running on its own thread. Routes answer
// canned responses; every request is recorded. Unknown paths answer "404 Not Found". Thread-safe; several
// connections are served at once; the destructor stops it promptly even with stalled connections.
// Connections are kept alive after a framed response unless the request or the response carries
// "Connection: close".
class FixtureServer {
public:
    using Handler = std::function<Response(const Request&)>; // runs on the server thread

    explicit FixtureServer(Loopback loopback = Loopback::V4);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") + path.
    std::string url(const std::string& path = "/") const;
    // Whether this machine has an IPv6 loopback to listen on; a test that needs one skips without it.
    static bool ipv6LoopbackAvailable();

    // Answers requests for `path`. A request matches its exact target first, then its target without the
    // query; an absolute-form target (as sent to a proxy) also matches by its path. Replaces an earlier
    // route.
    void route(const std::string& path, Response response);
    void route(const std::string& path, Handler handler);

    // The requests received so far, in arrival order.
    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Waits until at least `count` requests have arrived; false on time-out.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Waits until exactly `count` connections are open, as the server sees them: accepted, and not yet
    // ended by either side; false on time-out. A client's close shows here once the server has read it.
    bool waitForOpenConnections(std::size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The bytes of a generated body: byte i depends on i, so shifted or repeated blocks do not compare equal.
    static char patternByte(std::int64_t index);
    static std::string patternBytes(std::int64_t size, std::int64_t offset = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::uint16_t m_port = 0;
    Loopback m_loopback;
};

} // namespace vantrel::test
