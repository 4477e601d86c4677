// The window's own download against `vantrel-job --page`, in one run. The program's window (RunProgram, as
// main runs it) starts against the maker site SITE; once wb1 has painted its start page, each round drops
// LINK onto the logo through the drop target (drag enter, move and drop on pnl3, as a browser's link drag
// arrives) and times it until the finished question, and runs `JOB --page LINK --program-dir JOB-DIR` as a
// child process: in turns (even rounds the window first, odd rounds the job first), after one unmeasured
// warm-up of each. The window's CPU is that of this process alone (all its threads, from the drop to the
// question), not that of the browser's helper processes; the job's is the child's own. A thread posts an
// event to the UI thread every few milliseconds, and the time until it is handled is kept: while nothing
// runs (half a second before each round) and while the window's download runs (from the drop's return to
// the question).
//   vantrel-window-download --site http://HOST:PORT --link URL --bytes N --program-dir DIR
//                           --job PATH --job-dir DIR [--rounds N]
// Each video is checked for its size (N bytes) and removed after its round. Prints one line per round and
// the medians; exits 1 when a download fails.
#include "PaintWatch.h"
#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "jobs/LinkResolution.h"
#include "support/LinkDrop.h"
#include "worker/TGetPage.h"

#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vantrel;

namespace {

constexpr int kIdleSampleMs = 500;
constexpr int kPingIntervalMs = 5;

struct Options {
    QString site;
    std::string link;
    long long bytes = 0;
    std::string programDir;
    std::string job;
    std::string jobDir;
    int rounds = 5;
};

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CPU seconds of each of this process's threads, by name: the UI thread; threads of one name added up
// (numbered pools such as llvmpipe-0 and llvmpipe-1 as one); the worker's thread is the download worker.
std::map<std::string, double> ThreadCpu() {
    std::map<std::string, double> byName;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string self = std::to_string(getpid());
    std::vector<std::pair<std::string, double>> threads; // name, seconds
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string name = stat.substr(open + 1, close - open - 1);
        // After the name: the state (field 3) and on to utime (field 14) and stime (field 15).
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < stat.size() && fields.size() < 13) {
            const auto space = stat.find(' ', at);
            fields.push_back(stat.substr(at, space - at));
            at = space == std::string::npos ? stat.size() : space + 1;
        }
        if (fields.size() < 13)
            continue;
        const double seconds = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
        if (task.path().filename() == self) {
            byName["UI thread"] += seconds;
            continue;
        }
        while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-'))
            name.pop_back();
        threads.emplace_back(name, seconds);
    }
    for (const auto& [name, seconds] : threads)
        byName[name == TGetPage::kThreadName ? "download worker" : name] += seconds;
    return byName;
}

// Message boxes become lines; the finished question is the end of a window round.
class BenchDialogs : public Dialogs {
public:
    std::function<void()> finished;

    void showMessage(const QString& text, const QString&) override {
        std::printf("message: %s\n", qPrintable(text));
        std::fflush(stdout);
        QApplication::exit(1);
    }
    bool askYesNo(const QString&, const QString&) override {
        if (finished)
            finished();
        return false;
    }
    void openFolder(const QString&, const QString&) override {}
};

// Posts a stamped event to the UI thread every few milliseconds while a phase is set, and keeps, per phase,
// how long each waited until the UI thread handled it.
class EventLatency : public QObject {
public:
    enum Phase { kNone, kIdle, kDownload };
    static inline const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

    struct Ping : QEvent {
        Ping(long long sent, Phase phase) : QEvent(kPing), sentNs(sent), phase(phase) {}
        long long sentNs;
        Phase phase;
    };

    EventLatency() {
        m_thread = std::thread([this] {
            // Its CPU is not the download's.
            pthread_setname_np(pthread_self(), "bench-ui-ping");
            while (!m_quit.load()) {
                const Phase phase = m_phase.load();
                if (phase != kNone)
                    QCoreApplication::postEvent(this, new Ping(bench::MonotonicNs(), phase));
                std::this_thread::sleep_for(std::chrono::milliseconds(kPingIntervalMs));
            }
        });
    }
    ~EventLatency() override {
        m_quit = true;
        m_thread.join();
        QCoreApplication::removePostedEvents(this);
    }
    EventLatency(const EventLatency&) = delete;
    EventLatency& operator=(const EventLatency&) = delete;

    void setPhase(Phase phase) { m_phase = phase; }
    const std::vector<double>& waitsMs(Phase phase) const { return m_waitsMs[phase]; }

protected:
    bool event(QEvent* event) override {
        if (event->type() != kPing)
            return QObject::event(event);
        const auto* ping = static_cast<Ping*>(event);
        // A ping posted in one phase and handled after it ended still counts for its own phase, unless
        // that phase is over altogether (the UI thread blocked in between on purpose).
        if (ping->phase == m_phase.load())
            m_waitsMs[ping->phase].push_back((bench::MonotonicNs() - ping->sentNs) / 1e6);
        return true;
    }

private:
    std::atomic<Phase> m_phase{kNone};
    std::atomic<bool> m_quit{false};
    std::vector<double> m_waitsMs[3];
    std::thread m_thread;
};

struct Figures {
    double wall = 0;
    double cpu = 0;
};

class Bench : public QObject {
public:
    // A child of the window, so that it and its thread end while the application still exists.
    Bench(TForm1& form, BenchDialogs& dialogs, const Options& options)
        : QObject(&form), m_form(form), m_dialogs(dialogs), m_options(options) {
        m_dialogs.finished = [this] { windowFinished(); };
        if (auto* gauge = m_form.findChild<QWidget*>(QStringLiteral("g1")))
            gauge->installEventFilter(this);
    }
    ~Bench() override { m_dialogs.finished = nullptr; }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    void start() {
        if (const QScreen* screen = m_form.screen())
            std::printf("screen %dx%d, refresh rate %.0f Hz\n", screen->size().width(),
                        screen->size().height(), screen->refreshRate());
        nextStep();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_inWindowRound)
            ++m_gaugePaints;
        return QObject::eventFilter(watched, event);
    }

private:
    enum class Step { kIdle, kWindow, kJob };

    // Round -1 is an unmeasured warm-up of each, as a program that has run a download before.
    bool warmUp() const { return m_round < 0; }
    std::string roundName() const { return warmUp() ? "warm-up" : "round " + std::to_string(m_round + 1); }

    // Per round: idle sampling, then the window and the job in the round's order.
    std::vector<Step> stepsOfRound(int round) const {
        if (round % 2 == 0)
            return {Step::kIdle, Step::kWindow, Step::kJob};
        return {Step::kIdle, Step::kJob, Step::kWindow};
    }

    void nextStep() {
        if (m_step == 3) {
            m_step = 0;
            ++m_round;
        }
        if (m_done)
            return;
        if (m_failed || m_round == m_options.rounds) {
            m_done = true;
            m_latency.setPhase(EventLatency::kNone);
            report();
            QApplication::exit(m_failed ? 1 : 0);
            return;
        }
        const Step step = stepsOfRound(m_round)[m_step++];
        switch (step) {
        case Step::kIdle:
            if (!warmUp())
                m_latency.setPhase(EventLatency::kIdle);
            QTimer::singleShot(kIdleSampleMs, this, [this] {
                m_latency.setPhase(EventLatency::kNone);
                nextStep();
            });
            return;
        case Step::kWindow:
            dropLink();
            return;
        case Step::kJob:
            runJob();
            // Later, so that this step's stack is gone before the next one.
            QTimer::singleShot(0, this, [this] { nextStep(); });
            return;
        }
    }

    void dropLink() {
        auto* pnl3 = m_form.findChild<QFrame*>(QStringLiteral("pnl3"));
        if (!pnl3) {
            fail("the window has no pnl3");
            QTimer::singleShot(0, this, [this] { nextStep(); });
            return;
        }
        m_gaugePaints = 0;
        m_inWindowRound = true;
        m_threadsBefore = ThreadCpu();
        m_dropNs = bench::MonotonicNs();
        m_dropCpu = OwnCpuSeconds();
        // As a browser's link drag arrives: the caption as text, the address as text/uri-list.
        QMimeData mime;
        mime.setText(QStringLiteral("A large video"));
        mime.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(m_options.link + "\r\n"));
        // The job has started before the drop returns: the page is fetched, the worker runs.
        if (!test::DropOn(pnl3, mime, pnl3->rect().center())) {
            fail("the logo did not take the drop");
            QTimer::singleShot(0, this, [this] { nextStep(); });
            return;
        }
        if (m_inWindowRound && !warmUp())
            m_latency.setPhase(EventLatency::kDownload);
    }

    // The finished question: the end of the window's round.
    void windowFinished() {
        const long long endNs = bench::MonotonicNs();
        const double endCpu = OwnCpuSeconds();
        m_latency.setPhase(EventLatency::kNone);
        if (!m_inWindowRound)
            return;
        m_inWindowRound = false;
        const Figures window{(endNs - m_dropNs) / 1e9, endCpu - m_dropCpu};
        if (!warmUp()) {
            const auto threadsAfter = ThreadCpu();
            for (const auto& [name, seconds] : threadsAfter) {
                const auto before = m_threadsBefore.find(name);
                m_threadCpu[name] += seconds - (before == m_threadsBefore.end() ? 0 : before->second);
            }
            m_window.push_back(window);
            m_paints.push_back(m_gaugePaints);
        }
        checkVideo(m_options.programDir, "window");
        std::printf("%s window: %.3f s wall, %.3f s cpu, %d gauge paints\n", roundName().c_str(), window.wall,
                    window.cpu, m_gaugePaints);
        std::fflush(stdout);
        // After the question has returned and the job has ended.
        QTimer::singleShot(0, this, [this] { nextStep(); });
    }

    void runJob() {
        std::string program = m_options.job, page = "--page", link = m_options.link, dir = "--program-dir",
                    jobDir = m_options.jobDir;
        std::vector<char*> argv{program.data(), page.data(), link.data(), dir.data(), jobDir.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Its page file (youtube.0) goes into its own folder.
        posix_spawn_file_actions_addchdir_np(&actions, m_options.jobDir.c_str());
        const long long startNs = bench::MonotonicNs();
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            fail(std::string("cannot start the job: ") + std::strerror(error));
            return;
        }
        int status = 0;
        rusage usage{};
        // The UI thread waits here on purpose: the window is idle while the job runs.
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        const Figures job{(bench::MonotonicNs() - startNs) / 1e9, CpuSeconds(usage)};
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fail("the job failed");
            return;
        }
        if (!warmUp())
            m_job.push_back(job);
        checkVideo(m_options.jobDir, "job");
        std::printf("%s job:    %.3f s wall, %.3f s cpu\n", roundName().c_str(), job.wall, job.cpu);
        std::fflush(stdout);
    }

    // The video of a run is there and whole; it goes before the next round.
    void checkVideo(const std::string& programDir, const char* who) {
        const std::string path = VideoFolder(programDir + "/") + "/" + kVideoSuffix;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || static_cast<long long>(size) != m_options.bytes)
            fail(std::string(who) + " saved no whole video at " + path);
        std::filesystem::remove(path, ec);
    }

    // The bench ends at its next step.
    void fail(const std::string& why) {
        std::printf("failed: %s\n", why.c_str());
        std::fflush(stdout);
        m_failed = true;
    }

    void report() {
        if (m_window.empty() || m_job.empty())
            return;
        std::vector<double> windowWall, windowCpu, jobWall, jobCpu, paints;
        for (const auto& f : m_window) {
            windowWall.push_back(f.wall);
            windowCpu.push_back(f.cpu);
        }
        for (const auto& f : m_job) {
            jobWall.push_back(f.wall);
            jobCpu.push_back(f.cpu);
        }
        for (int p : m_paints)
            paints.push_back(p);
        const double ww = Median(windowWall), wc = Median(windowCpu), jw = Median(jobWall),
                     jc = Median(jobCpu);
        std::printf("median of %zu rounds: window %.3f s wall, %.3f s cpu | job %.3f s wall, %.3f s cpu | "
                    "window/job wall %.2f, cpu %.2f\n",
                    m_window.size(), ww, wc, jw, jc, jw > 0 ? ww / jw : 0, jc > 0 ? wc / jc : 0);
        std::printf("gauge paints per window download: median %.0f\n", Median(paints));
        const auto& idle = m_latency.waitsMs(EventLatency::kIdle);
        const auto& busy = m_latency.waitsMs(EventLatency::kDownload);
        const auto worst = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        const double idleMedian = Median(idle), busyMedian = Median(busy);
        std::printf(
            "UI event, idle: median %.3f ms, worst %.3f ms (%zu events) | during the download: median "
            "%.3f ms, worst %.3f ms (%zu events) | median download/idle %.2f\n",
            idleMedian, worst(idle), idle.size(), busyMedian, worst(busy), busy.size(),
            idleMedian > 0 ? busyMedian / idleMedian : 0);
        // Where the window's CPU went, all window rounds added up; threads that ended in a round (the
        // download worker) are only in the total.
        std::vector<std::pair<double, std::string>> threads;
        double listed = 0;
        for (const auto& [name, seconds] : m_threadCpu) {
            threads.emplace_back(seconds, name);
            listed += seconds;
        }
        std::sort(threads.rbegin(), threads.rend());
        double total = 0;
        for (double c : windowCpu)
            total += c;
        std::printf("window cpu by thread, all rounds (%.2f s):", total);
        for (std::size_t i = 0; i < threads.size() && i < 6; ++i)
            std::printf(" %s %.2f", threads[i].second.c_str(), threads[i].first);
        std::printf(" | threads ended before the question (the download worker) %.2f\n", total - listed);
        std::fflush(stdout);
    }

    TForm1& m_form;
    BenchDialogs& m_dialogs;
    const Options& m_options;
    EventLatency m_latency;
    int m_round = -1;
    int m_step = 0;
    bool m_failed = false;
    bool m_done = false;
    bool m_inWindowRound = false;
    int m_gaugePaints = 0;
    long long m_dropNs = 0;
    double m_dropCpu = 0;
    std::map<std::string, double> m_threadsBefore;
    std::map<std::string, double> m_threadCpu;
    std::vector<Figures> m_window;
    std::vector<Figures> m_job;
    std::vector<int> m_paints;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--site")
            options.site = QString::fromLocal8Bit(value);
        else if (option == "--link")
            options.link = value;
        else if (option == "--bytes")
            options.bytes = std::atoll(value);
        else if (option == "--program-dir")
            options.programDir = value;
        else if (option == "--job")
            options.job = value;
        else if (option == "--job-dir")
            options.jobDir = value;
        else if (option == "--rounds")
            options.rounds = std::atoi(value);
    }
    if (argc % 2 == 0 || options.site.isEmpty() || options.link.empty() || options.bytes <= 0 ||
        options.programDir.empty() || options.job.empty() || options.jobDir.empty() || options.rounds < 1) {
        std::fprintf(stderr, "usage: vantrel-window-download --site http://HOST:PORT --link URL --bytes N "
                             "--program-dir DIR --job PATH --job-dir DIR [--rounds N]\n");
        return 2;
    }

    ProgramSetup setup;
    setup.makerSite = options.site;
    setup.programFolder = options.programDir + "/";
    BenchDialogs dialogs;
    std::unique_ptr<bench::PaintWatch> watch;
    setup.shown = [&](TForm1& form) {
        auto* browser = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        if (!browser)
            return;
        auto* bench = new Bench(form, dialogs, options);
        watch = std::make_unique<bench::PaintWatch>(*browser, [bench](long long) {
            std::printf("painted\n");
            std::fflush(stdout);
            // Later, so the watch's own timer call has ended first.
            QTimer::singleShot(0, bench, [bench] { bench->start(); });
        });
    };
    int programArgc = 1;
    return RunProgram(programArgc, argv, dialogs, setup);
}
