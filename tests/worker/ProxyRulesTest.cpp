#include "worker/ProxyRules.h"

#include "support/ProxyEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>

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

TEST_F(SystemProxy, EnvironmentProxiesBecomeSchemeEntries) {
    setenv("http_proxy", "http://127.0.0.1:3128", 1);
    setenv("https_proxy", "http://127.0.0.2:8443", 1);
    EXPECT_EQ(QueryProxyList(), "http=127.0.0.1:3128;https=127.0.0.2:8443");
    const auto choice = GetProxyForScheme("http");
    EXPECT_EQ(choice.host, "127.0.0.1");
    EXPECT_EQ(choice.port, 3128);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.noProxy ? c.noProxy : "(unset)") + " for " + c.address);
        if (c.noProxy)
            setenv("no_proxy", c.noProxy, 1);
        else
            unsetenv("no_proxy");
        const auto choice = GetProxyForScheme("http", c.address);
        EXPECT_EQ(choice.port, c.port);
        EXPECT_EQ(choice.host, c.port ? "127.0.0.1" : "");
    }
}

} // namespace
} // namespace vantrel
