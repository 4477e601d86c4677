/*
 * Starts nginx, tinyproxy, squid or `openssl s_server` for a test. start finds the program with
 * binary, makes a temporary directory, picks a free loopback port and writes the program's
 * configuration there with the generators below. It then forks and execs the program with its
 * output in output.log, and polls until the port accepts a connection. The destructor stops the
 * process, deletes the directory and removes squid's leftover shared memory. url and accessLog
 * read back the scheme, address, port and log files chosen at start.
 */
#include "support/ExternalServers.h"

#include "support/TestPki.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel::test {

namespace {

using namespace std::chrono_literals;

// The loopback address on `port`: 127.0.0.1, or [::1].
sockaddr_storage loopback(std::uint16_t port, bool ipv6, socklen_t& length) {
    // sockaddr_storage holds either family; `length` tells bind, connect and getsockname how much
    // of it is meaningful.
    sockaddr_storage storage{};
    if (ipv6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof address;
    }
    return storage;
}

// A port the kernel just handed out; free again once the probe socket closes.
std::uint16_t freePort(bool ipv6) {
    // Binding port 0 makes the kernel choose a port, and getsockname reads it back; any failure
    // gives 0.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_storage address = loopback(0, ipv6, length);
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                          : reinterpret_cast<sockaddr_in&>(address).sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool accepts(std::uint16_t port, bool ipv6) {
    // A connect that completes means something listens on the port; start uses this as its
    // readiness probe.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_storage address = loopback(port, ipv6, length);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

std::string readFile(const std::string& path) {
    // A missing file reads as an empty string, so the messages that join several logs skip the
    // ones a program never wrote.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Over TLS: the protocol and whether the session was resumed in each line of the access log, and a place
// whose answers have no length (SSI drops it, and without chunks the end of the body is the close). The
// server takes any key (security level 0), so that what refuses a weak one is the client's own check.
std::string nginxTls(const std::string& dir, const ExternalServer::Options& options) {
    // The text continues the `listen` directive, so it starts with " ssl;" and is appended right
    // after the port; the plain case appends only ";".
    return " ssl; ssl_certificate " + options.certificate + "; ssl_certificate_key " + options.key +
           "; ssl_protocols TLSv1.2 TLSv1.3; ssl_ciphers DEFAULT:@SECLEVEL=0; ssl_session_cache "
           "shared:tls:1m; access_log " +
           dir +
           "/access.log tls; location /open/ { ssi on; ssi_types *; chunked_transfer_encoding off; } "
           "location = /redirect { return 302 $arg_to; }";
}

std::string nginxConfig(const std::string& dir, std::uint16_t port, const ExternalServer::Options& options) {
    const bool tls = !options.certificate.empty();
    // With daemon and master process off, nginx stays the forked process itself, so the pid the
    // destructor signals is the server; its pid, logs and temporary folders all point into `dir`.
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " +
           dir +
           "/nginx.pid;\n"
           "error_log " +
           dir +
           "/error.log;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  access_log " +
           dir +
           "/access.log;\n"
           "  client_body_temp_path " +
           dir +
           "/client_body;\n"
           "  proxy_temp_path " +
           dir +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           dir +
           "/fastcgi;\n"
           "  uwsgi_temp_path " +
           dir +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           dir +
           "/scgi;\n"
           "  sendfile on;\n"
           "  log_format tls escape=none '$request $status $ssl_protocol $ssl_session_reused $http_host "
           "range=$http_range if-range=$http_if_range';\n"
           "  server { root \"" +
           options.root + "\"; listen 127.0.0.1:" + std::to_string(port) +
           (tls ? nginxTls(dir, options) : ";") +
           " }\n"
           "}\n";
}

// The ports a tunnel may go to, 443 first, each as a line "`prefix` PORT".
std::string connectPortLines(const std::string& prefix, const std::vector<std::uint16_t>& ports) {
    // 443 always comes first: with ports {8443} and prefix "ConnectPort" the result is
    // "ConnectPort 443\nConnectPort 8443\n".
    std::string lines = prefix + " 443\n";
    for (const std::uint16_t port : ports)
        lines += prefix + " " + std::to_string(port) + "\n";
    return lines;
}

std::string tinyproxyConfig(const std::string& dir, std::uint16_t port, bool ipv6,
                            const std::vector<std::uint16_t>& connectPorts) {
    const std::string address = ipv6 ? "::1" : "127.0.0.1";
    // Listen and Allow name the same loopback address, so only clients on it are admitted.
    return "Port " + std::to_string(port) + "\nListen " + address + "\nAllow " + address + "\n" +
           connectPortLines("ConnectPort", connectPorts) +
           "\n"
           "Timeout 30\n"
           "MaxClients 16\n"
           "LogLevel Info\n"
           "LogFile \"" +
           dir +
           "/tinyproxy.log\"\n"
           "PidFile \"" +
           dir + "/tinyproxy.pid\"\n";
}

// Squid as an unprivileged program: no cache, no daemon, every file in `dir`, Basic authentication from
// the password file there. Run as root, squid drops to `user`, which then owns `dir`.
std::string squidConfig(const std::string& dir, std::uint16_t port, bool ipv6, const std::string& user,
                        const std::vector<std::uint16_t>& connectPorts) {
    // The http_access rules apply in order: a CONNECT to a port outside SSL_ports is denied before
    // any authentication, then unauthenticated requests are denied, and only then are localhost
    // clients allowed.
    std::string config = "http_port " + std::string(ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port) +
                         "\n"
                         "visible_hostname vantrel-test\n"
                         "pid_filename " +
                         dir + "/squid.pid\ncache_log " + dir + "/cache.log\naccess_log stdio:" + dir +
                         "/access.log\ncoredump_dir " + dir +
                         "\n"
                         "cache_store_log none\n"
                         "netdb_filename none\n"
                         "logfile_rotate 0\n"
                         "cache deny all\n"
                         "cache_mem 0 MB\n"
                         "pinger_enable off\n"
                         "dns_nameservers 127.0.0.1\n"
                         "shutdown_lifetime 0 seconds\n"
                         "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                         dir +
                         "/passwd\n"
                         "auth_param basic children 1 startup=1 idle=1\n"
                         "auth_param basic realm vantrel-test\n" +
                         connectPortLines("acl SSL_ports port", connectPorts) +
                         "acl CONNECT method CONNECT\n"
                         "http_access deny CONNECT !SSL_ports\n"
                         "acl authenticated proxy_auth REQUIRED\n"
                         "http_access deny !authenticated\n"
                         "http_access allow localhost\n"
                         "http_access deny all\n";
    // With no user, squid runs as whoever started it.
    if (!user.empty())
        config += "cache_effective_user " + user + "\n";
    return config;
}

// One line of a password file that basic_ncsa_auth reads: the user and the password's crypt(3) hash.
std::string passwordLine(const std::string& user, const std::string& password) {
    auto data = std::make_unique<crypt_data>();
    // crypt_r writes its result into `data`, so `hash` stays valid until this function returns; a
    // null result leaves the password field empty.
    const char* hash = ::crypt_r(password.c_str(), "$6$vantreltest$", data.get());
    return user + ":" + (hash ? hash : "") + "\n";
}

// Squid, started by root, drops to this user (Debian's "proxy", else "nobody"); unprivileged, it stays.
std::optional<passwd> squidUser() {
    // Only a squid started by root changes user, so no user is looked up otherwise and the files
    // keep their owner.
    if (::geteuid() != 0)
        return std::nullopt;
    for (const char* name : {"proxy", "nobody"})
        if (const passwd* entry = ::getpwnam(name))
            return *entry;
    return std::nullopt;
}

} // namespace

std::string ExternalServer::binary(Kind kind) {
    // The candidates are tried in order and the first executable one wins; any kind not named in
    // the first three branches gets squid's paths.
    const std::vector<std::string> candidates =
        kind == Kind::Nginx           ? std::vector<std::string>{"/usr/sbin/nginx", "/usr/bin/nginx"}
        : kind == Kind::Tinyproxy     ? std::vector<std::string>{"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"}
        : kind == Kind::OpensslServer ? std::vector<std::string>{"/usr/bin/openssl"}
                                      : std::vector<std::string>{"/usr/sbin/squid", "/usr/bin/squid"};
    for (const std::string& path : candidates)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

std::unique_ptr<ExternalServer> ExternalServer::start(Kind kind, const Options& options, std::string& why) {
    const std::string program = binary(kind);
    if (program.empty()) {
        why = "not installed";
        return nullptr;
    }
    std::unique_ptr<ExternalServer> server(new ExternalServer);
    server->m_kind = kind;
    server->m_ipv6 = options.ipv6 && (kind == Kind::Tinyproxy || kind == Kind::Squid);
    // m_tls selects https in url: always for the openssl server, and for nginx only when a
    // certificate is given.
    server->m_tls = kind == Kind::OpensslServer || (kind == Kind::Nginx && !options.certificate.empty());
    // mkdtemp replaces the X's in place, so `pattern` then holds the path of the created
    // directory.
    char pattern[] = "/tmp/vantrel-server-XXXXXX";
    if (!::mkdtemp(pattern)) {
        why = "cannot create a temporary directory";
        return nullptr;
    }
    server->m_directory = pattern;
    const std::string& dir = server->m_directory;
    server->m_port = freePort(server->m_ipv6);
    const std::string config = dir + "/server.conf";
    std::vector<std::string> args;
    switch (kind) {
    case Kind::Nginx:
        // The temporary stream is flushed and closed at the end of the statement, before the
        // program starts.
        std::ofstream(config) << nginxConfig(dir, server->m_port, options);
        // -p makes nginx resolve its relative paths under `dir`, and -e sends its early errors to
        // the log there.
        args = {program, "-p", dir, "-e", dir + "/error.log", "-c", config};
        break;
    case Kind::OpensslServer:
        args = {program,    "s_server",          "-HTTP",
                "-quiet",   "-accept",           "127.0.0.1:" + std::to_string(server->m_port),
                "-cert",    options.certificate, "-key",
                options.key};
        args.insert(args.end(), options.arguments.begin(), options.arguments.end());
        break;
    case Kind::Tinyproxy:
        std::ofstream(config) << tinyproxyConfig(dir, server->m_port, server->m_ipv6, options.connectPorts);
        // -d keeps tinyproxy in the foreground, so the forked pid is the proxy itself.
        args = {program, "-d", "-c", config};
        break;
    case Kind::Squid: {
        const auto user = squidUser();
        std::ofstream(config) << squidConfig(dir, server->m_port, server->m_ipv6, user ? user->pw_name : "",
                                             options.connectPorts);
        std::ofstream(dir + "/passwd") << passwordLine(options.user, options.password);
        // Squid gets the directory, configuration and password file so it can still write its logs
        // and read the passwords after dropping to `user`; returning null destroys `server`, whose
        // destructor removes the directory.
        if (user)
            for (const std::string& path : {dir, config, dir + "/passwd"})
                if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
                    why = "cannot hand " + path + " to " + user->pw_name;
                    return nullptr;
                }
        // The service name prefixes squid's shared memory segments, so that two squids never share them.
        server->m_serviceName = "vantrel" + std::to_string(::getpid()) + "x" + std::to_string(server->m_port);
        // -N keeps squid in the foreground, and -n sets the service name.
        args = {program, "-N", "-n", server->m_serviceName, "-f", config};
        break;
    }
    }
    const std::string output = dir + "/output.log";
    // The openssl server takes the paths of its requests from the folder it runs in.
    const std::string workingFolder = kind == Kind::OpensslServer ? options.root : dir;
    // Everything the child needs is prepared before the fork: only async-signal-safe calls after it.
    std::vector<char*> argv;
    // The pointers point into `args`, which lives until start returns, so they stay valid across
    // fork and execv.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    server->m_pid = ::fork();
    if (server->m_pid == 0) {
        // In the child, output and errors go to output.log so a failed start can be reported from
        // it; if open fails, the inherited streams stay.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        // Exit status 126 marks a failed chdir and 127 a failed exec.
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (server->m_pid < 0) {
        why = "fork failed";
        return nullptr;
    }
    // Bounded wait for the listening socket; an early exit is reported with the program's own words.
    for (int attempt = 0; attempt < 500; ++attempt) {
        int status = 0;
        // A child that already exited is reaped here; m_pid -1 keeps the destructor from
        // signalling it.
        if (::waitpid(server->m_pid, &status, WNOHANG) == server->m_pid) {
            server->m_pid = -1;
            // Each program writes a different subset of these logs; the missing ones add nothing.
            why = program + " exited: " + readFile(output) + readFile(dir + "/error.log") +
                  readFile(dir + "/tinyproxy.log") + readFile(dir + "/cache.log");
            return nullptr;
        }
        if (accepts(server->m_port, server->m_ipv6))
            return server;
        // 500 tries with 20 ms sleeps give the 10 s of the message below, plus the time the probes
        // take.
        std::this_thread::sleep_for(20ms);
    }
    why = program + " did not accept connections within 10 s: " + readFile(output) +
          readFile(dir + "/cache.log");
    return nullptr;
}

std::unique_ptr<ExternalServer> ExternalServer::startNginxTls(const std::string& root, const TestPki& pki,
                                                              const std::string& certificate,
                                                              std::string& why,
                                                              const std::string& locations) {
    Options options;
    options.root = root;
    // The certificate chain and key come from the PKI case named by `certificate`.
    options.certificate = pki.chain(certificate);
    options.key = pki.key(certificate);
    options.locations = locations;
    return start(Kind::Nginx, options, why);
}

ExternalServer::~ExternalServer() {
    // SIGTERM gets up to 100 × 20 ms = 2 s; after that, SIGKILL and a blocking wait reap the
    // process before its directory is removed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        bool ended = false;
        for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
            ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(20ms);
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The error_code overloads report failures in `ec` instead of throwing from the destructor.
    std::error_code ec;
    if (!m_directory.empty())
        std::filesystem::remove_all(m_directory, ec);
    // What a squid that had to be killed left of its shared memory (named after our service alone).
    if (!m_serviceName.empty())
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec))
            if (entry.path().filename().string().rfind(m_serviceName + "-", 0) == 0)
                std::filesystem::remove(entry.path(), ec);
}

std::string ExternalServer::url(const std::string& path) const {
    return std::string(m_tls ? "https://" : "http://") + (m_ipv6 ? "[::1]:" : "127.0.0.1:") +
           std::to_string(m_port) + path;
}

std::string ExternalServer::accessLog() const {
    // Tinyproxy has no separate access log, so its main log is read instead.
    return readFile(m_directory + (m_kind == Kind::Tinyproxy ? "/tinyproxy.log" : "/access.log"));
}

} // namespace vantrel::test
