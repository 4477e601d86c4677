/*
 * Runs a program as a child whose standard output goes into a pipe, and reads that output by line
 * or all at once, with every wait bounded by a deadline. start spawns the child and keeps the
 * pipe's read end. readLine and readAll pull bytes through readSome into m_pending, which keeps
 * text read but not yet handed out, so a partial line survives between calls. stop signals the
 * child and polls for its exit.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vantrel::test {

using namespace std::chrono_literals;

ChildProcess::~ChildProcess() {
    // A running child gets five seconds after SIGTERM, and is killed only if it has not exited by
    // then.
    if (m_pid > 0 && !stop(SIGTERM, 5s))
        stop(SIGKILL, 5s);
    if (m_out >= 0)
        ::close(m_out);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both original ends are closed in the child, so only its standard output keeps the write side
    // open.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // argv[0] is the program path itself; the char pointers point into `all`, which outlives the
    // spawn call.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int result = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    m_out = pipeEnds[0];
    if (result != 0)
        m_pid = -1;
    return result == 0;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // A buffered line is returned without reading: with m_pending "a\nb" the result is "a" and
        // "b" stays.
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        if (!readSome(deadline))
            return std::nullopt;
    }
}

std::string ChildProcess::readAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) {
    }
    return std::exchange(m_pending, {});
}

std::optional<int> ChildProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (m_pid <= 0)
        return std::nullopt;
    if (signal != 0)
        ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Once the child is reaped, m_pid is cleared so the destructor sends no further signals.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

bool ChildProcess::readSome(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Returns false on no pipe, an expired deadline, a poll time-out, end of output or a read
    // error, which ends the callers' loops.
    if (m_out < 0 || left.count() <= 0)
        return false;
    pollfd descriptor{m_out, POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char block[4096];
    const auto got = ::read(m_out, block, sizeof block);
    if (got <= 0)
        return false;
    m_pending.append(block, static_cast<std::size_t>(got));
    return true;
}

} // namespace vantrel::test
