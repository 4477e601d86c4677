/*
 * Fetches a 5,000,000-byte file from a real nginx, first directly and then through a real
 * tinyproxy. It checks the body, the progress callbacks, and the error text for a missing file.
 * The test is skipped when either program is not installed.
 */
#include "http/HttpClient.h"
#include "support/ExternalServers.h"
#include "support/FixtureServer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::ExternalServer;

// Collects every written block into one string and always reports success, so the sink never stops
// a fetch.
struct CountingSink : ByteSink {
    std::string data;
    HttpResult write(const char* bytes, std::size_t size) override {
        data.append(bytes, size);
        return HttpResult::done();
    }
};

TEST(HttpClientRealPeers, FetchesFromNginxThroughTinyproxy) {
    for (const auto kind : {ExternalServer::Kind::Nginx, ExternalServer::Kind::Tinyproxy})
        if (ExternalServer::binary(kind).empty())
            GTEST_SKIP() << (kind == ExternalServer::Kind::Nginx ? "nginx" : "tinyproxy")
                         << " is not installed";

    // The process id keeps concurrent runs from sharing one web root.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantrel-www-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const std::string content = test::FixtureServer::patternBytes(5000000);
    std::ofstream(root / "video.flv", std::ios::binary) << content;

    std::string why;
    auto nginx = ExternalServer::start(ExternalServer::Kind::Nginx, root.string(), why);
    ASSERT_TRUE(nginx) << why;
    // The proxy is started with an empty root.
    auto proxy = ExternalServer::start(ExternalServer::Kind::Tinyproxy, "", why);
    ASSERT_TRUE(proxy) << why;

    struct Case {
        const char* name;
        bool throughProxy;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"direct", false, "/video.flv", true},
        {"through the proxy", true, "/video.flv", true},
        {"missing file through the proxy", true, "/missing.flv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        client.HandleRedirects = true;
        client.ReadTimeout = 10000;
        // Only the proxy cases set a proxy; the direct case talks to nginx's URL itself.
        if (c.throughProxy) {
            client.ProxyServer = "127.0.0.1";
            client.ProxyPort = proxy->port();
        }
        std::vector<std::int64_t> begins;
        std::int64_t last = 0;
        // OnWorkBegin is expected to fire exactly once with the full size, and OnWork's last count
        // must equal that size.
        client.OnWorkBegin = [&](std::int64_t max) { begins.push_back(max); };
        client.OnWork = [&](std::int64_t count) { last = count; };
        CountingSink sink;
        const HttpResult result = client.Get(nginx->url(c.path), sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        if (c.ok) {
            EXPECT_TRUE(sink.data == content) << "body of " << sink.data.size() << " bytes differs";
            EXPECT_EQ(begins, std::vector<std::int64_t>{5000000});
            EXPECT_EQ(last, 5000000);
        } else {
            // A non-2xx answer fails the fetch with the status line as its reason, and nothing
            // reaches the sink.
            EXPECT_EQ(result.error, "HTTP/1.1 404 Not Found");
            EXPECT_EQ(sink.data, "");
        }
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at the end of the test.
    std::filesystem::remove_all(root, ec);
}

} // namespace
} // namespace vantrel
