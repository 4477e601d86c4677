#include "http/Connection.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Ends a call; caught at the edge of the public calls and turned into their failure text.
struct Failure {
    std::string text;
};

} // namespace

struct Connection::Impl {
    explicit Impl(const std::atomic<bool>& stop) : stopRequested(stop) {}

    const std::atomic<bool>& stopRequested;
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    std::optional<beast::tcp_stream> stream; // touched on the using thread only (posted work runs there too)
    bool aborted = false;                    // set by the posted interrupt; using thread only

    void arm(std::chrono::steady_clock::time_point deadline) {
        if (deadline != std::chrono::steady_clock::time_point::max())
            stream->expires_at(deadline);
        else
            stream->expires_never();
    }

    void arm(std::chrono::milliseconds timeout) {
        if (timeout.count() > 0)
            stream->expires_after(timeout);
        else
            stream->expires_never();
    }

    // Runs the loop until the operation started by `start` completes, or `giveUp` holds. Its handler owns
    // the result, so an abandoned operation (a name look-up, which cannot be cut short) ends harmlessly
    // later.
    template <class Start>
    std::pair<error_code, std::size_t> await(Start&& start, const std::function<bool()>& giveUp = {}) {
        auto result = std::make_shared<std::optional<std::pair<error_code, std::size_t>>>();
        start([result](error_code ec, std::size_t bytes) { *result = {ec, bytes}; });
        ioc.restart();
        while (!*result && !(giveUp && giveUp()) && ioc.run_one() > 0) {
        }
        if (stopRequested)
            throw Failure{"Disconnected"};
        return *result ? **result : std::pair<error_code, std::size_t>{asio::error::operation_aborted, 0};
    }

    // Posted by interrupt(): wakes a blocked operation, which then completes with an error.
    void abort() {
        aborted = true;
        resolver.cancel();
        if (stream)
            stream->close();
    }

    void close() {
        if (stream) {
            stream->close();
            stream.reset();
        }
    }

    void open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
};

Connection::Connection(const std::atomic<bool>& stopRequested)
    : m_impl(std::make_unique<Impl>(stopRequested)) {}

Connection::~Connection() = default;

void Connection::Impl::open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    close();
    // The look-up and the connect share one deadline, so together they never take longer than `timeout`.
    const auto deadline = timeout.count() > 0 ? std::chrono::steady_clock::now() + timeout
                                              : std::chrono::steady_clock::time_point::max();
    const std::string where = host + ":" + std::to_string(port);
    std::vector<tcp::endpoint> endpoints;
    error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        // The look-up runs on Asio's resolver thread; a timer bounds it like the connect.
        auto found = std::make_shared<tcp::resolver::results_type>();
        auto timedOut = std::make_shared<bool>(false);
        asio::steady_timer timer(ioc);
        if (timeout.count() > 0) {
            timer.expires_at(deadline);
            timer.async_wait([this, timedOut](error_code timerError) {
                if (!timerError) {
                    *timedOut = true;
                    resolver.cancel();
                }
            });
        }
        const auto [resolveError, unused] = await(
            [&](auto handler) {
                resolver.async_resolve(
                    host, std::to_string(port),
                    [found, handler](error_code e, tcp::resolver::results_type results) mutable {
                        *found = std::move(results);
                        handler(e, 0);
                    });
            },
            [&] { return aborted || *timedOut; });
        timer.cancel();
        if (*timedOut)
            throw Failure{"Connect timed out: " + where};
        if (resolveError)
            throw Failure{"Host not found: " + host};
        for (const auto& entry : *found)
            endpoints.push_back(entry.endpoint());
    }

    stream.emplace(ioc);
    arm(deadline);
    const auto [connectError, unused] = await([&](auto handler) {
        stream->async_connect(endpoints,
                              [handler](error_code e, const tcp::endpoint&) mutable { handler(e, 0); });
    });
    if (connectError == beast::error::timeout)
        throw Failure{"Connect timed out: " + where};
    if (connectError)
        throw Failure{"Could not connect to " + where + ": " + connectError.message()};
}

HttpResult Connection::open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    try {
        m_impl->open(host, port, timeout);
        return {true, {}};
    } catch (const Failure& failure) {
        return {false, failure.text};
    }
}

HttpResult Connection::send(const std::string& bytes, std::chrono::milliseconds timeout) {
    try {
        if (!m_impl->stream)
            return {false, "Not connected"};
        m_impl->arm(timeout);
        const auto [ec, unused] = m_impl->await(
            [&](auto handler) { asio::async_write(*m_impl->stream, asio::buffer(bytes), handler); });
        if (ec == beast::error::timeout)
            return {false, "Write timed out"};
        if (ec)
            return {false, "Could not send the request: " + ec.message()};
        return {true, {}};
    } catch (const Failure& failure) {
        return {false, failure.text};
    }
}

ReadResult Connection::readSome(char* data, std::size_t capacity, std::chrono::milliseconds wait) {
    try {
        if (!m_impl->stream)
            return {0, "Not connected"};
        m_impl->arm(wait);
        const auto [ec, bytes] = m_impl->await(
            [&](auto handler) { m_impl->stream->async_read_some(asio::buffer(data, capacity), handler); });
        if (ec == asio::error::eof)
            return {bytes, {}};
        if (ec == beast::error::timeout)
            return {bytes, "Read timed out"};
        if (ec)
            return {bytes, "Connection error: " + ec.message()};
        return {bytes, {}};
    } catch (const Failure& failure) {
        return {0, failure.text};
    }
}

void Connection::close() noexcept {
    try {
        m_impl->close();
    } catch (...) {
    }
}

void Connection::interrupt() noexcept {
    try {
        asio::post(m_impl->ioc, [impl = m_impl.get()] { impl->abort(); });
    } catch (...) {
        // Posting can only fail for lack of memory; the stop flag alone still fails the next call.
    }
}

void Connection::begin() {
    m_impl->aborted = false;
}

void Connection::end() noexcept {
    try {
        m_impl->close();
        m_impl->ioc.restart();
        m_impl->ioc.poll();
    } catch (...) {
    }
}

} // namespace vantrel
