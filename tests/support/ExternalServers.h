#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace vantrel::test {

// A real server program started for a test on a free 127.0.0.1 port, with a generated configuration in a
// fresh temporary directory. Killed, and its directory removed, when destroyed.
class ExternalServer {
public:
    enum class Kind {
        Nginx,     // serves the files under a root directory
        Tinyproxy, // an HTTP proxy that admits 127.0.0.1 only
    };

    // The program's path, or "" when it is not installed (the test should then skip).
    static std::string binary(Kind kind);
    // Starts the program and waits (bounded) until it accepts connections. Null on failure, with the
    // reason (and the program's log) in `why`. `root` is used by nginx only.
    static std::unique_ptr<ExternalServer> start(Kind kind, const std::string& root, std::string& why);

    ~ExternalServer();
    ExternalServer(const ExternalServer&) = delete;
    ExternalServer& operator=(const ExternalServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/") const;

private:
    ExternalServer() = default;

    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_directory;
};

} // namespace vantrel::test
