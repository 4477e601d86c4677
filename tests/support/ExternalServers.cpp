#include "support/ExternalServers.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel::test {

namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port the kernel just handed out; free again once the probe socket closes.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string nginxConfig(const std::string& dir, std::uint16_t port, const std::string& root) {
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
           "  server { listen 127.0.0.1:" +
           std::to_string(port) + "; root " + root +
           "; }\n"
           "}\n";
}

std::string tinyproxyConfig(const std::string& dir, std::uint16_t port) {
    return "Port " + std::to_string(port) +
           "\n"
           "Listen 127.0.0.1\n"
           "Allow 127.0.0.1\n"
           "Timeout 30\n"
           "MaxClients 16\n"
           "LogLevel Info\n"
           "LogFile \"" +
           dir +
           "/tinyproxy.log\"\n"
           "PidFile \"" +
           dir + "/tinyproxy.pid\"\n";
}

} // namespace

std::string ExternalServer::binary(Kind kind) {
    const std::vector<std::string> candidates =
        kind == Kind::Nginx ? std::vector<std::string>{"/usr/sbin/nginx", "/usr/bin/nginx"}
                            : std::vector<std::string>{"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"};
    for (const std::string& path : candidates)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

std::unique_ptr<ExternalServer> ExternalServer::start(Kind kind, const std::string& root, std::string& why) {
    const std::string program = binary(kind);
    if (program.empty()) {
        why = "not installed";
        return nullptr;
    }
    std::unique_ptr<ExternalServer> server(new ExternalServer);
    char pattern[] = "/tmp/vantrel-server-XXXXXX";
    if (!::mkdtemp(pattern)) {
        why = "cannot create a temporary directory";
        return nullptr;
    }
    server->m_directory = pattern;
    const std::string& dir = server->m_directory;
    server->m_port = freePort();
    const std::string config = dir + "/server.conf";
    std::ofstream(config) << (kind == Kind::Nginx ? nginxConfig(dir, server->m_port, root)
                                                  : tinyproxyConfig(dir, server->m_port));
    std::vector<std::string> args =
        kind == Kind::Nginx
            ? std::vector<std::string>{program, "-p", dir, "-e", dir + "/error.log", "-c", config}
            : std::vector<std::string>{program, "-d", "-c", config};
    const std::string output = dir + "/output.log";
    // Everything the child needs is prepared before the fork: only async-signal-safe calls after it.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    server->m_pid = ::fork();
    if (server->m_pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (server->m_pid < 0) {
        why = "fork failed";
        return nullptr;
    }
    // Bounded wait for the listening socket; an early exit is reported with the program's own words.
    for (int attempt = 0; attempt < 250; ++attempt) {
        int status = 0;
        if (::waitpid(server->m_pid, &status, WNOHANG) == server->m_pid) {
            server->m_pid = -1;
            why = program + " exited: " + readFile(output) + readFile(dir + "/error.log") +
                  readFile(dir + "/tinyproxy.log");
            return nullptr;
        }
        if (accepts(server->m_port))
            return server;
        std::this_thread::sleep_for(20ms);
    }
    why = program + " did not accept connections within 5 s: " + readFile(output);
    return nullptr;
}

ExternalServer::~ExternalServer() {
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
    if (!m_directory.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_directory, ec);
    }
}

std::string ExternalServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace vantrel::test
