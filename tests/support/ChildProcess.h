#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::test {

// A program run as a child process with its standard output on a pipe. Stopped (SIGTERM, then SIGKILL)
// when destroyed. Every wait is bounded.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments`; false when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    // The next line of output without its newline; nothing at the end of the output or on time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything the child writes until it closes its output (or the time is up).
    std::string readAll(std::chrono::milliseconds timeout);
    // Sends the signal (none for 0) and waits for the exit: the wait status, or nothing on time-out.
    std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

private:
    bool readSome(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

} // namespace vantrel::test
