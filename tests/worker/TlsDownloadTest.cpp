/*
 * Downloads a video over https from a local nginx through a relay that can cut each connection
 * after a byte count. One test checks that a 5,000,000-byte file arrives whole behind a link that
 * resets, with each retry resuming by range over a reused TLS session. The other checks that a
 * certificate failure stops at the first connection and leaves the target as it was. The fixture
 * trusts the shared test PKI, skips when nginx is absent, and writes the served file before each
 * test.
 */
#include "WorkerFixture.h"
#include "support/ExternalServers.h"
#include "support/ResetRelay.h"
#include "support/TestPki.h"

#include <algorithm>
#include <sstream>

namespace vantrel {
namespace {

using test::ExternalServer;
using test::FixtureServer;
using test::TestPki;

// Five million pattern bytes: with the relay cutting each connection after 1,000,000 bytes, the
// resume test needs at least five connections.
constexpr std::int64_t kSize = 5'000'000;

// The video over https from nginx, with the test's certificates, which this process alone trusts.
class TlsWorker : public Worker {
protected:
    void SetUp() override {
        Worker::SetUp();
        std::string why;
        m_pki = TestPki::shared(why);
        ASSERT_TRUE(m_pki) << why;
        m_pki->trust();
        if (ExternalServer::binary(ExternalServer::Kind::Nginx).empty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_www.isValid());
        // Writes the pattern into the served directory, so the bytes nginx sends are the ones the
        // tests compare the download against.
        std::ofstream(m_www.filePath("v.flv").toStdString(), std::ios::binary)
            << FixtureServer::patternBytes(kSize);
    }

    // Starts nginx on m_www with the named test certificate; a failed start is recorded with its
    // reason and returns null, which the callers then assert on.
    std::unique_ptr<ExternalServer> Nginx(const std::string& certificate) {
        std::string why;
        auto nginx = ExternalServer::startNginxTls(m_www.path().toStdString(), *m_pki, certificate, why);
        EXPECT_TRUE(nginx) << why;
        return nginx;
    }

    // Splits at newlines; a final newline adds no empty line, so the count equals the number of
    // logged requests.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    const TestPki* m_pki = nullptr;
    // The directory nginx serves, apart from the fixture's `dir` that receives downloads, so a
    // download never writes over the file being served.
    QTemporaryDir m_www;
};

// The link resets every connection after 1 MB: each try resumes with Range and If-Range where the file
// ends, over a resumed TLS session, so that only the first try pays a full handshake.
TEST_F(TlsWorker, ResumesTheFileAndTheSessionBehindALinkThatResets) {
    const auto nginx = Nginx("good");
    ASSERT_TRUE(nginx);
    test::ResetRelay relay(nginx->port(), 1'000'000);
    ASSERT_NE(relay.port(), 0);
    const auto target = dir.filePath("v.flv").toStdString();

    EXPECT_EQ(Run("https://127.0.0.1:" + std::to_string(relay.port()) + "/v.flv", target), WM_DOWNLOAD_DONE)
        << last->FailureReason();

    EXPECT_TRUE(Read(target) == FixtureServer::patternBytes(kSize)) << "the saved file is not nginx's";
    EXPECT_FALSE(fs::exists(target + ".down"));
    const auto lines = Lines(nginx->accessLog());
    // 5,000,000 bytes through 1,000,000-byte connections need five tries or more, and each
    // connection the relay accepted must appear as exactly one request in nginx's log.
    ASSERT_GE(lines.size(), 5u) << nginx->accessLog();
    EXPECT_EQ(static_cast<int>(lines.size()), relay.accepted());
    EXPECT_GE(relay.resets(), 4);
    // The first request asks for no range and no If-Range and gets the whole file over a fresh TLS
    // session, logged with a dot where later lines have r.
    EXPECT_NE(lines[0].find(" 200 TLSv1.3 . "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("range= if-range="), std::string::npos) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_NE(lines[i].find(" 206 TLSv1.3 r "), std::string::npos) << "a try without the kept session";
        EXPECT_NE(lines[i].find("range=bytes="), std::string::npos);
        EXPECT_NE(lines[i].find("if-range=\""), std::string::npos) << "If-Range is nginx's strong ETag";
    }
}

// A TLS failure ends the download at once: one connection, no file, no scratch file, and an earlier video
// of that name as it was.
TEST_F(TlsWorker, ATlsFailureIsNeverTriedAgainAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::string certificate;
        bool earlierVideo;
        std::string reason;
    };
    const Case cases[] = {
        {"expired", "expired", false, "The certificate of 127.0.0.1 has expired"},
        {"expired, over an earlier video", "expired", true, "The certificate of 127.0.0.1 has expired"},
        {"untrusted root", "untrusted", true,
         "The certificate of 127.0.0.1 is signed by an authority this system does not trust"},
    };
    const std::string earlier = "an earlier video under this name";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nginx = Nginx(c.certificate);
        ASSERT_TRUE(nginx);
        // A limit ten times the file size means the relay never cuts this link, so any failure
        // comes from TLS alone.
        test::ResetRelay relay(nginx->port(), kSize * 10);
        ASSERT_NE(relay.port(), 0);
        const auto target = dir.filePath("t.flv").toStdString();
        fs::remove(target);
        if (c.earlierVideo)
            std::ofstream(target, std::ios::binary) << earlier;
        // The fixture's records are reset per case because SetUp runs once for the whole loop.
        ended = 0;
        notices.clear();

        EXPECT_EQ(Run("https://127.0.0.1:" + std::to_string(relay.port()) + "/v.flv", target),
                  WM_DOWNLOAD_FAILED);

        EXPECT_EQ(last->FailureKind(), Failure::Tls);
        EXPECT_EQ(last->FailureReason(), c.reason);
        EXPECT_EQ(relay.accepted(), 1) << "a TLS failure was tried again";
        EXPECT_TRUE(notices.empty()) << "the window heard of a reconnect";
        EXPECT_FALSE(fs::exists(target + ".down"));
        if (c.earlierVideo) {
            EXPECT_EQ(Read(target), earlier);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // An empty access log shows the handshake failed before any HTTP request reached nginx.
        EXPECT_EQ(nginx->accessLog(), "") << "a request was sent";
    }
}

} // namespace
} // namespace vantrel
