/*
 * Feeds ResponseReader canned response bytes through a source that hands them out in fixed-size
 * pieces. readResponse reads heads until one is not an interim 1xx, then reads the body into a
 * string sink. It records the onBodyBegin and onWork events along the way. The tests check that
 * the status line, body, errors and events do not depend on the piece size. They also check that a
 * source's read error is reported as given, and that Location and each Set-Cookie are kept.
 */
#include "http/ResponseReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Canned bytes handed out at most `piece` at a time, then the end of the stream or `endError`.
struct CannedSource : ByteSource {
    std::string bytes;
    std::size_t piece;
    std::string endError;
    // Read position in bytes; it only moves forward.
    std::size_t at = 0;

    CannedSource(std::string canned, std::size_t pieceSize, std::string error = {})
        : bytes(std::move(canned)), piece(pieceSize), endError(std::move(error)) {}

    ReadResult readSome(char* data, std::size_t capacity, std::chrono::milliseconds) override {
        // For example, with 10 bytes left and pieces of 7, the reads return 7, then 3, then 0.
        const std::size_t n = std::min({piece, capacity, bytes.size() - at});
        if (n == 0)
            return {0, endError};
        std::copy_n(bytes.data() + at, n, data);
        at += n;
        return {n, {}};
    }
};

struct StringSink : ByteSink {
    std::string data;
    HttpResult write(const char* bytes, std::size_t size) override {
        data.append(bytes, size);
        return HttpResult::done();
    }
};

// What reading one response gave: the final head (after any interim 1xx), its body, the events.
struct Outcome {
    HttpResult result;
    ResponseHead head;
    std::string body;
    std::vector<std::int64_t> begins;
    std::vector<std::int64_t> works;
};

Outcome readResponse(ByteSource& source) {
    Outcome outcome;
    // The 1000 ms bound never matters here, since the canned source never waits.
    ResponseReader reader(source, std::chrono::milliseconds(1000));
    reader.onBodyBegin = [&](std::int64_t max) { outcome.begins.push_back(max); };
    reader.onWork = [&](std::int64_t count) { outcome.works.push_back(count); };
    do {
        outcome.result = reader.readHead(outcome.head);
    } while (outcome.result.ok && outcome.head.status / 100 == 1 && outcome.head.status != 101);
    if (outcome.result.ok) {
        StringSink sink;
        outcome.result = reader.readBody(&sink);
        outcome.body = sink.data;
    }
    return outcome;
}

std::string bytesOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// Every response is read the same whatever the pieces it arrives in, down to one byte per read.
TEST(ResponseReader, SameResultWhateverThePieces) {
    const std::string big = bytesOf(100000);
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::string statusLine;
        std::string body;
        std::vector<std::int64_t> begins;
        std::string error; // when not ok
    };
    // A body without a length, chunked or read until the end, begins with 0; a 204 has no body and
    // no begin event.
    std::vector<Case> cases = {
        {"content length",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         true,
         "HTTP/1.1 200 OK",
         "hello",
         {5},
         ""},
        {"status line kept as sent",
         "HTTP/1.0 503 Busy  right now\r\nContent-Length: 4\r\n\r\nbusy",
         true,
         "HTTP/1.0 503 Busy  right now",
         "busy",
         {4},
         ""},
        {"interim 100 in the same bytes",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         true,
         "HTTP/1.1 200 OK",
         "ok",
         {2},
         ""},
        {"chunked with extensions and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nT: "
         "1\r\n\r\n",
         true,
         "HTTP/1.1 200 OK",
         "hello world",
         {0},
         ""},
        {"chunk larger than a block",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n" + big + "\r\n0\r\n\r\n",
         true,
         "HTTP/1.1 200 OK",
         big,
         {0},
         ""},
        {"until the end of the stream",
         "HTTP/1.0 200 OK\r\n\r\n" + big,
         true,
         "HTTP/1.0 200 OK",
         big,
         {0},
         ""},
        {"bytes after the announced length are not body",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA",
         true,
         "HTTP/1.1 200 OK",
         "ok",
         {2},
         ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", true, "HTTP/1.1 204 No Content", "", {}, ""},
        {"nothing at all", "", false, "", "", {}, "Connection closed before the status line"},
        {"ends in the header",
         "HTTP/1.1 200 OK\r\nContent-Len",
         false,
         "",
         "",
         {},
         "Connection closed in the response header"},
        {"ends in the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
         false,
         "",
         "short",
         {10},
         "Connection closed before the end of the body"},
        {"ends inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456",
         false,
         "",
         "0123456",
         {0},
         "Connection closed before the end of the body"},
    };
    // A header line of 70,000 bytes must fail as too large before any body is read.
    cases.push_back(
        {"head past the limit",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'h') + "\r\nContent-Length: 2\r\n\r\nok",
         false,
         "",
         "",
         {},
         "Response header too large"});
    for (const Case& c : cases) {
        // One byte, 7 bytes, and 1,048,576 bytes, which is more than any case, so the last size
        // hands over each response in one read.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            CannedSource source(c.bytes, piece);
            const Outcome outcome = readResponse(source);
            EXPECT_EQ(outcome.result.ok, c.ok) << outcome.result.error;
            if (c.ok) {
                EXPECT_EQ(outcome.head.statusLine, c.statusLine);
                EXPECT_EQ(outcome.body, c.body);
            } else {
                EXPECT_EQ(outcome.result.error, c.error);
                // A body cut short keeps what arrived, in whole blocks; the caller drops it.
                EXPECT_EQ(c.body.rfind(outcome.body, 0), 0u);
            }
            EXPECT_EQ(outcome.begins, c.begins);
            // OnWork steps are blocks of 1 to 32768 bytes, and end at the body's size.
            std::int64_t previous = 0;
            // Checks that each step is 1 to 32,768 bytes and that the last count equals the
            // received body size; no events means a size of 0.
            for (const std::int64_t count : outcome.works) {
                EXPECT_GE(count - previous, 1);
                EXPECT_LE(count - previous, 32768);
                previous = count;
            }
            EXPECT_EQ(previous, static_cast<std::int64_t>(outcome.body.size()));
        }
    }
}

TEST(ResponseReader, AFailedReadEndsWithItsReason) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    // Cut with no bytes, inside the status line, and inside the body. At each point the source's
    // reason must come back unchanged, not a connection-closed text.
    for (const std::string& bytes : {std::string(), head.substr(0, 10), head + "part"}) {
        SCOPED_TRACE(bytes);
        CannedSource source(bytes, 4, "Read timed out");
        const Outcome outcome = readResponse(source);
        EXPECT_FALSE(outcome.result.ok);
        EXPECT_EQ(outcome.result.error, "Read timed out");
    }
}

TEST(ResponseReader, HeadKeepsLocationAndEverySetCookie) {
    // Handed out 5 bytes at a time, so headers are split across reads; both Set-Cookie values are
    // kept in the order they came.
    CannedSource source(
        "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\nLocation: /next?x\r\nSet-Cookie: b=2; Path=/\r\n"
        "Content-Length: 0\r\n\r\n",
        5);
    const Outcome outcome = readResponse(source);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_EQ(outcome.head.status, 302);
    EXPECT_EQ(outcome.head.location, std::optional<std::string>("/next?x"));
    EXPECT_EQ(outcome.head.setCookies, (std::vector<std::string>{"a=1", "b=2; Path=/"}));
}

} // namespace
} // namespace vantrel
