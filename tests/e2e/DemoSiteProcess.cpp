#include "e2e/DemoSiteProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child to end, at most `timeoutMs`; true when it has.
bool Reap(pid_t pid, int timeoutMs) {
    // Polls every 10 ms because waitpid with WNOHANG returns at once; a return of the pid means
    // the child was reaped.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

DemoSiteProcess::~DemoSiteProcess() {
    stop();
}

bool DemoSiteProcess::start(const std::string& program, int timeoutMs, std::string& error) {
    int ends[2];
    if (::pipe(ends) != 0) {
        error = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end, and both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::string name = program;
    std::string portOption = "--port";
    std::string anyPort = "0";
    char* argv[] = {name.data(), portOption.data(), anyPort.data(), nullptr};
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // Kept even when spawning failed, so that stop closes it.
    m_output = ends[0];
    if (spawned != 0) {
        m_pid = -1;
        error = "cannot start " + program;
        return false;
    }

    // Read until the first line; the site prints it once it accepts connections.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string output;
    while (output.find('\n') == std::string::npos) {
        // The time left is worked out again on each pass, so all reads together stay within
        // timeoutMs; poll returning zero or an error ends the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{m_output, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
            error = "no line from the demo site in time";
            return false;
        }
        char block[256];
        const auto got = ::read(m_output, block, sizeof block);
        if (got <= 0) {
            error = "the demo site ended before listening";
            return false;
        }
        output.append(block, static_cast<std::size_t>(got));
    }
    const std::string prefix = "listening 127.0.0.1:";
    const std::string line = output.substr(0, output.find('\n'));
    const int port = line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
    if (port <= 0 || port > 65535) {
        error = "unexpected first line: " + line;
        return false;
    }
    m_port = static_cast<unsigned short>(port);
    return true;
}

void DemoSiteProcess::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // SIGTERM gets up to five seconds; only then is SIGKILL sent, with another five seconds to
        // reap.
        if (!Reap(m_pid, 5000)) {
            ::kill(m_pid, SIGKILL);
            Reap(m_pid, 5000);
        }
        m_pid = -1;
    }
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    m_port = 0;
}

std::string DemoSiteProcess::address() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace vantrel::test
