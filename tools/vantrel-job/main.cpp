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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string video, target, page, programDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--video")
            video = argv[i + 1];
        else if (option == "--target")
            target = argv[i + 1];
        else if (option == "--page")
            page = argv[i + 1];
        else if (option == "--program-dir")
            programDir = argv[i + 1];
        else
            return usage();
    }
    if (argc % 2 == 0 || (video.empty() == page.empty()) || (!video.empty() && target.empty()) ||
        (!page.empty() && programDir.empty()))
        return usage();

    const auto start = std::chrono::steady_clock::now();
    ConsoleJobWindow window;
    bool done = false;

    if (!video.empty()) {
        auto channel = MessageChannel::create(
            [&](unsigned message, std::uint64_t) {
                done = message == WM_DOWNLOAD_DONE;
                QCoreApplication::quit();
            },
            [&](int percent) { window.SetGauge(percent); });
        auto worker = TGetPage::Create(channel);
        worker->SourceUrl = video;
        worker->TargetPath = target;
        const bool started = worker->Resume();
        if (started)
            app.exec();
        window.SetProgressStripVisible(false);
        channel->close();
        return report(done, target, started ? worker->FailureReason() : "No thread could be started", start);
    }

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
    job = std::make_unique<JobControl>(window, channel, programDir);
    DroppedUrl = page;
    channel->sendMessage(WM_LINK_DROPPED);
    if (Busy)
        app.exec();
    const std::string savePath = job->SavePath();
    channel->close();
    return report(done, savePath, job->LastFailure(), start);
}
