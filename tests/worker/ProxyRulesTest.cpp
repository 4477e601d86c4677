#include "worker/ProxyRules.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const auto got = ProxyFromList(c.list, "http");
        EXPECT_EQ(got.host, c.host);
        EXPECT_EQ(got.port, c.port);
    }
}

TEST(ParsePascalInt, AcceptsTheClassicIntegerSyntax) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"8080", 8080},      {"  8080", 8080},        {"+8080", 8080},      {"-1", -1},
        {"08080", 8080},     {"$1F90", 8080},         {"x1f90", 8080},      {"X1F90", 8080},
        {"0x1F90", 8080},    {"0X1f90", 8080},        {"-$10", -16},        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN}, {"$100000000", std::nullopt}, {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN}, {"-2147483649", std::nullopt},
        {"", std::nullopt},  {" ", std::nullopt},     {"+", std::nullopt},  {"$", std::nullopt},
        {"0x", std::nullopt}, {"8080 ", std::nullopt}, {"\t8080", std::nullopt}, {"80x", std::nullopt},
        {"1e3", std::nullopt}, {"- 1", std::nullopt}, {"$G", std::nullopt},  {"0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(ParsePascalInt(c.text), c.value);
    }
}

// The system lookup reads the environment's proxy variables on a desktop without other settings.
class SystemProxy : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SystemProxy, DirectConnectionGivesEmptyList) {
    EXPECT_EQ(QueryProxyList(), "");
    const auto choice = GetProxyForScheme("http");
    EXPECT_EQ(choice.host, "");
    EXPECT_EQ(choice.port, 0);
}

TEST_F(SystemProxy, EnvironmentProxiesBecomeSchemeEntries) {
    setenv("http_proxy", "http://127.0.0.1:3128", 1);
    setenv("https_proxy", "http://127.0.0.2:8443", 1);
    EXPECT_EQ(QueryProxyList(), "http=127.0.0.1:3128;https=127.0.0.2:8443");
    const auto choice = GetProxyForScheme("http");
    EXPECT_EQ(choice.host, "127.0.0.1");
    EXPECT_EQ(choice.port, 3128);
}

} // namespace
} // namespace vantrel
