/*
 * Tests the demo-site program end to end. A single child serves every DemoSite fixture test; it is
 * started on port 0, and a separate run with --catalogue first lists the site's videos as name,
 * size and kind. The DemoSiteProgram tests start children of their own. Requests go through
 * Client, a blocking wrapper over Boost.Beast in which each asynchronous operation runs its own
 * io_context until it completes or its time runs out, and Fetch uses a new connection for each
 * request. Links and thumbnail addresses are pulled out of pages by plain string search and
 * compared with the catalogue.
 */
#include "support/DemoSiteProcess.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace test = vantrel::test;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// How long a child has to print its first line, or all of its output.
constexpr auto kStartTimeout = 10s;
// Bounds each network operation; run gives the io_context 5 s more, so the stream's own timeout
// fires first.
constexpr auto kIoTimeout = 30s;
// The opening of the meta tag whose content is the thumbnail address.
const std::string kThumbTag = "<meta name=\"embed_video_thumb_url\" content=\"";
// The length is given explicitly, so the string keeps its embedded zero bytes instead of stopping
// at the first one.
const std::string kFlvHeader("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13);

// The demo-site program as a child process with its standard output on a pipe.
struct Child : test::ChildProcess {
    bool start(const std::vector<std::string>& arguments) {
        return ChildProcess::start(DEMO_SITE_PROGRAM, arguments);
    }
};

// The tests treat 0 as a failed start.
unsigned short PortOf(const std::optional<std::string>& line) {
    return test::ListeningPort(line);
}

// A loopback HTTP/1.1 client; every operation is bounded by the stream's time-out.
class Client {
public:
    explicit Client(unsigned short port) : m_port(port) {}

    beast::error_code connect() {
        m_stream.expires_after(kIoTimeout);
        return run([&](auto handler) {
            m_stream.async_connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), m_port), handler);
        });
    }

    // Version 11 is HTTP/1.1. m_request is a member because async_write refers to it until run
    // returns. Keep-alive leaves the connection open for OneConnectionServesSeveralRequests.
    beast::error_code send(http::verb method, const std::string& target) {
        m_request = {method, target, 11};
        m_request.set(http::field::host, "127.0.0.1:" + std::to_string(m_port));
        m_request.keep_alive(true);
        m_stream.expires_after(kIoTimeout);
        return run([&](auto handler) { http::async_write(m_stream, m_request, handler); });
    }

    // A whole response; `head` for the answer to a HEAD request, which has no body.
    beast::error_code receive(http::response<http::string_body>& response, bool head = false) {
        http::response_parser<http::string_body> parser;
        // Raised above Beast's default body limit so that whole video files fit into a string
        // body.
        parser.body_limit(64 * 1024 * 1024);
        // A HEAD answer carries Content-Length but no body; without skip the parser would wait for
        // those bytes.
        parser.skip(head);
        m_stream.expires_after(kIoTimeout);
        const auto ec = run([&](auto handler) { http::async_read(m_stream, m_buffer, parser, handler); });
        response = parser.release();
        return ec;
    }

    // The header and at least `wanted` bytes of the body, then nothing more is read.
    beast::error_code receiveStart(http::response_header<>& header, std::string& body, std::size_t wanted) {
        http::response_parser<http::buffer_body> parser;
        // No limit, because only part of the body is read.
        parser.body_limit(boost::none);
        m_stream.expires_after(kIoTimeout);
        auto ec = run([&](auto handler) { http::async_read_header(m_stream, m_buffer, parser, handler); });
        header = parser.get().base();
        // Each pass points the buffer_body at a 16 KiB block. Beast reports need_buffer when the
        // block fills, which is the expected case here, not a failure. Wanting 64 KiB therefore
        // takes at least four passes, and the loop stops after 1000 passes at most.
        for (int attempt = 0; !ec && body.size() < wanted && attempt < 1000; ++attempt) {
            char block[16 * 1024];
            parser.get().body().data = block;
            parser.get().body().size = sizeof block;
            ec = run([&](auto handler) { http::async_read(m_stream, m_buffer, parser, handler); });
            if (ec == http::error::need_buffer)
                ec = {};
            // The bytes read are the block's size minus what is left unused in body().size.
            body.append(block, sizeof block - parser.get().body().size);
        }
        return ec;
    }

    void close() {
        // Errors are ignored, since the peer may already have closed the socket.
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
    }

private:
    // Drives one asynchronous operation to its end on this thread. The handler records the error
    // code, and once it has run no work remains, so run_for returns. restart is needed because a
    // context that ran out of work stays stopped. An empty result means the handler never ran and
    // is reported as timed_out.
    template <class Start> beast::error_code run(Start&& start) {
        std::optional<beast::error_code> result;
        start([&](beast::error_code ec, auto&&...) { result = ec; });
        m_context.restart();
        m_context.run_for(kIoTimeout + 5s);
        return result.value_or(net::error::timed_out);
    }

    unsigned short m_port;
    net::io_context m_context;
    beast::tcp_stream m_stream{m_context};
    beast::flat_buffer m_buffer;
    http::request<http::empty_body> m_request;
};

struct Fetched {
    beast::error_code error;
    http::response<http::string_body> response;
    unsigned status() const { return response.result_int(); }
    // Beast gives an empty string for a field that is absent.
    std::string header(http::field field) const { return std::string(response[field]); }
};

// The first error ends the sequence and is returned together with whatever had been parsed.
Fetched Fetch(unsigned short port, const std::string& target, http::verb method = http::verb::get) {
    Client client(port);
    Fetched fetched;
    fetched.error = client.connect();
    if (!fetched.error)
        fetched.error = client.send(method, target);
    if (!fetched.error)
        fetched.error = client.receive(fetched.response, method == http::verb::head);
    return fetched;
}

// The path of an address on the demo site: "http://host/path" gives "/path".
std::string PathOf(const std::string& address) {
    const auto slash = address.find('/', std::strlen("http://"));
    return slash == std::string::npos ? "/" : address.substr(slash);
}

// The NAMEs of every "/index/NAME.html" link in a page, in page order.
std::vector<std::string> IndexLinks(const std::string& page, const std::string& host) {
    // Only absolute links to `host` count, so a page built for another host name yields none.
    const std::string start = "href=\"http://" + host + "/index/";
    std::vector<std::string> names;
    for (auto at = page.find(start); at != std::string::npos && names.size() < 1000;
         at = page.find(start, at + 1)) {
        const auto from = at + start.size();
        const auto end = page.find(".html\"", from);
        if (end == std::string::npos)
            break;
        names.push_back(page.substr(from, end - from));
    }
    return names;
}

// The thumbnail address of a video page without its ".jpg", found the way Vantrel finds it.
std::optional<std::string> ThumbnailBase(const std::string& page) {
    const auto start = page.find(kThumbTag);
    if (start == std::string::npos)
        return std::nullopt;
    const auto from = start + kThumbTag.size();
    // The address ends at the first .jpg" after the tag.
    const auto end = page.find(".jpg\"", from);
    if (end == std::string::npos)
        return std::nullopt;
    return page.substr(from, end - from);
}

struct Video {
    std::string name;
    std::uint64_t size = 0;
    std::string kind;
};

class DemoSite : public testing::Test {
protected:
    // Runs once before the fixture's tests. The catalogue run prints "name size kind" triples,
    // which are read until the stream fails. An ASSERT failure here only leaves this function, so
    // s_port stays 0.
    static void SetUpTestSuite() {
        Child listing;
        ASSERT_TRUE(listing.start({"--catalogue"}));
        std::istringstream lines(listing.readAll(kStartTimeout));
        for (Video video; lines >> video.name >> video.size >> video.kind;)
            s_catalogue.push_back(video);

        // Deleted in TearDownTestSuite after stop, which signals SIGTERM and waits up to 5 s.
        s_child = new Child;
        ASSERT_TRUE(s_child->start({"--port", "0"}));
        const auto line = s_child->readLine(kStartTimeout);
        s_port = PortOf(line);
        ASSERT_NE(s_port, 0) << "first line: " << line.value_or("(none)");
        s_host = "127.0.0.1:" + std::to_string(s_port);
    }

    static void TearDownTestSuite() {
        if (s_child)
            s_child->stop(SIGTERM, 5s);
        delete s_child;
        s_child = nullptr;
        s_catalogue.clear();
    }

    // Makes each test fail here rather than connect to port 0 when the suite's setup failed.
    void SetUp() override { ASSERT_NE(s_port, 0) << "the demo site did not start"; }

    // Keeps catalogue order.
    static std::vector<std::string> NamesOfKind(const std::set<std::string>& kinds) {
        std::vector<std::string> names;
        for (const auto& video : s_catalogue) {
            if (kinds.count(video.kind))
                names.push_back(video.name);
        }
        return names;
    }

    static inline Child* s_child = nullptr;
    static inline unsigned short s_port = 0;
    static inline std::string s_host;
    static inline std::vector<Video> s_catalogue;
};

// Counts each kind and the distinct sizes of the playable videos: at least three sizes, the
// largest of them at least 64 MiB.
TEST_F(DemoSite, CatalogueHoldsEveryKindOfPage) {
    std::map<std::string, int> kinds;
    std::set<std::uint64_t> videoSizes;
    for (const auto& video : s_catalogue) {
        ++kinds[video.kind];
        if (video.kind == "video" || video.kind == "slow-video")
            videoSizes.insert(video.size);
    }
    for (const char* kind : {"video", "slow-video", "no-thumbnail", "file-missing", "page-missing"})
        EXPECT_GE(kinds[kind], 1) << kind;
    EXPECT_GE(videoSizes.size(), 3u);
    EXPECT_GE(*videoSizes.rbegin(), 64u * 1024 * 1024) << "one video should be large";
}

TEST_F(DemoSite, StartPageLinksTheFeaturedVideosAndTheMessagePages) {
    const auto fetched = Fetch(s_port, "/blankbreak.html");
    ASSERT_FALSE(fetched.error) << fetched.error.message();
    EXPECT_EQ(fetched.status(), 200u);
    EXPECT_EQ(fetched.header(http::field::content_type), "text/html; charset=utf-8");
    const std::vector<std::string> expected = {
        "cats-on-a-treadmill", "paper-boat-race", "sunrise-over-the-hills",
        "old-removed-video",   "missing-file",    "deleted-page",
    };
    // The expected names are in page order, featured videos first.
    EXPECT_EQ(IndexLinks(fetched.response.body(), s_host), expected);
    EXPECT_NE(fetched.response.body().find("http://" + s_host + "/breakse.html"), std::string::npos);
}

TEST_F(DemoSite, SearchListsTheVideosWhoseTitlesMatchAnyKeyword) {
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> expected;
    } cases[] = {
        {"one word", "/breakse.html?q=treadmill", {"cats-on-a-treadmill"}},
        {"letter case ignored", "/breakse.html?q=CATS", {"cats-on-a-treadmill"}},
        {"part of a word", "/breakse.html?q=skate", {"dog-on-a-skateboard"}},
        {"escaped blank, any word", "/breakse.html?q=dog%20boat", {"paper-boat-race", "dog-on-a-skateboard"}},
        {"plus as blank",
         "/breakse.html?q=kitten+sunrise",
         {"kitten-plays-the-piano", "sunrise-over-the-hills"}},
        {"ampersand typed as is",
         "/breakse.html?q=piano&dog",
         {"kitten-plays-the-piano", "dog-on-a-skateboard"}},
        {"q after another key", "/breakse.html?x=1&q=boat", {"paper-boat-race"}},
        {"message pages are found too", "/breakse.html?q=video", {"old-removed-video", "missing-file"}},
        {"no match", "/breakse.html?q=zebra", {}},
        {"empty keywords", "/breakse.html?q=", {}},
        {"blank keywords", "/breakse.html?q=%20+", {}},
        {"no query", "/breakse.html", {}},
    };
    // A page with no expected links must say "No results", and a page with links must not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched = Fetch(s_port, c.target);
        ASSERT_FALSE(fetched.error) << fetched.error.message();
        EXPECT_EQ(fetched.status(), 200u);
        const auto& body = fetched.response.body();
        EXPECT_EQ(IndexLinks(body, s_host), c.expected);
        EXPECT_EQ(body.find("No results") != std::string::npos, c.expected.empty());
    }
}

TEST_F(DemoSite, SearchEchoesTheKeywordsEscaped) {
    // The percent escapes decode to <script>"zebra", which must come back as HTML entities and
    // never as a raw tag.
    const auto fetched = Fetch(s_port, "/breakse.html?q=%3Cscript%3E%22zebra%22");
    ASSERT_FALSE(fetched.error) << fetched.error.message();
    const auto& body = fetched.response.body();
    EXPECT_NE(body.find("&lt;script&gt;&quot;zebra&quot;"), std::string::npos);
    EXPECT_EQ(body.find("<script>"), std::string::npos);
}

TEST_F(DemoSite, VideoPagesNameAThumbnailBesideTheirFile) {
    const auto names = NamesOfKind({"video", "slow-video"});
    ASSERT_FALSE(names.empty());
    for (const auto& video : s_catalogue) {
        if (video.kind != "video" && video.kind != "slow-video")
            continue;
        SCOPED_TRACE(video.name);
        const auto page = Fetch(s_port, "/index/" + video.name + ".html");
        ASSERT_FALSE(page.error) << page.error.message();
        ASSERT_EQ(page.status(), 200u);
        const auto base = ThumbnailBase(page.response.body());
        ASSERT_TRUE(base.has_value()) << "no thumbnail tag";
        EXPECT_EQ(*base, "http://" + s_host + "/media/" + video.name);

        // The thumbnail and video paths come from the address the page names, not from a path the
        // test builds itself.
        const auto thumbnail = Fetch(s_port, PathOf(*base + ".jpg"));
        ASSERT_FALSE(thumbnail.error) << thumbnail.error.message();
        EXPECT_EQ(thumbnail.status(), 200u);
        EXPECT_EQ(thumbnail.header(http::field::content_type), "image/jpeg");
        const auto& picture = thumbnail.response.body();
        // Checks only the JPEG start and end markers.
        EXPECT_TRUE(picture.starts_with("\xFF\xD8\xFF") && picture.ends_with("\xFF\xD9")) << "not a JPEG";

        const std::string videoPath = PathOf(*base + ".flv");
        // HEAD must report the catalogue size with an empty body.
        const auto head = Fetch(s_port, videoPath, http::verb::head);
        ASSERT_FALSE(head.error) << head.error.message();
        EXPECT_EQ(head.status(), 200u);
        EXPECT_EQ(head.header(http::field::content_length), std::to_string(video.size));
        EXPECT_TRUE(head.response.body().empty());
        if (video.kind == "slow-video")
            continue; // read in part by SlowVideoCanBeLeftHalfWay
        const auto file = Fetch(s_port, videoPath);
        ASSERT_FALSE(file.error) << file.error.message();
        EXPECT_EQ(file.status(), 200u);
        EXPECT_EQ(file.header(http::field::content_type), "video/x-flv");
        EXPECT_EQ(file.header(http::field::content_length), std::to_string(video.size));
        EXPECT_EQ(file.response.body().size(), video.size);
        // The whole file was read, so its start can be compared with the fixed FLV header.
        EXPECT_EQ(file.response.body().substr(0, kFlvHeader.size()), kFlvHeader);
    }
}

TEST_F(DemoSite, VideoBytesAreTheSameOnEveryRequest) {
    const auto first = Fetch(s_port, "/media/paper-boat-race.flv");
    const auto second = Fetch(s_port, "/media/paper-boat-race.flv");
    const auto other = Fetch(s_port, "/media/kitten-plays-the-piano.flv");
    ASSERT_FALSE(first.error || second.error || other.error);
    EXPECT_TRUE(first.response.body() == second.response.body());
    // The first 4 KiB reach past the shared 13-byte header, so two different videos must differ
    // within them.
    EXPECT_FALSE(first.response.body().substr(0, 4096) == other.response.body().substr(0, 4096));
}

TEST_F(DemoSite, MessagePagesMisbehaveAsAnnounced) {
    struct Case {
        std::string kind;
        unsigned pageStatus;
        bool hasTag;
        unsigned thumbnailStatus;
        unsigned videoStatus;
    } cases[] = {
        {"no-thumbnail", 200, false, 404, 404},
        {"file-missing", 200, true, 200, 404},
        {"page-missing", 404, false, 404, 404},
    };
    // Each kind states the page status, whether the thumbnail tag is present, and the statuses of
    // the thumbnail and the video file.
    for (const auto& c : cases) {
        const auto names = NamesOfKind({c.kind});
        EXPECT_FALSE(names.empty()) << c.kind;
        for (const auto& name : names) {
            SCOPED_TRACE(c.kind + " " + name);
            const auto page = Fetch(s_port, "/index/" + name + ".html");
            ASSERT_FALSE(page.error) << page.error.message();
            EXPECT_EQ(page.status(), c.pageStatus);
            EXPECT_EQ(page.response.body().find("embed_video_thumb_url") != std::string::npos, c.hasTag);
            EXPECT_EQ(Fetch(s_port, "/media/" + name + ".jpg").status(), c.thumbnailStatus);
            EXPECT_EQ(Fetch(s_port, "/media/" + name + ".flv").status(), c.videoStatus);
        }
    }
}

TEST_F(DemoSite, OtherPathsAndMethodsAreRefused) {
    struct Case {
        std::string target;
        http::verb method;
        unsigned status;
    } cases[] = {
        {"/", http::verb::get, 404},
        {"/blankbreak.htm", http::verb::get, 404},
        {"/index/no-such-video.html", http::verb::get, 404},
        {"/index/../blankbreak.html", http::verb::get, 404},
        {"/index/cats-on-a-treadmill.html/x", http::verb::get, 404},
        {"/media/no-such-video.flv", http::verb::get, 404},
        {"/media/cats-on-a-treadmill.png", http::verb::get, 404},
        {"/blankbreak.html", http::verb::post, 405},
        {"/blankbreak.html", http::verb::delete_, 405},
    };
    // Covers a shortened extension, an unknown video, a ".." path sent as written, extra path
    // after a page, an unknown media type, and methods other than GET and HEAD.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(http::to_string(c.method)) + " " + c.target);
        const auto fetched = Fetch(s_port, c.target, c.method);
        ASSERT_FALSE(fetched.error) << fetched.error.message();
        EXPECT_EQ(fetched.status(), c.status);
    }
}

TEST_F(DemoSite, OneConnectionServesSeveralRequests) {
    Client client(s_port);
    ASSERT_FALSE(client.connect());
    // All three answers must come on one connection, each with keep-alive kept.
    for (const char* target :
         {"/blankbreak.html", "/media/paper-boat-race.flv", "/index/missing-file.html"}) {
        SCOPED_TRACE(target);
        http::response<http::string_body> response;
        ASSERT_FALSE(client.send(http::verb::get, target));
        const auto ec = client.receive(response);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_TRUE(response.keep_alive());
    }
}

TEST_F(DemoSite, SlowVideoCanBeLeftHalfWayWhileOthersAreServed) {
    const auto slow = NamesOfKind({"slow-video"});
    ASSERT_FALSE(slow.empty());
    Client downloader(s_port);
    ASSERT_FALSE(downloader.connect());
    ASSERT_FALSE(downloader.send(http::verb::get, "/media/" + slow.front() + ".flv"));
    http::response_header<> header;
    std::string start;
    // Reads the header and at least 64 KiB, then leaves the rest of the file unread on the open
    // connection.
    const auto ec = downloader.receiveStart(header, start, 64 * 1024);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(header.result_int(), 200u);
    EXPECT_EQ(start.substr(0, kFlvHeader.size()), kFlvHeader);

    // Served on another connection while the slow one is still running.
    EXPECT_EQ(Fetch(s_port, "/blankbreak.html").status(), 200u);
    // A download left half-way, as Stop leaves it, does not upset the site.
    downloader.close();
    EXPECT_EQ(Fetch(s_port, "/index/" + slow.front() + ".html").status(), 200u);
}

TEST(DemoSiteProgram, PutsTheGivenHostNameIntoLinksAndExitsCleanlyOnSignal) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Child child;
        // The given host name must appear in the links and in the thumbnail address instead of the
        // listening address.
        ASSERT_TRUE(child.start({"--port", "0", "--host-name", "videos.example:8080"}));
        const auto port = PortOf(child.readLine(kStartTimeout));
        ASSERT_NE(port, 0);

        const auto start = Fetch(port, "/blankbreak.html");
        ASSERT_FALSE(start.error) << start.error.message();
        EXPECT_FALSE(IndexLinks(start.response.body(), "videos.example:8080").empty());
        const auto page = Fetch(port, "/index/cats-on-a-treadmill.html");
        EXPECT_EQ(ThumbnailBase(page.response.body()).value_or(""),
                  "http://videos.example:8080/media/cats-on-a-treadmill");

        // An empty result means the child was still running when the 10 s ran out.
        const auto status = child.stop(signal, 10s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

TEST(DemoSiteProgram, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "abc"}, {"--port", "70000"}, {"--port", "-1"},
        {"--port"},        {"--host-name", ""}, {"--bogus"},
    };
    for (const auto& arguments : cases) {
        // Labels a case as, for example, "--port 'abc'".
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " '" + arguments.back() + "'" : ""));
        Child child;
        ASSERT_TRUE(child.start(arguments));
        // A refused argument must leave standard output empty and end the child with status 2.
        EXPECT_EQ(child.readAll(kStartTimeout), "");
        const auto status = child.stop(0, kStartTimeout);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 2);
    }
}

} // namespace
