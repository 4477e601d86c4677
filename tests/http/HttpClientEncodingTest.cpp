/*
 * Checks how the client handles response bodies that come with a Content-Encoding. Encoded builds
 * a text response with that header, a framing and a write size; each case serves it from a new
 * fixture server and fetches it into a StringSink. The first table compares the decoded bytes and
 * the progress events, which count wire bytes; the second table expects a failure whose reason
 * contains a given text; the last test rejects a 206 answered directly or after a redirect.
 * Compress makes the gzip, zlib and raw deflate streams the cases are built from.
 */
#include "HttpClientFixture.h"
#include "support/Compression.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace test;

// Sends 16384 bytes per write by default; cases pass 1 to split the encoded stream across many
// tiny reads.
Response Encoded(std::string body, const std::string& encoding, Framing framing = Framing::ContentLength,
                 std::size_t blockSize = 16384) {
    Response response = Response::text(std::move(body));
    response.headers.emplace_back("Content-Encoding", encoding);
    response.framing = framing;
    response.blockSize = blockSize;
    return response;
}

// A body that comes encoded although the request asked for none is decoded as it streams; progress and
// the announced length stay those of the bytes on the wire.
TEST(HttpClientEncoding, GzipAndDeflateBodiesAreDecoded) {
    // 300000 pattern bytes, compressed once and shared by several cases.
    const std::string plain = FixtureServer::patternBytes(300'000);
    const std::string gzip = Compress(plain, Wrapper::Gzip);
    struct Case {
        const char* name;
        Response response;
        std::string wire;                 // the body's bytes as sent
        std::vector<std::int64_t> begins; // expected OnWorkBegin values
        std::string decoded;
    };
    // The begins values hold the wire size when Content-Length announces it, and 0 for chunked or
    // close framing, which announce none; identity's 8 is the length of as it is.
    const std::vector<Case> cases = {
        {"gzip", Encoded(gzip, "gzip"), gzip, {std::int64_t(gzip.size())}, plain},
        {"x-gzip", Encoded(gzip, "x-gzip"), gzip, {std::int64_t(gzip.size())}, plain},
        {"GZIP in capitals", Encoded(gzip, "GZIP"), gzip, {std::int64_t(gzip.size())}, plain},
        {"gzip, chunked in small chunks", Encoded(gzip, "gzip", Framing::Chunked, 700), gzip, {0}, plain},
        {"gzip, one byte per write",
         Encoded(Compress("short page", Wrapper::Gzip), "gzip", Framing::ContentLength, 1),
         Compress("short page", Wrapper::Gzip),
         {std::int64_t(Compress("short page", Wrapper::Gzip).size())},
         "short page"},
        {"gzip until close", Encoded(gzip, "gzip", Framing::Close), gzip, {0}, plain},
        {"two gzip members",
         Encoded(gzip + Compress("tail", Wrapper::Gzip), "gzip"),
         gzip + Compress("tail", Wrapper::Gzip),
         {std::int64_t(gzip.size() + Compress("tail", Wrapper::Gzip).size())},
         plain + "tail"},
        {"deflate as zlib",
         Encoded(Compress(plain, Wrapper::Zlib), "deflate"),
         Compress(plain, Wrapper::Zlib),
         {std::int64_t(Compress(plain, Wrapper::Zlib).size())},
         plain},
        {"deflate raw, one byte per write",
         Encoded(Compress("raw deflate", Wrapper::Raw), "deflate", Framing::ContentLength, 1),
         Compress("raw deflate", Wrapper::Raw),
         {std::int64_t(Compress("raw deflate", Wrapper::Raw).size())},
         "raw deflate"},
        {"empty gzip body", Encoded("", "gzip"), "", {0}, ""},
        {"identity", Encoded("as it is", "identity"), "as it is", {8}, "as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        HttpClient client;
        Progress progress;
        progress.attach(client);
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_TRUE(result.ok) << result.error;
        // Sizes are compared first, and the bytes through == alone, so a failure does not print
        // two 300000-byte strings.
        EXPECT_EQ(sink.data.size(), c.decoded.size());
        EXPECT_TRUE(sink.data == c.decoded) << "the decoded bytes differ";
        EXPECT_EQ(progress.begins, c.begins);
        EXPECT_TRUE(progress.blocksWithinLimit());
        // The last OnWork count must equal the encoded bytes on the wire, not the decoded size; no
        // events at all counts as 0, the empty body.
        EXPECT_EQ(progress.works.empty() ? 0 : progress.works.back(),
                  static_cast<std::int64_t>(c.wire.size()));
    }
}

// Encodings that cannot be decoded, and encoded bodies that are broken, fail the fetch with their reason.
TEST(HttpClientEncoding, OtherEncodingsAndBrokenStreamsFail) {
    const std::string plain = FixtureServer::patternBytes(100'000);
    const std::string gzip = Compress(plain, Wrapper::Gzip);
    std::string corrupted = gzip;
    // Inverts 40 bytes from offset 20, inside the compressed stream.
    for (std::size_t i = 20; i < 60; ++i)
        corrupted[i] = static_cast<char>(~corrupted[i]);
    Response cutShort = Encoded(gzip, "gzip");
    cutShort.cut = Cut::Close;
    // Content-Length still announces the whole stream, but the connection closes halfway, unlike
    // the early-end case, whose shorter body is fully announced.
    cutShort.cutAt = static_cast<std::int64_t>(gzip.size() / 2);
    struct Case {
        const char* name;
        Response response;
        std::string error; // what the reason holds
        // 0 for the cases that set no size bound.
        std::int64_t maxBodySize = 0;
    };
    const std::vector<Case> cases = {
        {"br", Encoded("....", "br"), "Unsupported Content-Encoding: br"},
        {"compress", Encoded("....", "compress"), "Unsupported Content-Encoding: compress"},
        {"gzip twice", Encoded(Compress(gzip, Wrapper::Gzip), "gzip, gzip"),
         "Unsupported Content-Encoding: gzip, gzip"},
        {"corrupted gzip", Encoded(corrupted, "gzip"), "Malformed gzip body"},
        {"gzip labelled as a plain body that is not one", Encoded(plain, "gzip"), "Malformed gzip body"},
        {"gzip stream ends early", Encoded(gzip.substr(0, gzip.size() / 2), "gzip"),
         "The gzip body ended before its stream did"},
        {"connection closed mid-body", cutShort, "Connection closed before the end of the body"},
        {"data after a deflate stream", Encoded(Compress(plain, Wrapper::Zlib) + "junk", "deflate"),
         "Data after the end of the deflate body"},
        {"decoded past the size bound", Encoded(gzip, "gzip"),
         "Decoded response body larger than 50000 bytes", 50'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        HttpClient client;
        client.MaxBodySize = c.maxBodySize;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_FALSE(result.ok);
        // Only a part of the reason is checked, since it may hold more.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// No request asks for a range, so a 206 is never the whole body: the fetch fails and writes nothing.
TEST(HttpClientEncoding, PartialContentIsAFailure) {
    FixtureServer server;
    server.route("/half", Response::text(FixtureServer::patternBytes(5000), 206, "Partial Content"));
    server.route("/moved", Response::redirect(302, "/half"));
    // The same refusal must also apply to the final response of a redirect.
    for (const std::string path : {"/half", "/moved"}) {
        SCOPED_TRACE(path);
        HttpClient client;
        client.HandleRedirects = true;
        StringSink sink;
        const HttpResult result = client.Get(server.url(path), sink);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error,
                  "Partial answer to a request for the whole body: HTTP/1.1 206 Partial Content");
        EXPECT_EQ(sink.data, "");
        // The request asked for no range and for identity, so the 206 cannot be an answer to what
        // was asked.
        EXPECT_EQ(server.requests().back().header("Range"), "");
        EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "identity");
    }
}

} // namespace
} // namespace vantrel
