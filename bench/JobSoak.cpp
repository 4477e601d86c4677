// A thousand jobs one after another through job control in one process, against the demo site started on a
// free loopback port: mostly 64 KiB videos, some pages without a video, some missing pages and files, some
// large videos stopped once they flow. Prints open descriptors, threads and resident memory at the start,
// after the first hundred jobs and at the end, and the time per job of the first and the last hundred.
//   vantrel-job-soak [JOBS]        (JOBS defaults to 1000)
#include "SoakJobWindow.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "jobs/JobControl.h"
#include "support/RunningWorkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kSiteStartTimeoutMs = 10000;
constexpr int kJobTimeoutMs = 30000;
constexpr int kSettleTimeoutMs = 3000;

enum class Kind { Video, NoVideo, MissingPage, MissingFile, Stopped };

struct Plan {
    Kind kind;
    const char* page; // NAME in /index/NAME.html on the demo site
    const char* word;
};

// One job in twenty of each other kind; the rest are the 64 KiB video.
Plan PlanFor(int job) {
    switch (job % 20) {
    case 3:
        return {Kind::NoVideo, "old-removed-video", "no-video"};
    case 7:
        return {Kind::MissingPage, "deleted-page", "404-page"};
    case 11:
        return {Kind::MissingFile, "missing-file", "404-file"};
    case 15:
        return {Kind::Stopped, "sunrise-over-the-hills", "stopped"};
    default:
        return {Kind::Video, "paper-boat-race", "video"};
    }
}

struct Usage {
    int fds = 0;
    int threads = 0;
    long rssKiB = 0;
    std::vector<std::string> names; // every descriptor's target and every thread's name
};

int CountEntries(const char* folder) {
    std::error_code ec;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

Usage Measure() {
    Usage usage;
    usage.fds = CountEntries("/proc/self/fd") - 1; // the listing's own descriptor
    usage.threads = CountEntries("/proc/self/task");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
        usage.names.push_back("fd " + std::filesystem::read_symlink(entry.path(), ec).string());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        usage.names.push_back("thread " + FirstLine(entry.path() / "comm"));
    std::sort(usage.names.begin(), usage.names.end());
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKiB = std::atol(line.c_str() + 6);
    return usage;
}

void Print(const char* when, const Usage& usage) {
    std::printf("%-20s fds %3d  threads %2d  rss %6.1f MiB\n", when, usage.fds, usage.threads,
                usage.rssKiB / 1024.0);
}

// Runs the event loop until `done` or the time is up; true when done.
template <class Done> bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// Threads that carry the main thread's name: any that the program starts without a name of its own (Qt's
// helper threads, the workers and the name look-ups name themselves).
int UnnamedThreads() {
    const std::string main = FirstLine("/proc/self/comm");
    std::error_code ec;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        count += FirstLine(entry.path() / "comm") == main;
    return count;
}

// A worker's thread ends a moment after its end message: wait (bounded) until the last one is gone.
void SettleWorkers() {
    QElapsedTimer clock;
    clock.start();
    while ((test::RunningWorkers() > 0 || UnnamedThreads() > 1) && clock.elapsed() < kSettleTimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

double Mean(const std::vector<double>& values, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += values[i];
    return count ? sum / static_cast<double>(count) : 0;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Straight to the demo site, never through a proxy.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (jobs < 200 || jobs > 100000) {
        std::fprintf(stderr, "usage: vantrel-job-soak [JOBS]   (200 to 100000, default 1000)\n");
        return 2;
    }

    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start(QStringLiteral(DEMO_SITE_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0")});
    QString listening;
    QElapsedTimer siteClock;
    siteClock.start();
    while (!listening.startsWith(QLatin1String("listening ")) && siteClock.elapsed() < kSiteStartTimeoutMs) {
        if (site.canReadLine() || site.waitForReadyRead(100))
            listening = QString::fromLocal8Bit(site.readLine()).trimmed();
        if (site.state() == QProcess::NotRunning)
            break;
    }
    if (!listening.startsWith(QLatin1String("listening "))) {
        std::fprintf(stderr, "the demo site did not start\n");
        return 1;
    }
    const std::string base = "http://" + listening.mid(10).toStdString() + "/index/";

    bench::SoakJobWindow window;
    std::unique_ptr<JobControl> control;
    bool stopPending = false;
    auto channel = MessageChannel::create(
        [&](unsigned message, std::uint64_t wParam) { control->HandleMessage(message, wParam); },
        [&](int) {
            if (stopPending) {
                stopPending = false;
                control->Button1Click();
            }
        });
    JobLimits limits;
    limits.workerReadTimeout = 10000;
    control = std::make_unique<JobControl>(
        window, channel, SaveFolders::BesideProgram(folder.path().toStdString() + "/"), limits);

    const Usage start = Measure();
    Usage afterFirstJob, afterFirstHundred;
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(jobs));
    int wrong = 0;
    for (int job = 0; job < jobs; ++job) {
        const Plan plan = PlanFor(job);
        window.lastMessage.clear();
        window.asked = false;
        stopPending = plan.kind == Kind::Stopped;
        const auto begin = std::chrono::steady_clock::now();
        DroppedUrl = base + plan.page + ".html";
        channel->sendMessage(WM_LINK_DROPPED);
        const bool ended = RunUntil([] { return !Busy.load(); }, kJobTimeoutMs);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());

        bool right = ended;
        switch (plan.kind) {
        case Kind::Video:
            right = right && window.asked && window.lastMessage.empty();
            break;
        case Kind::NoVideo:
            right = right && window.lastMessage == JobControl::kNoVideo;
            break;
        case Kind::MissingPage:
        case Kind::MissingFile:
            right = right && window.lastMessage == JobControl::kDownloadError;
            break;
        case Kind::Stopped:
            right = right && !window.asked && window.lastMessage.empty();
            break;
        }
        if (!right && ++wrong <= 5)
            std::fprintf(stderr, "job %d (%s) ended wrongly: %s\n", job + 1, plan.word,
                         ended ? (window.lastMessage.empty() ? (window.asked ? "finished" : "silent")
                                                             : window.lastMessage.c_str())
                               : "still busy");
        if (!ended)
            break;
        if (job == 0) {
            SettleWorkers();
            afterFirstJob = Measure();
        }
        if (job == 99) {
            SettleWorkers();
            afterFirstHundred = Measure();
        }
    }
    SettleWorkers();
    const Usage end = Measure();

    const std::size_t done = seconds.size();
    std::printf("%zu jobs in one process (1 in 20 each: page without a video, missing page, missing file, "
                "stopped; the rest 64 KiB videos), %d ended wrongly\n",
                done, wrong);
    Print("start", start);
    Print("after the first job", afterFirstJob);
    Print("after 100 jobs", afterFirstHundred);
    Print("end", end);
    if (done >= 200) {
        std::vector<double> first(seconds.begin(), seconds.begin() + 100),
            last(seconds.end() - 100, seconds.end());
        std::printf("ms per job, first 100: mean %.2f median %.2f   last 100: mean %.2f median %.2f   "
                    "last/first (mean) %.2f\n",
                    Mean(seconds, 0, 100) * 1e3, Median(first) * 1e3, Mean(seconds, done - 100, 100) * 1e3,
                    Median(last) * 1e3, Mean(seconds, done - 100, 100) / Mean(seconds, 0, 100));
    }
    std::printf("end - start: fds %+d threads %+d   end - after the first job: fds %+d threads %+d   "
                "rss end - after 100 jobs: %+.1f MiB\n",
                end.fds - start.fds, end.threads - start.threads, end.fds - afterFirstJob.fds,
                end.threads - afterFirstJob.threads, (end.rssKiB - afterFirstHundred.rssKiB) / 1024.0);
    // What is there now that was not at the start (the listing's own descriptor aside): what the first job
    // set up for good.
    std::vector<std::string> added;
    std::set_difference(end.names.begin(), end.names.end(), start.names.begin(), start.names.end(),
                        std::back_inserter(added));
    for (const auto& name : added)
        if (name.find("/proc/") == std::string::npos)
            std::printf("  new since the start: %s\n", name.c_str());
    std::fflush(stdout);

    channel->close();
    control.reset();
    site.terminate();
    if (!site.waitForFinished(3000))
        site.kill();
    return wrong == 0 && done == static_cast<std::size_t>(jobs) ? 0 : 1;
}
