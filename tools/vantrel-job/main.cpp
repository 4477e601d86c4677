// vantrel-job: runs a download as the window would, without a window, for debugging and benchmarks.
//   vantrel-job --video URL --target PATH       one download worker, through the system proxy
//   vantrel-job --page URL --program-dir DIR    a whole job from a dropped link, DIR as the program folder
// Prints, last, "done BYTES SECONDS" or "failed: REASON"; exits 0 on done, 1 on failed.

#include "ConsoleJobWindow.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "jobs/JobControl.h"
#include "worker/TGetPage.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace vantrel;

namespace {

int usage() {
    std::fprintf(stderr, "usage: vantrel-job --video URL --target PATH\n"
                         "       vantrel-job --page URL --program-dir DIR\n");
    return 2;
}

int report(bool done, const std::string& path, const std::string& failure,
           std::chrono::steady_clock::time_point start) {
    if (!done) {
        std::printf("failed: %s\n", failure.empty() ? "unknown reason" : failure.c_str());
        return 1;
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("done %llu %.3f\n", static_cast<unsigned long long>(ec ? 0 : bytes), seconds);
    return 0;
}

struct Options {
    std::string video, target, page, programDir;
};

// The options, when they name one of the two forms completely.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    if (argc % 2 == 0)
        return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--video")
            options.video = argv[i + 1];
        else if (option == "--target")
            options.target = argv[i + 1];
        else if (option == "--page")
            options.page = argv[i + 1];
        else if (option == "--program-dir")
            options.programDir = argv[i + 1];
        else
            return std::nullopt;
    }
    if (options.video.empty() == options.page.empty() || (!options.video.empty() && options.target.empty()) ||
        (!options.page.empty() && options.programDir.empty()))
        return std::nullopt;
    return options;
}

// One download worker, as the job starts it, until its end message.
int downloadVideo(QCoreApplication& app, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    ConsoleJobWindow window;
    bool done = false;
    auto channel = MessageChannel::create(
        [&](unsigned message, std::uint64_t) {
            if (message == WM_DOWNLOAD_RECONNECTING || message == WM_DOWNLOAD_RESUMED) {
                window.SetReconnecting(message == WM_DOWNLOAD_RECONNECTING);
                return;
            }
            done = message == WM_DOWNLOAD_DONE;
            QCoreApplication::quit();
        },
        [&](int percent) { window.SetGauge(percent); });
    auto worker = TGetPage::Create(channel);
    worker->SourceUrl = options.video;
    worker->TargetPath = options.target;
    const bool started = worker->Resume();
    if (started)
        app.exec();
    window.SetProgressStripVisible(false);
    channel->close();
    return report(done, options.target, started ? worker->FailureReason() : "No thread could be started",
                  start);
}

// A whole job from a dropped link, until the job is no longer busy.
int runJob(QCoreApplication& app, const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    ConsoleJobWindow window;
    bool done = false;
    std::string programDir = options.programDir;
    if (programDir.back() != '/')
        programDir += '/';
    std::unique_ptr<JobControl> job;
    auto channel = MessageChannel::create(
        [&](unsigned message, std::uint64_t wParam) {
            if (message == WM_DOWNLOAD_DONE)
                done = true;
            job->HandleMessage(message, wParam);
            if (!Busy)
                QCoreApplication::quit();
        },
        [&](int percent) { window.SetGauge(percent); });
    job = std::make_unique<JobControl>(window, channel, SaveFolders::BesideProgram(programDir));
    DroppedUrl = options.page;
    channel->sendMessage(WM_LINK_DROPPED);
    if (Busy)
        app.exec();
    const std::string savePath = job->SavePath();
    channel->close();
    return report(done, savePath, job->LastFailure(), start);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options)
        return usage();
    return options->video.empty() ? runJob(app, *options) : downloadVideo(app, *options);
}
