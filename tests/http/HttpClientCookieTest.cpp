/*
 * Checks which cookies the client stores and sends back, through whole fetches and through
 * CookieJar directly. CookieTest routes a proxy fixture so that a login sets two cookies with
 * different paths, and a redirect sets one of its own; cookieSentFor makes one fetch and returns
 * the Cookie header the proxy saw. The cookies of one HttpClient last across calls within a test,
 * so the order of calls in each test matters. The jar tests then fill hosts and the whole jar past
 * their limits, check the least recently used evictions, check Secure cookies by scheme, and check
 * the size of a single cookie.
 */
#include "HttpClientFixture.h"
#include "http/CookieJar.h"

#include <gtest/gtest.h>
#include <sstream>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// All three hosts are reached through the fixture acting as a proxy, so they differ only by name.
struct CookieTest : testing::Test {
    // Recreated for each test, so no cookie carries over from one test to the next.
    FixtureServer proxy;
    HttpClient client;

    void SetUp() override {
        Response login = Response::text("welcome");
        // Two cookies from one response: sid for every path, pref only under /app.
        login.headers = {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "pref=x; Path=/app"}};
        proxy.route("/login", login);
        proxy.route("/app/page", Response::text("page"));
        proxy.route("/other", Response::text("other"));
        Response redirect = Response::redirect(302, "/app/page");
        // The redirect sets its own cookie, so the followed request shows whether it was stored
        // first.
        redirect.headers.emplace_back("Set-Cookie", "hop=1; Path=/");
        proxy.route("/hop", redirect);
        client.HandleRedirects = true;
        // Every address, whatever its host name, goes to the fixture on loopback, so site.test and
        // elsewhere.test never need resolving.
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = proxy.port();
    }
    // Returns the Cookie header of the request this call caused, or "<no request>" if the proxy
    // recorded none, so a fetch that never reached it is not mistaken for one that sent no
    // cookies.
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
    // The first request has nothing to send; its response stores sid and pref.
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    // Both paths match here, and pref, with the longer path /app, is listed before sid.
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "pref=x; sid=abc");
    // Only sid's path / covers /other.
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    // The same path on another host gets nothing.
    EXPECT_EQ(cookieSentFor("http://elsewhere.test/app/page"), "");
    // The Cookie header comes last.
    const std::string raw = proxy.requests()[1].raw;
    EXPECT_EQ(raw.substr(raw.find("User-Agent")),
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n"
              "Accept-Encoding: identity\r\n"
              "Cookie: pref=x; sid=abc\r\n\r\n");
}

TEST_F(CookieTest, KeptForTheClientsLifeOnly) {
    cookieSentFor("http://site.test/login");
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    // A separate client starts with no cookies, even behind the same proxy.
    HttpClient fresh;
    fresh.ProxyServer = "127.0.0.1";
    fresh.ProxyPort = proxy.port();
    StringSink sink;
    ASSERT_TRUE(fresh.Get("http://site.test/other", sink).ok);
    EXPECT_EQ(proxy.requests().back().header("Cookie"), "");
}

TEST_F(CookieTest, CookieOfARedirectIsSentOnTheFollowedRequest) {
    // Only hop is sent: it was stored from the 302 before /app/page was requested, and no login
    // took place.
    EXPECT_EQ(cookieSentFor("http://site.test/hop"), "hop=1");
}

TEST_F(CookieTest, NotAllowedMeansNeitherKeptNorSent) {
    client.AllowCookies = false;
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
    // Switching back on sends nothing, which shows the login's cookies were never stored while
    // cookies were off.
    client.AllowCookies = true;
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
}

// The names of the cookies sent to `address`, as the Cookie header lists them.
std::vector<std::string> namesSentTo(const CookieJar& jar, const std::string& address) {
    std::vector<std::string> names;
    std::istringstream header(jar.headerFor(*HttpAddress::parse(address)));
    for (std::string cookie; std::getline(header, cookie, ';');) {
        // Strips the space that follows each ';' separator.
        cookie.erase(0, cookie.find_first_not_of(' '));
        names.push_back(cookie.substr(0, cookie.find('=')));
    }
    // Sorted, so a comparison does not depend on the header's order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string name(const std::string& prefix, int i) {
    return prefix + std::to_string(i);
}

TEST(CookieJarLimits, OverAHostsLimitTheLeastRecentlyUsedGoes) {
    CookieJar jar;
    const auto address = *HttpAddress::parse("http://a.test/");
    // c0 lives on its own path, so sending it touches it alone; c1 to c49 fill the host.
    jar.store({"c0=1; Path=/keep"}, address);
    // Starts at 1, so together with c0 the host holds exactly kMaxCookiesPerHost cookies.
    for (int i = 1; i < CookieJar::kMaxCookiesPerHost; ++i)
        jar.store({name("c", i) + "=1; Path=/other"}, address);
    EXPECT_EQ(namesSentTo(jar, "http://a.test/keep"), std::vector<std::string>{"c0"});
    // The 51st: c1 was used least recently, not c0, and never the new one.
    jar.store({"new=1; Path=/other"}, address);
    EXPECT_EQ(namesSentTo(jar, "http://a.test/keep"), std::vector<std::string>{"c0"});
    // Left under /other: c2 to c49 plus new, so 48 + 1 = 49.
    auto other = namesSentTo(jar, "http://a.test/other");
    EXPECT_EQ(other.size(), 49u);
    EXPECT_EQ(std::count(other.begin(), other.end(), "c1"), 0);
    EXPECT_EQ(std::count(other.begin(), other.end(), "new"), 1);
    // One response of many more keeps its last ones, up to the limit.
    std::vector<std::string> storm;
    for (int i = 0; i < 1000; ++i)
        storm.push_back(name("s", i) + "=1; Path=/storm");
    // A single store of 1000 cookies keeps only the last kMaxCookiesPerHost, and so evicts all
    // older cookies of the host, c0 included.
    jar.store(storm, address);
    const auto kept = namesSentTo(jar, "http://a.test/storm");
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(CookieJar::kMaxCookiesPerHost));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "s999"), 1);
    EXPECT_TRUE(namesSentTo(jar, "http://a.test/keep").empty());
}

TEST(CookieJarLimits, OverTheWholeLimitTheLeastRecentlyUsedGo) {
    CookieJar jar;
    // Rounding down and adding one host's worth makes the total stored exceed kMaxCookies.
    const int hosts = CookieJar::kMaxCookies / CookieJar::kMaxCookiesPerHost + 1;
    for (int host = 0; host < hosts; ++host) {
        std::vector<std::string> cookies;
        for (int i = 0; i < CookieJar::kMaxCookiesPerHost; ++i)
            cookies.push_back(name("c", i) + "=1");
        jar.store(cookies, *HttpAddress::parse("http://" + name("h", host) + ".test/"));
    }
    // h0 is never read, so its cookies are the oldest and go first.
    EXPECT_TRUE(namesSentTo(jar, "http://h0.test/").empty()) << "the host stored first, used least recently";
    EXPECT_EQ(namesSentTo(jar, "http://h1.test/").size(),
              static_cast<std::size_t>(CookieJar::kMaxCookiesPerHost));
    EXPECT_EQ(namesSentTo(jar, "http://" + name("h", hosts - 1) + ".test/").size(),
              static_cast<std::size_t>(CookieJar::kMaxCookiesPerHost));
}

// A Secure cookie goes over https only, and what comes over plain http can neither set nor replace one.
TEST(CookieJar, SecureCookiesTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stored; // Set-Cookie value, the address it came from
        std::vector<std::string> overHttps; // the cookies then sent to https://a.test/app/
        std::vector<std::string> overHttp;  // and to http://a.test/app/
    };
    const std::string https = "https://a.test/app/page";
    const std::string http = "http://a.test/app/page";
    const Case cases[] = {
        {"Secure over https", {{"s=1; Secure; Path=/", https}}, {"s=1"}, {}},
        {"plain over https", {{"p=1; Path=/", https}}, {"p=1"}, {"p=1"}},
        {"Secure over http", {{"s=1; Secure; Path=/", http}}, {}, {}},
        {"plain over http", {{"p=1; Path=/", http}}, {"p=1"}, {"p=1"}},
        {"http may not replace a Secure one",
         {{"s=1; Secure; Path=/", https}, {"s=2; Path=/", http}},
         {"s=1"},
         {}},
        {"nor one under its path", {{"s=1; Secure; Path=/", https}, {"s=2; Path=/app", http}}, {"s=1"}, {}},
        {"nor one for its parent domain",
         {{"s=1; Secure; Path=/", https}, {"s=2; Domain=a.test; Path=/", "http://www.a.test/"}},
         {"s=1"},
         {}},
        {"another name it may",
         {{"s=1; Secure; Path=/", https}, {"t=2; Path=/", http}},
         {"s=1", "t=2"},
         {"t=2"}},
        {"https may replace it", {{"s=1; Secure; Path=/", https}, {"s=2; Path=/", https}}, {"s=2"}, {"s=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new jar for each case keeps the cases apart.
        CookieJar jar;
        for (const auto& [value, from] : c.stored)
            jar.store({value}, *HttpAddress::parse(from));
        // Unlike namesSentTo, keeps name=value, so the check sees which value of s survived.
        const auto sent = [&jar](const std::string& address) {
            std::vector<std::string> cookies;
            std::istringstream header(jar.headerFor(*HttpAddress::parse(address)));
            for (std::string cookie; std::getline(header, cookie, ';');)
                cookies.push_back(cookie.substr(cookie.find_first_not_of(' ')));
            std::sort(cookies.begin(), cookies.end());
            return cookies;
        };
        EXPECT_EQ(sent("https://a.test/app/"), c.overHttps);
        EXPECT_EQ(sent("http://a.test/app/"), c.overHttp);
    }
}

TEST(CookieJarLimits, ACookieOverTheSizeLimitIsNotKept) {
    CookieJar jar;
    const auto address = *HttpAddress::parse("http://a.test/");
    const auto cookie = [](const std::string& cookieName, std::size_t size) {
        const std::string start = cookieName + "=";
        // Pads with 'v' so the whole name=value string is exactly size bytes long, with the name
        // and '=' counted.
        return start + std::string(size - start.size(), 'v');
    };
    // Both arrive in one store call, and only the cookie one byte over the limit is dropped.
    jar.store({cookie("fits", CookieJar::kMaxCookieBytes), cookie("over", CookieJar::kMaxCookieBytes + 1)},
              address);
    EXPECT_EQ(namesSentTo(jar, "http://a.test/"), std::vector<std::string>{"fits"});
}

} // namespace
} // namespace vantrel
