#include "worker/ProxyRules.h"

#include "support/ProxyEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

TEST(ProxyFromList, PicksHostAndPortForHttp) {
    struct Case {
        std::string list, host;
        std::int32_t port;
    } cases[] = {
        {"proxy:8080", "proxy", 8080},
        {"http=proxy:8080;https=secure:443", "proxy", 8080},
        {"https=secure:443;http=proxy:3128", "proxy", 3128},
        {"http=proxy", "", 0},
        {"proxy:80x", "proxy", 0},
        {"proxy:8080 ", "proxy", 0},
        {"proxy:$1F90", "proxy", 8080},
        {"ftp=files:21", "ftp=files", 21},
        {"", "", 0},
        {"http=:8080", "", 8080},
        {"http=a:1:2", "a", 0},
        {"HTTP=proxy:8080", "HTTP=proxy", 8080},
        // An IPv6 host in brackets: the port after "]:", the host without the brackets.
        {"http=[::1]:3128", "::1", 3128},
        {"[::1]:3128", "::1", 3128},
        {"https=[::2]:443;http=[fe80::1]:8080", "fe80::1", 8080},
        {"http=[::1]:$C38", "::1", 3128},
        {"http=[::1]:80x", "::1", 0},
        {"http=[::1]:", "::1", 0},
        // Brackets in any other form keep the split at the first ":", so no port still means no proxy.
        {"http=[::1]", "[", 0},
        {"http=[::1]x:3128", "[", 0},
        {"http=[proxy", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const auto got = ProxyFromList(c.list, "http");
        EXPECT_EQ(got.host, c.host);
        EXPECT_EQ(got.port, c.port);
    }
}

TEST(ParsePascalInt, AcceptsTheClassicIntegerSyntax) {
    // clang-format off: the table is laid out by hand
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"8080", 8080},
        {"  8080", 8080},
        {"+8080", 8080},
        {"-1", -1},
        {"08080", 8080},
        {"$1F90", 8080},
        {"x1f90", 8080},
        {"X1F90", 8080},
        {"0x1F90", 8080},
        {"0X1f90", 8080},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$100000000", std::nullopt},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"8080 ", std::nullopt},
        {"\t8080", std::nullopt},
        {"80x", std::nullopt},
        {"1e3", std::nullopt},
        {"- 1", std::nullopt},
        {"$G", std::nullopt},
        {"0", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(ParsePascalInt(c.text), c.value);
    }
}

// Sets no_proxy to `rules`, or unsets it for nullptr; what a case's trace says of it.
std::string SetNoProxy(const char* rules, const std::string& address) {
    if (rules)
        setenv("no_proxy", rules, 1);
    else
        unsetenv("no_proxy");
    return std::string(rules ? rules : "(unset)") + " for " + address;
}

// The environment's no_proxy rules, applied by us so that every libproxy gives the same answer.
TEST(NoProxyNames, MatchesTheRuleForms) {
    struct Case {
        const char* rules;
        const char* host;
        std::uint16_t port;
        bool named;
    } cases[] = {
        {"127.0.0.1,localhost", "127.0.0.1", 80, true},
        {"localhost", "127.0.0.1", 80, false},
        {"LocalHost", "localhost", 80, true},
        {" video.example , other", "video.example", 80, true},
        {"[::1]", "::1", 18080, true},
        {"::1", "::1", 18080, true},
        {"0:0::1", "::1", 80, true},
        {"[::1]:8080", "::1", 8080, true},
        {"[::1]:8080", "::1", 80, false},
        {"[::2]", "::1", 80, false},
        {".example", "video.example", 80, true},
        {".example", "example", 80, false},
        {".example", "videoexample", 80, false},
        {"*.example", "a.b.example", 80, true},
        {".example:8080", "video.example", 8080, true},
        {".example:8080", "video.example", 80, false},
        {"127.0.0.1:18080", "127.0.0.1", 18080, true},
        {"127.0.0.1:18080", "127.0.0.1", 80, false},
        {"127.0.0.1:x", "127.0.0.1", 80, false},
        {"*", "anything.example", 80, false},
        {"*", "::1", 80, false},
        {"127.0.0.0/8", "127.1.2.3", 80, true},
        {"127.0.0.0/8", "128.0.0.1", 80, false},
        {"127.0.0.0/8:8080", "127.0.0.1", 80, false},
        {"127.0.0.0/8:8080", "127.0.0.1", 8080, true},
        {"10.0.0.0/33", "10.0.0.1", 80, false},
        {"fe80::/10", "fe80::1", 80, true},
        {"fe80::/10", "::1", 80, false},
        {"127.0.0.0/8", "localhost", 80, false},
        {"", "localhost", 80, false},
        {",,", "localhost", 80, false},
        {"[::1", "::1", 80, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " for " + c.host + ":" + std::to_string(c.port));
        EXPECT_EQ(NoProxyNames(c.rules, c.host, c.port), c.named);
    }
}

// The system is asked for a host and port; a host that no URL can hold is never asked as an empty one.
TEST(ProxyQueryFor, AsksForTheHostAndPortOnly) {
    test::ClearProxyEnvironment();
    struct Case {
        const char* noProxy; // nullptr: not set
        std::string address;
        bool direct;
        std::string url;
    } cases[] = {
        {nullptr, "http://127.0.0.1:18080/a|b.flv?x", false, "http://127.0.0.1:18080/"},
        {nullptr, "http://[::1]/v.flv", false, "http://[::1]:80/"},
        {nullptr, "http://a|b.example/v.flv", false, "http://host.invalid/"},
        {nullptr, "not an address", false, "http://host.invalid/"},
        {nullptr, "", false, "http://host.invalid/"},
        {nullptr, "https://127.0.0.1:18443/a|b.flv?x", false, "https://127.0.0.1:18443/"},
        {nullptr, "HTTPS://[::1]/v.flv", false, "https://[::1]:443/"},
        {nullptr, "https://a|b.example/v.flv", false, "https://host.invalid/"},
        {"[::1]", "https://[::1]/v.flv", true, ""},
        {".example", "http://a|b.example/v.flv", false, "http://host.invalid/"},
        {"*", "http://a|b.example/v.flv", false, "http://host.invalid/"},
        {"127.0.0.0/8", "http://127.0.0.1:18080/v.flv", true, ""},
        {"[::1]", "http://[::1]:18080/v.flv", true, ""},
        {"::1", "http://[::1]:18080/v.flv", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SetNoProxy(c.noProxy, c.address));
        const ProxyQuery query = ProxyQueryFor(c.address);
        EXPECT_EQ(query.direct, c.direct);
        EXPECT_EQ(query.url, c.url);
    }
    test::ClearProxyEnvironment();
}

// The system lookup reads the environment's proxy variables on a desktop without other settings.
class SystemProxy : public testing::Test {
protected:
    void SetUp() override { test::ClearProxyEnvironment(); }
    void TearDown() override { test::ClearProxyEnvironment(); }
};

TEST_F(SystemProxy, DirectConnectionGivesEmptyList) {
    EXPECT_EQ(QueryProxyList(), "");
    const auto choice = GetProxyForScheme("http");
    EXPECT_EQ(choice.host, "");
    EXPECT_EQ(choice.port, 0);
}

// One environment, and what the system's answer for `address` gives under it.
struct SystemAnswerCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::string address;
    std::string list;
    std::string host;
    std::int32_t port;
    std::string user = "";
    std::string password = "";
};

// Sets the case's environment alone, then checks the list for its address and the choice for its
// address's scheme, each with the user and password.
void ExpectSystemAnswer(const SystemAnswerCase& c) {
    test::ClearProxyEnvironment();
    for (const auto& [name, value] : c.environment)
        setenv(name, value, 1);
    ProxyCredentials credentials;
    EXPECT_EQ(QueryProxyList(c.address, &credentials), c.list);
    EXPECT_EQ(credentials.user, c.user);
    EXPECT_EQ(credentials.password, c.password);
    const auto choice = GetProxyForScheme(ProxySchemeOf(c.address), c.address);
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.port, c.port);
    EXPECT_EQ(choice.user, c.user);
    EXPECT_EQ(choice.password, c.password);
}

// The list holds the system's proxy for http alone; its user and password travel beside it.
TEST_F(SystemProxy, OnlyTheHttpSettingMakesTheList) {
    const SystemAnswerCase cases[] = {
        {"http and https",
         {{"http_proxy", "http://127.0.0.1:3128"}, {"https_proxy", "http://127.0.0.2:8443"}},
         "",
         "http=127.0.0.1:3128",
         "127.0.0.1",
         3128},
        {"https alone", {{"https_proxy", "http://127.0.0.2:8443"}}, "", "", "", 0},
        {"IPv6", {{"http_proxy", "http://[::1]:3128"}}, "", "http=[::1]:3128", "::1", 3128},
        {"user and password, percent-encoded",
         {{"http_proxy", "http://us%40er:p%3Ass%25@127.0.0.1:3128"}},
         "",
         "http=127.0.0.1:3128",
         "127.0.0.1",
         3128,
         "us@er",
         "p:ss%"},
        {"user alone",
         {{"http_proxy", "http://user@[::1]:3128"}},
         "",
         "http=[::1]:3128",
         "::1",
         3128,
         "user"},
        {"SOCKS", {{"http_proxy", "socks5://127.0.0.1:1080"}}, "", "", "", 0},
        {"https proxy", {{"http_proxy", "https://127.0.0.1:3129"}}, "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSystemAnswer(c);
        // Another scheme parses the list whole: no proxy of the system's, so none of its credentials.
        EXPECT_EQ(GetProxyForScheme("ftp").user, "");
    }
}

// An https address goes through the system's proxy for https: https_proxy (or HTTPS_PROXY), else, as
// libproxy gives it, http_proxy; no_proxy names hosts for https as for http, and an http address keeps the
// proxy for http.
TEST_F(SystemProxy, HttpsAddressTakesTheProxyForHttps) {
    const std::string secure = "https://127.0.0.1:18443/v.flv";
    const SystemAnswerCase cases[] = {
        {"https_proxy beside http_proxy",
         {{"http_proxy", "http://127.0.0.1:3128"}, {"https_proxy", "http://127.0.0.2:8443"}},
         secure,
         "https=127.0.0.2:8443",
         "127.0.0.2",
         8443},
        {"HTTPS_PROXY with a user and password",
         {{"HTTPS_PROXY", "http://us%40er:p%3Ass@127.0.0.2:8443"}},
         secure,
         "https=127.0.0.2:8443",
         "127.0.0.2",
         8443,
         "us@er",
         "p:ss"},
        {"http_proxy alone",
         {{"http_proxy", "http://127.0.0.1:3128"}},
         secure,
         "https=127.0.0.1:3128",
         "127.0.0.1",
         3128},
        {"IPv6 proxy", {{"https_proxy", "http://[::1]:8443"}}, secure, "https=[::1]:8443", "::1", 8443},
        {"no_proxy names the host",
         {{"https_proxy", "http://127.0.0.2:8443"}, {"no_proxy", "127.0.0.1"}},
         secure,
         "",
         "",
         0},
        {"no_proxy names the host and port",
         {{"https_proxy", "http://127.0.0.2:8443"}, {"no_proxy", "127.0.0.1:18443"}},
         secure,
         "",
         "",
         0},
        {"the default port",
         {{"https_proxy", "http://127.0.0.2:8443"}, {"no_proxy", "localhost:443"}},
         "HTTPS://localhost/v.flv",
         "",
         "",
         0},
        {"a SOCKS proxy is not the worker's",
         {{"https_proxy", "socks5://127.0.0.1:1080"}},
         secure,
         "",
         "",
         0},
        {"an http address keeps http_proxy",
         {{"http_proxy", "http://127.0.0.1:3128"}, {"https_proxy", "http://127.0.0.2:8443"}},
         "http://127.0.0.1:18080/v.flv",
         "http=127.0.0.1:3128",
         "127.0.0.1",
         3128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSystemAnswer(c);
    }
}

// Asked for the video's address, the lookup honours the system's exceptions; asked for the scheme alone,
// it cannot.
TEST_F(SystemProxy, ExceptionsApplyToTheNamedHost) {
    setenv("http_proxy", "http://127.0.0.1:3128", 1);
    struct Case {
        const char* noProxy; // nullptr: not set
        std::string address;
        std::int32_t port;
    } cases[] = {
        {nullptr, "http://127.0.0.1:18080/v.flv", 3128},
        {"127.0.0.1,localhost", "http://127.0.0.1:18080/v.flv", 0},
        {"127.0.0.1,localhost", "http://localhost:18080/v.flv", 0},
        {"localhost", "http://127.0.0.1:18080/v.flv", 3128},
        {"127.0.0.1", "", 3128},
        {"127.0.0.1", "not an address", 3128},
        // Addresses the HTTP client takes though QUrl's strict rules refuse them.
        {"127.0.0.1", "http://127.0.0.1:18080/a|b.flv", 0},
        {"127.0.0.1", "http://127.0.0.1:18080/vid\xC3\xA9o.flv", 0},
        {"127.0.0.1", "http://127.0.0.1:18080/a%zz{b}.flv", 0},
        {"127.0.0.1", "HTTP://127.0.0.1/v.flv", 0},
        {"localhost", "http://127.0.0.1:18080/a|b.flv", 3128},
        {"[::1]", "http://[::1]:18080/a|b.flv", 0},
        {"::1", "http://[::1]:18080/a|b.flv", 0},
        {"*", "http://127.0.0.1:18080/v.flv", 3128},
        {"127.0.0.0/8", "http://127.0.0.1:18080/v.flv", 0},
        {"127.0.0.1:18080", "http://127.0.0.1:18080/v.flv", 0},
        {"127.0.0.1:8080", "http://127.0.0.1:18080/v.flv", 3128},
        {".example", "http://video.example/a|b.flv", 0},
        // A host that QUrl cannot hold at all is asked for the scheme alone.
        {".example", "http://a|b.example/v.flv", 3128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SetNoProxy(c.noProxy, c.address));
        const auto choice = GetProxyForScheme("http", c.address);
        EXPECT_EQ(choice.port, c.port);
        EXPECT_EQ(choice.host, c.port ? "127.0.0.1" : "");
    }
}

} // namespace
} // namespace vantrel
