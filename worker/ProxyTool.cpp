#include "worker/ProxyTool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond any answer of the tool (one line of proxy addresses) or any complaint it writes.
constexpr std::size_t kOutputMaximum = 64 * 1024;
constexpr const char* kCancelled = "cancelled";

std::mutex g_programMutex; // guards g_program
std::string g_program;

std::string Program() {
    std::lock_guard lock(g_programMutex);
    return g_program.empty() ? std::string("proxy") : g_program;
}

// This process's environment without no_proxy and NO_PROXY: their rules are ours to apply, the same on
// every libproxy.
std::vector<char*> ChildEnvironment() {
    std::vector<char*> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "no_proxy=", 9) != 0 && std::strncmp(*entry, "NO_PROXY=", 9) != 0)
            environment.push_back(*entry);
    environment.push_back(nullptr);
    return environment;
}

// A pipe's two ends, closed when it goes.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0)
            ::close(read);
    }
};

// The child started with its output to `out` and its complaints to `err`; its pid, or -errno.
pid_t Spawn(const std::string& program, const std::string& address, const Pipe& out, const Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Nothing else of ours (sockets, files) goes with it.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The signals as a new program expects them, whatever this thread blocks or ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> environment = ChildEnvironment();
    // Line by line, so that the answer arrives as soon as it is written: libproxy's teardown that follows
    // it may take a while, and on libproxy 0.4 it now and then crashes after running a PAC script.
    std::string buffering = "stdbuf";
    std::string lines = "-oL";
    std::string programText = program;
    std::string addressText = address;
    char* arguments[] = {buffering.data(), lines.data(), programText.data(), addressText.data(), nullptr};
    pid_t pid = -1;
    const int failed =
        ::posix_spawnp(&pid, buffering.c_str(), &actions, &attributes, arguments, environment.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -failed : pid;
}

// The running child: killed and reaped on every way out of run(), an exception's included, so that none is
// left behind unreaped.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child() {
        if (m_pid > 0)
            end(true);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Kills the child when `kill` says so, then reaps it: its status, from waitpid.
    int end(bool kill) noexcept {
        if (kill)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
};

// Reads what is there from `fd` into `text` (up to the maximum); false at its end or on an error.
bool ReadSome(int fd, std::string& text) {
    char block[4096];
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0)
        return false;
    text.append(block, std::min<std::size_t>(static_cast<std::size_t>(got),
                                             kOutputMaximum - std::min(kOutputMaximum, text.size())));
    return true;
}

// The first line of `text`, without the line's end.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// How the child ended, for a reason.
std::string Ending(int status) {
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// What the child wrote, up to its answer, its end, the limit or a cancel.
struct Collected {
    std::string output;
    std::string complaints;
    bool outOpen = true;
    bool errOpen = true;
    bool timedOut = false;
    bool cancelled = false;
    // The first whole line is the answer: the child is not waited for beyond it.
    bool answered() const { return output.find('\n') != std::string::npos; }
};

// Reads the child's output and complaints until it has answered or ended, `limit` has passed (0 or less:
// no limit) or `wake` tells of a cancel.
Collected Collect(int out, int err, int wake, const std::atomic<bool>& cancelled,
                  std::chrono::milliseconds limit) {
    Collected got;
    const bool bounded = limit.count() > 0;
    const auto deadline = Clock::now() + limit;
    while ((got.outOpen || got.errOpen) && !got.answered() && !got.timedOut && !got.cancelled) {
        pollfd watched[] = {
            {got.outOpen ? out : -1, POLLIN, 0}, {got.errOpen ? err : -1, POLLIN, 0}, {wake, POLLIN, 0}};
        int wait = -1;
        if (bounded) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        const int ready = ::poll(watched, 3, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            got.outOpen = ReadSome(out, got.output);
        if (watched[1].revents)
            got.errOpen = ReadSome(err, got.complaints);
        got.cancelled = cancelled.load();
        got.timedOut = !got.cancelled && bounded && ready == 0 && Clock::now() >= deadline;
    }
    return got;
}

// The answer from what the child wrote and how it ended (`status`, from waitpid).
ProxyTool::Answer Judge(const Collected& got, int status, const std::string& program,
                        std::chrono::milliseconds limit) {
    const std::string complaint = got.complaints.empty() ? std::string() : ": " + FirstLine(got.complaints);
    const auto failed = [](std::string reason) {
        return ProxyTool::Answer{HttpResult::failed(Failure::CouldNotConnect, std::move(reason)), {}};
    };
    if (got.cancelled)
        return {HttpResult::failed(Failure::Stopped, kCancelled), {}};
    // The answer is the first whole line, or the line of a child that ended well; an empty one means that
    // libproxy itself failed.
    const std::string line = FirstLine(got.output);
    if (got.answered() || (!got.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return line.empty() ? failed(program + " gave no answer" + complaint)
                            : ProxyTool::Answer{HttpResult::done(), line};
    if (got.timedOut)
        return {
            HttpResult::timedOut(Wait::Whole, "no answer within " + std::to_string(limit.count()) + " ms"),
            {}};
    return failed(program + " " + Ending(status) + complaint);
}

} // namespace

ProxyTool::ProxyTool() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProxyTool::~ProxyTool() {
    if (m_wake >= 0)
        ::close(m_wake);
}

void ProxyTool::setProgram(std::string program) {
    std::lock_guard lock(g_programMutex);
    g_program = std::move(program);
}

ProxyTool::Answer ProxyTool::run(const std::string& address, std::chrono::milliseconds limit) {
    if (m_cancelled.load())
        return {HttpResult::failed(Failure::Stopped, kCancelled), {}};
    const std::string program = Program();
    Pipe out;
    Pipe err;
    if (m_wake < 0 || !out.open() || !err.open())
        return {HttpResult::failed(Failure::Local, std::string("Could not make the pipes for ") + program +
                                                       ": " + std::strerror(errno)),
                {}};
    const pid_t pid = Spawn(program, address, out, err);
    out.closeWrite();
    err.closeWrite();
    if (pid < 0)
        return {HttpResult::failed(Failure::Local,
                                   "Could not run " + program + " through stdbuf: " + std::strerror(-pid)),
                {}};
    Child child(pid);
    const Collected collected = Collect(out.read, err.read, m_wake, m_cancelled, limit);
    // A child that is still at work, or past its answer, is ended; each is reaped.
    const int status = child.end(collected.outOpen || collected.errOpen);
    return Judge(collected, status, program, limit);
}

void ProxyTool::cancel() noexcept {
    m_cancelled = true;
    const std::uint64_t one = 1;
    if (m_wake >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

} // namespace vantrel
