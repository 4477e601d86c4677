#include "HttpClientFixture.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// All three hosts are reached through the fixture acting as a proxy, so they differ only by name.
struct CookieTest : testing::Test {
    FixtureServer proxy;
    HttpClient client;

    void SetUp() override {
        Response login = Response::text("welcome");
        login.headers = {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "pref=x; Path=/app"}};
        proxy.route("/login", login);
        proxy.route("/app/page", Response::text("page"));
        proxy.route("/other", Response::text("other"));
        Response redirect = Response::redirect(302, "/app/page");
        redirect.headers.emplace_back("Set-Cookie", "hop=1; Path=/");
        proxy.route("/hop", redirect);
        client.HandleRedirects = true;
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = proxy.port();
    }
    std::string cookieSentFor(const std::string& address) {
        StringSink sink;
        const std::size_t before = proxy.requestCount();
        const HttpResult result = client.Get(address, sink);
        EXPECT_TRUE(result.ok) << result.error;
        const auto requests = proxy.requests();
        return requests.size() > before ? requests.back().header("Cookie") : "<no request>";
    }
};

TEST_F(CookieTest, SentBackToMatchingHostAndPathOnly) {
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "pref=x; sid=abc");
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    EXPECT_EQ(cookieSentFor("http://elsewhere.test/app/page"), "");
    // The Cookie header comes last.
    const std::string raw = proxy.requests()[1].raw;
    EXPECT_EQ(raw.substr(raw.find("User-Agent")),
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n"
              "Cookie: pref=x; sid=abc\r\n\r\n");
}

TEST_F(CookieTest, KeptForTheClientsLifeOnly) {
    cookieSentFor("http://site.test/login");
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    HttpClient fresh;
    fresh.ProxyServer = "127.0.0.1";
    fresh.ProxyPort = proxy.port();
    StringSink sink;
    ASSERT_TRUE(fresh.Get("http://site.test/other", sink).ok);
    EXPECT_EQ(proxy.requests().back().header("Cookie"), "");
}

TEST_F(CookieTest, CookieOfARedirectIsSentOnTheFollowedRequest) {
    EXPECT_EQ(cookieSentFor("http://site.test/hop"), "hop=1");
}

TEST_F(CookieTest, NotAllowedMeansNeitherKeptNorSent) {
    client.AllowCookies = false;
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
    client.AllowCookies = true;
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
}

} // namespace
} // namespace vantrel
