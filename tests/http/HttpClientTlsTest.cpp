/*
 * Runs HttpClient's https fetches against real nginx and openssl servers that present certificates
 * from a shared test PKI, and checks the exact failure kind and reason text for each outcome. The
 * suite setup loads the PKI once, trusts it for this process, and installs a resolver that maps
 * "localhost" to 127.0.0.1. Each test's SetUp writes a patterned video into a per-process temp
 * root. The nginx() and opensslServer() helpers start servers over that root. Table cases fetch
 * through withBounds and compare the body, the result and the server's access log.
 */
#include "HttpClientFixture.h"
#include "http/Connection.h"
#include "support/ExternalServers.h"
#include "support/Files.h"
#include "support/ResetRelay.h"
#include "support/TestPki.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace vantrel {
namespace {

using test::ExternalServer;
using test::FixtureServer;
using test::ResetRelay;
using test::Response;
using test::StringSink;
using test::TestPki;

// Byte count of the patterned video that SetUp writes under both paths; every successful body
// comparison expects exactly these bytes.
constexpr std::int64_t kVideoSize = 3000000;

// nginx and openssl's own server over TLS with the test's certificates, which this process alone trusts;
// "localhost" is looked up as 127.0.0.1, where the servers listen.
class HttpClientTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // On failure s_pki stays null and s_why holds the reason, which SetUp reports through its
        // assertion instead of dereferencing null.
        s_pki = TestPki::shared(s_why);
        if (s_pki)
            s_pki->trust();
        Connection::setNameResolver([](const std::string& host) {
            // Any other name gets an empty list, so "localhost" is the only name this suite can
            // resolve.
            return host == "localhost" ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{};
        });
    }
    // Clears the resolver installed above so it does not outlive this suite.
    static void TearDownTestSuite() { Connection::setNameResolver({}); }

    void SetUp() override {
        // Checked before the nginx skip, so a broken PKI fails every test instead of silently
        // skipping them.
        ASSERT_TRUE(s_pki) << s_why;
        if (ExternalServer::binary(ExternalServer::Kind::Nginx).empty())
            GTEST_SKIP() << "nginx is not installed";
        // The process id in the name keeps concurrent runs from sharing or deleting each other's
        // files.
        m_root = std::filesystem::temp_directory_path() / ("vantrel-tls-www-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "open");
        m_video = FixtureServer::patternBytes(kVideoSize);
        test::WriteFile(m_root / "video.flv", m_video);
        // The same bytes under open/: EndOfStreamTable fetches this path in its "no length" cases
        // and expects m_video back.
        test::WriteFile(m_root / "open" / "page.html", m_video);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_root, ec);
    }

    // Uses EXPECT rather than ASSERT so the helper can return the null pointer; each caller then
    // ASSERTs on it.
    std::unique_ptr<ExternalServer> nginx(const std::string& certificate) {
        std::string why;
        auto server = ExternalServer::startNginxTls(m_root.string(), *s_pki, certificate, why);
        EXPECT_TRUE(server) << why;
        return server;
    }
    std::unique_ptr<ExternalServer> opensslServer(std::vector<std::string> arguments) {
        ExternalServer::Options options;
        options.root = m_root.string();
        // The openssl server always presents the "good" chain and key; only its command-line
        // arguments vary per case.
        options.certificate = s_pki->chain("good");
        options.key = s_pki->key("good");
        options.arguments = std::move(arguments);
        std::string why;
        auto server = ExternalServer::start(ExternalServer::Kind::OpensslServer, options, why);
        EXPECT_TRUE(server) << why;
        return server;
    }

    static HttpClient& withBounds(HttpClient& client) {
        // Both bounds are 10,000 ms. Redirects are followed, which RedirectTable relies on, since
        // it reads its result from the final hop.
        client.ConnectTimeout = 10000;
        client.ReadTimeout = 10000;
        client.HandleRedirects = true;
        return client;
    }

    // Inline statics, so they are set once in SetUpTestSuite and shared by every test in the
    // suite.
    static inline const TestPki* s_pki = nullptr;
    static inline std::string s_why;
    std::filesystem::path m_root;
    std::string m_video;
};

std::string at(const std::string& host, std::uint16_t port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
}

// Each case fetches the video from a server that shows one certificate: the body byte for byte, or nothing
// and a TLS failure with its reason.
TEST_F(HttpClientTls, CertificateTable) {
    struct Case {
        const char* name;
        std::string certificate;
        std::string host;
        std::string reason; // "" when the fetch succeeds
    };
    // Shared prefix of every reason for a fetch addressed to localhost.
    const std::string localhost = "The certificate of localhost ";
    const Case cases[] = {
        {"good chain", "good", "localhost", ""},
        {"good chain, by address", "good", "127.0.0.1", ""},
        {"expired", "expired", "localhost", localhost + "has expired"},
        {"not yet valid", "notyet", "localhost", localhost + "is not yet valid"},
        {"wrong host", "wronghost", "localhost", localhost + "is not valid for this host name"},
        {"wrong address", "wronghost", "127.0.0.1",
         "The certificate of 127.0.0.1 is not valid for this address"},
        {"self-signed", "selfsigned", "localhost",
         localhost + "is self-signed, and this system does not trust it"},
        {"untrusted root", "untrusted", "localhost",
         localhost + "is signed by an authority this system does not trust"},
        {"missing intermediate", "nointermediate", "localhost",
         localhost +
             "is signed by an authority this system does not know, and the server sent no intermediate "
             "certificate"},
        {"intermediate not a CA", "notca", "localhost",
         localhost + "is signed by a certificate that is not a certificate authority"},
        {"1024-bit RSA key", "weakkey", "localhost",
         localhost + "has a key that is too weak to be safe (1024 bits)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh nginx per case, since each case presents a different certificate.
        const auto server = nginx(c.certificate);
        ASSERT_TRUE(server);
        HttpClient client;
        StringSink sink;
        const HttpResult result = withBounds(client).Get(at(c.host, server->port(), "/video.flv"), sink);
        if (c.reason.empty()) {
            EXPECT_TRUE(result.ok) << result.error;
            // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing two
            // 3,000,000-byte strings; only the received size is shown.
            EXPECT_TRUE(sink.data == m_video) << "a body of " << sink.data.size() << " bytes differs";
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.kind, Failure::Tls) << nameOf(result.kind);
            EXPECT_EQ(result.error, c.reason);
            EXPECT_EQ(sink.data, "");
            // An empty access log shows that the failure came in the handshake, before any request
            // left the client.
            EXPECT_EQ(server->accessLog(), "") << "a request was sent";
        }
    }
}

// A server that offers only an old protocol, or none at all, is refused in the handshake.
TEST_F(HttpClientTls, ProtocolTable) {
    struct Case {
        const char* name;
        // An empty vector selects plain nginx started without TLS, the "plain http" case.
        std::vector<std::string> serverArguments; // the openssl server's; none: plain http from nginx
        std::string reason;
    };
    const Case cases[] = {
        {"TLS 1.1 only",
         {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"},
         "The server of localhost offers only TLS 1.1, which is no longer safe: TLS 1.2 or newer is needed"},
        {"TLS 1.0 only",
         {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"},
         "The server of localhost offers only TLS 1.0, which is no longer safe: TLS 1.2 or newer is needed"},
        {"plain http", {}, "The server of localhost does not answer in TLS (is it plain http?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ExternalServer> server;
        if (c.serverArguments.empty()) {
            std::string why;
            // Started without certificate options, so the server speaks plain http on its port.
            server = ExternalServer::start(ExternalServer::Kind::Nginx, m_root.string(), why);
            ASSERT_TRUE(server) << why;
        } else {
            server = opensslServer(c.serverArguments);
        }
        ASSERT_TRUE(server);
        HttpClient client;
        StringSink sink;
        const HttpResult result = withBounds(client).Get(at("localhost", server->port(), "/video.flv"), sink);
        // The kind alone proves failure here; every case in this table expects a Tls failure.
        EXPECT_EQ(result.kind, Failure::Tls) << nameOf(result.kind) << ": " << result.error;
        EXPECT_EQ(result.error, c.reason);
        EXPECT_EQ(sink.data, "");
    }
}

// How a TLS stream ends decides whether its body is whole: the server's close_notify ends a body without a
// length; a TCP end without it, or before the announced length, is a lost connection.
TEST_F(HttpClientTls, EndOfStreamTable) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    // short.txt announces 2000 body bytes but carries 1000, and whole.txt carries no length, so
    // its body can only end with the stream.
    test::WriteFile(m_root / "short.txt",
                    head + "Content-Length: 2000\r\n\r\n" + FixtureServer::patternBytes(1000));
    test::WriteFile(m_root / "whole.txt", head + "\r\n" + FixtureServer::patternBytes(1000));
    const auto server = nginx("good");
    ASSERT_TRUE(server);
    // The openssl server gets the intermediate as an extra chain argument.
    const auto openssl = opensslServer({"-cert_chain", s_pki->intermediate()});
    ASSERT_TRUE(openssl);
    // Two relays in front of nginx. The cases expect the first to end with a TCP close that has no
    // close_notify, and the second with a connection reset.
    ResetRelay closing(server->port(), 1000000, ResetRelay::End::Close);
    ResetRelay resetting(server->port(), 1000000);
    // A port of 0 means the relay failed to start listening.
    ASSERT_NE(closing.port(), 0);
    ASSERT_NE(resetting.port(), 0);

    struct Case {
        const char* name;
        std::uint16_t port;
        std::string path;
        std::string body;   // what the fetch keeps when it succeeds
        std::string reason; // "" when it succeeds
    };
    const std::string noCloseNotify =
        "Connection closed without the end of TLS (no close_notify): the data may be cut short";
    const Case cases[] = {
        {"no length, close_notify", server->port(), "/open/page.html", m_video, ""},
        {"no length, openssl's close_notify", openssl->port(), "/whole.txt",
         FixtureServer::patternBytes(1000), ""},
        {"no length, TCP end without close_notify", closing.port(), "/open/page.html", "", noCloseNotify},
        {"length, TCP end without close_notify", closing.port(), "/video.flv", "", noCloseNotify},
        {"length, reset", resetting.port(), "/video.flv", "", "Connection error: Connection reset by peer"},
        {"length, close_notify before its end", openssl->port(), "/short.txt", "",
         "Connection closed before the end of the body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        StringSink sink;
        const HttpResult result = withBounds(client).Get(at("localhost", c.port, c.path), sink);
        if (c.reason.empty()) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_TRUE(sink.data == c.body) << "a body of " << sink.data.size() << " bytes differs";
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.kind, Failure::ConnectionLost) << nameOf(result.kind);
            EXPECT_EQ(result.error, c.reason);
        }
    }
    // The closing relay serves two cases and the resetting relay one, hence the lower bounds 2 and
    // 1.
    EXPECT_GE(closing.resets(), 2);
    EXPECT_GE(resetting.resets(), 1);
}

// A client keeps the session of a host and offers it on its next connection there: one full handshake.
TEST_F(HttpClientTls, NextConnectionResumesTheSession) {
    const auto server = nginx("good");
    ASSERT_TRUE(server);
    // One client for all three fetches, so it can keep the session from the first handshake and
    // offer it on the next connection.
    HttpClient client;
    for (int fetch = 0; fetch < 3; ++fetch) {
        StringSink sink;
        const HttpResult result = withBounds(client).Get(at("localhost", server->port(), "/video.flv"), sink);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(sink.data == m_video);
    }
    const std::string port = std::to_string(server->port());
    const std::string line = " localhost:" + port + " range= if-range=\n";
    // The first line ends in "." and the next two in "r": one full handshake, then two resumed
    // sessions on later connections.
    EXPECT_EQ(server->accessLog(), "GET /video.flv HTTP/1.1 200 TLSv1.3 ." + line +
                                       "GET /video.flv HTTP/1.1 200 TLSv1.3 r" + line +
                                       "GET /video.flv HTTP/1.1 200 TLSv1.3 r" + line);
}

// http to https is followed; https to plain http is refused before anything is sent in the clear.
TEST_F(HttpClientTls, RedirectTable) {
    const auto server = nginx("good");
    ASSERT_TRUE(server);
    FixtureServer plain;
    // The plain server redirects into https on nginx, the one direction that must be followed.
    plain.route("/to-https", Response::redirect(302, at("localhost", server->port(), "/video.flv")));
    plain.route("/clear", Response::text("in the clear"));
    struct Case {
        const char* name;
        std::string address;
        std::string reason; // "" when the video arrives
    };
    const std::string back = plain.url("/clear");
    const Case cases[] = {
        {"http to https", plain.url("/to-https"), ""},
        {"https to https",
         at("localhost", server->port(), "/redirect?to=" + at("127.0.0.1", server->port(), "/video.flv")),
         ""},
        {"https to http", at("localhost", server->port(), "/redirect?to=" + back),
         "Refused redirect from https to plain http: " + back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        StringSink sink;
        const HttpResult result = withBounds(client).Get(c.address, sink);
        if (c.reason.empty()) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_TRUE(sink.data == m_video) << "a body of " << sink.data.size() << " bytes differs";
        } else {
            EXPECT_EQ(result.kind, Failure::Refused) << nameOf(result.kind);
            EXPECT_EQ(result.error, c.reason);
            EXPECT_EQ(sink.data, "");
        }
    }
    // The plain server saw only /to-https, so the refused redirect never sent its request to
    // /clear in the clear.
    EXPECT_EQ(test::targets(plain), std::vector<std::string>{"/to-https"});
}

// A handshake that does not come waits no longer than the connect's bound, or the fetch's, and Stop ends it
// at once.
TEST_F(HttpClientTls, HandshakeBoundsAndStop) {
    // It waits for a request head while the client waits for a ServerHello, so the handshake
    // stalls.
    FixtureServer silent; // reads a request head, which a TLS client never sends first
    const std::string address = at("127.0.0.1", silent.port(), "/");
    {
        HttpClient client;
        // A 300 ms connect bound: the stalled handshake counts against it and is reported as
        // Wait::Connect with the host in the reason.
        client.ConnectTimeout = 300;
        StringSink sink;
        const HttpResult result = client.Get(address, sink);
        EXPECT_EQ(result.kind, Failure::TimedOut) << result.error;
        EXPECT_EQ(result.wait, Wait::Connect);
        EXPECT_EQ(result.error, "TLS handshake timed out: 127.0.0.1");
    }
    {
        HttpClient client;
        // With only the fetch bound set, the same stall ends as Wait::Whole instead.
        client.FetchTimeout = 300;
        StringSink sink;
        const HttpResult result = client.Get(address, sink);
        EXPECT_EQ(result.kind, Failure::TimedOut) << result.error;
        EXPECT_EQ(result.wait, Wait::Whole);
    }
    {
        HttpClient client;
        HttpResult result;
        std::thread fetch([&] {
            StringSink sink;
            result = client.Get(address, sink);
        });
        // Waits until the client's connection is open, so Disconnect interrupts the handshake
        // rather than the TCP connect.
        const bool connected = silent.waitForOpenConnections(1);
        client.Disconnect();
        fetch.join();
        EXPECT_TRUE(connected);
        EXPECT_EQ(result.kind, Failure::Stopped) << result.error;
        EXPECT_EQ(result.error, kDisconnected);
        // After Stop the client has closed its connection, leaving none open at the server.
        EXPECT_TRUE(silent.waitForOpenConnections(0));
    }
}

} // namespace
} // namespace vantrel
