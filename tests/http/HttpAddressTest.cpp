/*
 * Checks HttpAddress against tables. ParseTable feeds each address to parse and, for those
 * accepted, compares the Host header text, port, origin-form target and absolute target.
 * ResolveTable resolves each location against one base and compares the resolved text, using ""
 * for a refusal. Added checks cover connectHost, a base with a port and a secure base, whose
 * scheme and secure flag carry through resolution.
 */
#include "http/HttpAddress.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(HttpAddress, ParseTable) {
    // For rows with ok false the other fields are unused.
    struct Case {
        std::string address;
        bool ok;
        std::string hostHeader;
        int port;
        std::string target;
        std::string absoluteTarget;
    };
    const Case cases[] = {
        {"http://site.test/a/b?c=d", true, "site.test", 80, "/a/b?c=d", "http://site.test:80/a/b?c=d"},
        {"http://site.test", true, "site.test", 80, "/", "http://site.test:80/"},
        {"http://site.test:8080", true, "site.test:8080", 8080, "/", "http://site.test:8080/"},
        {"http://site.test:80/x", true, "site.test", 80, "/x", "http://site.test:80/x"},
        {"http://site.test:/x", true, "site.test", 80, "/x", "http://site.test:80/x"},
        {"http://site.test?q=1", true, "site.test", 80, "/?q=1", "http://site.test:80/?q=1"},
        {"http://site.test/x#part", true, "site.test", 80, "/x", "http://site.test:80/x"},
        {"http://site.test#part", true, "site.test", 80, "/", "http://site.test:80/"},
        {"Http://Site.Test/%7e/\xC3\xA9/a..b/./c", true, "Site.Test", 80, "/%7e/\xC3\xA9/a..b/./c",
         "http://Site.Test:80/%7e/\xC3\xA9/a..b/./c"},
        {"http://[::1]:8080/x", true, "[::1]:8080", 8080, "/x", "http://[::1]:8080/x"},
        {"http://[::1]/x", true, "[::1]", 80, "/x", "http://[::1]:80/x"},
        {"http://site.test:65535/", true, "site.test:65535", 65535, "/", "http://site.test:65535/"},
        {"https://site.test/", true, "site.test", 443, "/", "https://site.test:443/"},
        {"HTTPS://site.test:443/x", true, "site.test", 443, "/x", "https://site.test:443/x"},
        {"https://site.test:80/", true, "site.test:80", 80, "/", "https://site.test:80/"},
        {"https://[::1]:8443/x", true, "[::1]:8443", 8443, "/x", "https://[::1]:8443/x"},
        {"https://user@site.test/", false, "", 0, "", ""},
        {"https:/site.test/", false, "", 0, "", ""},
        {"httpx://site.test/", false, "", 0, "", ""},
        {"site.test/", false, "", 0, "", ""},
        {"http://", false, "", 0, "", ""},
        {"http://:80/", false, "", 0, "", ""},
        {"http://[]/", false, "", 0, "", ""},
        {"http://[::1/", false, "", 0, "", ""},
        {"http://[::1]x/", false, "", 0, "", ""},
        {"http://site.test:0/", false, "", 0, "", ""},
        {"http://site.test:65536/", false, "", 0, "", ""},
        {"http://site.test:-1/", false, "", 0, "", ""},
        {"http://site.test:99999999999999999999/", false, "", 0, "", ""},
        {"http://user@site.test/", false, "", 0, "", ""},
        {"http://site.test/a b", false, "", 0, "", ""},
        {"http://site.test/a\rb", false, "", 0, "", ""},
        {"http://site.test/a\x7f", false, "", 0, "", ""},
        {"http://site.test/a\x01", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto parsed = HttpAddress::parse(c.address);
        // A wrong acceptance stops the test here, because the field checks below would read a
        // missing value.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->hostHeader(), c.hostHeader);
        EXPECT_EQ(parsed->port(), c.port);
        EXPECT_EQ(parsed->target(), c.target);
        EXPECT_EQ(parsed->absoluteTarget(), c.absoluteTarget);
    }
    // connectHost drops the IPv6 brackets and the port, leaving only the name to connect to.
    EXPECT_EQ(HttpAddress::parse("http://[::1]:81/")->connectHost(), "::1");
    EXPECT_EQ(HttpAddress::parse("http://site.test:81/")->connectHost(), "site.test");
}

TEST(HttpAddress, ResolveTable) {
    struct Case {
        std::string location;
        std::string expected; // "" when refused
    };
    // The examples of RFC 3986 section 5.4 that apply to http, plus refusals.
    const Case cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q"},
        {"g#s", "http://a/b/c/g"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/../h", "http://a/b/c/h"},
        {"http://other:81/x", "http://other:81/x"},
        {"HTTP://other/x", "http://other/x"},
        {"https://a/b", "https://a/b"},
        {"HTTPS://a:443/b", "https://a/b"},
        {"ftp://a/b", ""},
        {"javascript:alert(1)", ""},
        {"/a b", ""},
        {"/a\r\nSet-Cookie: x=1", ""},
    };
    const auto base = HttpAddress::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const auto resolved = base->resolve(c.location);
        // A refused location yields no value, which is compared as "".
        EXPECT_EQ(resolved ? resolved->text() : "", c.expected);
    }
    const auto withPort = HttpAddress::parse("http://a:8080/b/c");
    // A non-default base port is kept for a relative reference: "d" against /b/c gives /b/d on
    // 8080.
    EXPECT_EQ(withPort->resolve("d")->text(), "http://a:8080/b/d");
    // A secure base keeps its scheme for what does not name one.
    const auto secure = HttpAddress::parse("https://a:8443/b/c");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->secure());
    EXPECT_EQ(secure->resolve("d")->text(), "https://a:8443/b/d");
    // A network-path reference takes the base's https scheme but not its port 8443, so the result
    // has the default port and omits it.
    EXPECT_EQ(secure->resolve("//g/x")->text(), "https://g/x");
    EXPECT_EQ(secure->resolve("http://g/x")->text(), "http://g/x");
    // An explicit http scheme is followed even from a secure base, and the result is no longer
    // secure.
    EXPECT_FALSE(secure->resolve("http://g/x")->secure());
}

} // namespace
} // namespace vantrel
