#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::test {

class TestPki;

// A real server program started for a test on a free loopback port (127.0.0.1, or [::1]), with a generated
// configuration in a fresh temporary directory. Killed, and its directory removed, when destroyed.
class ExternalServer {
public:
    enum class Kind {
        Nginx,     // serves the files under a root directory
        Tinyproxy, // an HTTP proxy that admits loopback clients only
        Squid,     // an HTTP proxy that admits loopback clients with the one user and password it is given
        OpensslServer, // `openssl s_server -HTTP`: answers each request with the file of its path under root,
                       // which holds the whole response (head and body), then ends TLS with close_notify
    };

    struct Options {
        std::string root;  // nginx: the directory it serves
        bool ipv6 = false; // the proxies: listen on [::1] instead of 127.0.0.1
        std::string user;  // squid: the user and password it asks for (Basic, from a password file)
        std::string password;
        // The proxies: the ports a tunnel (CONNECT) may go to besides 443, as squid's SSL_ports and
        // tinyproxy's ConnectPort lists name them; a tunnel to any other port is refused (403).
        std::vector<std::uint16_t> connectPorts;
        // nginx: serves https with them when set (its access log then names the protocol and whether the
        // session was resumed, "r", or not, "."), and answers under /open/ without a length, ending the body
        // by closing; the openssl server: its certificate chain (own certificate first) and key.
        std::string certificate;
        std::string key;
        std::vector<std::string> arguments; // the openssl server: more arguments, such as "-tls1_1"
        std::string locations;              // nginx: more of its server block, such as location blocks
    };

    // The program's path, or "" when it is not installed (the test should then skip).
    static std::string binary(Kind kind);
    // Starts the program and waits (bounded) until it accepts connections. Null on failure, with the
    // reason (and the program's log) in `why`.
    static std::unique_ptr<ExternalServer> start(Kind kind, const Options& options, std::string& why);
    static std::unique_ptr<ExternalServer> start(Kind kind, const std::string& root, std::string& why) {
        Options options;
        options.root = root;
        return start(kind, options, why);
    }

    // nginx over TLS serving `root`, with the test PKI's certificate `certificate` (one of its cases) and
    // `locations` in its server block.
    static std::unique_ptr<ExternalServer> startNginxTls(const std::string& root, const TestPki& pki,
                                                         const std::string& certificate, std::string& why,
                                                         const std::string& locations = {});

    ~ExternalServer();
    ExternalServer(const ExternalServer&) = delete;
    ExternalServer& operator=(const ExternalServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>", or https:// when it serves TLS) + path.
    std::string url(const std::string& path = "/") const;
    // What the program has logged of the requests it served so far (squid's and nginx's access log,
    // tinyproxy's log).
    std::string accessLog() const;

private:
    ExternalServer() = default;

    Kind m_kind = Kind::Nginx;
    bool m_ipv6 = false;
    bool m_tls = false;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_directory;
    std::string m_serviceName; // squid's, which names its shared memory segments
};

} // namespace vantrel::test
