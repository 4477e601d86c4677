#pragma once

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "jobs/JobControl.h"
#include "jobs/SiteHosts.h"
#include "support/EventLoopWait.h"
#include "support/FakeJobWindow.h"
#include "support/Files.h"
#include "support/FixtureServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RunningWorkers.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace vantrel::test {

namespace fs = std::filesystem;

inline std::string VideoPage(const std::string& thumbUrl) {
    return "<html><head>\r\n<meta name=\"embed_video_thumb_url\" content=\"" + thumbUrl +
           "\">\r\n</head><body>video</body></html>\r\n";
}

// A window whose message pump can run a step of the test first, as a click already queued would, and whose
// calls can fail as a window out of memory would.
class HookedJobWindow : public FakeJobWindow {
public:
    void ProcessPendingMessages() override {
        Enter("ProcessPendingMessages()");
        if (beforePendingMessages)
            beforePendingMessages();
        FakeJobWindow::ProcessPendingMessages();
    }
    void SetGauge(int percent) override {
        Enter("SetGauge(" + std::to_string(percent) + ")");
        FakeJobWindow::SetGauge(percent);
    }
    void SetProgressStripVisible(bool visible) override {
        Enter(visible ? "SetProgressStripVisible(true)" : "SetProgressStripVisible(false)");
        FakeJobWindow::SetProgressStripVisible(visible);
    }
    void SetSearchEnabled(bool enabled) override {
        Enter(enabled ? "SetSearchEnabled(true)" : "SetSearchEnabled(false)");
        FakeJobWindow::SetSearchEnabled(enabled);
    }
    void ShowBusyCursor(bool busy) override {
        Enter(busy ? "ShowBusyCursor(true)" : "ShowBusyCursor(false)");
        FakeJobWindow::ShowBusyCursor(busy);
    }
    void ShowMessage(const std::string& text, JobMessage kind, const std::string& details) override {
        Enter("ShowMessage()");
        FakeJobWindow::ShowMessage(text, kind, details);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        Enter("AskYesNo()");
        return FakeJobWindow::AskYesNo(text, caption);
    }
    void OpenFolder(const std::string& path, const std::string& file) override {
        Enter("OpenFolder()");
        FakeJobWindow::OpenFolder(path, file);
    }

    std::function<void()> beforePendingMessages;
    // The next call of this form (for example "ShowBusyCursor(true)") throws std::bad_alloc, once.
    std::string failingCall;

private:
    void Enter(const std::string& call) {
        if (call != failingCall)
            return;
        failingCall.clear();
        throw std::bad_alloc();
    }
};

// A job as the window runs it: a fake window, a real channel, the pages and videos served on loopback, the
// working directory and the program folder in a temporary folder. Every worker has ended before a test ends.
class JobHarness : public testing::Test {
public:
    static constexpr int kReadTimeoutMs = 1000;
    // The first wait between the video's tries, short so that a fault met at every try ends soon.
    static constexpr std::chrono::milliseconds kRetryWait{10};

    void SetUp() override {
        ClearProxyEnvironment();
        ASSERT_TRUE(root.isValid());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(root.path());
        programFolder = root.path().toStdString() + "/" + ProgramSubfolder() + "/";
        fs::create_directories(programFolder);
        OpenWindow();
    }

    void TearDown() override {
        if (job && Busy) {
            job->Button1Click();
            WaitUntil([] { return !Busy; });
        }
        CloseWindow();
        // A worker left running would write into the next test's folders and flags.
        EXPECT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 30000))
            << "a worker is still running";
        ResetSharedState();
        ClearProxyEnvironment();
        QDir::setCurrent(previousCwd);
        // Names that are not UTF-8 do not survive QTemporaryDir's own clean-up, which goes through QString.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root.path().toStdString(), ec))
            fs::remove_all(entry.path(), ec);
    }

    // Where the program folder lies below the temporary folder.
    virtual std::string ProgramSubfolder() const { return "program"; }
    // Where the jobs write: beside the program, as a program in a folder its user can write does.
    virtual SaveFolders Folders() const { return SaveFolders::BesideProgram(programFolder); }

    // What the window does when it is created: a fresh channel and job control, the flags cleared.
    void OpenWindow() {
        channel = MessageChannel::create(
            [this](unsigned m, std::uint64_t wParam) {
                if (beforeMessage)
                    beforeMessage(m, wParam);
                job->HandleMessage(m, wParam);
            },
            [this](int p) {
                // As the window does: the value goes to the gauge.
                window.SetGauge(p);
                progress.push_back(p);
                if (onProgress)
                    onProgress(p);
            });
        job = std::make_unique<JobControl>(window, channel, Folders(), limits);
        ResetSharedState();
    }

    // The window made anew with job control's page fetch bound to `ms` in all.
    void ReopenWithPageFetchBound(int ms) {
        CloseWindow();
        limits.pageFetchTimeout = ms;
        OpenWindow();
    }

    // What the window does when it is destroyed: the channel closes first, then job control goes.
    void CloseWindow() {
        if (channel)
            channel->close();
        job.reset();
        channel.reset();
    }

    // The link of a video page for `name` on `server`: its path carries the video site's
    // "host/index/name.html" form, so the name is found in the link while the fetch stays on loopback.
    static std::string PagePath(const std::string& name) {
        return "/" + std::string(kVideoHost) + "/index/" + name + ".html";
    }

    // Serves a page for `name` whose thumbnail lies at `thumbBase` + "/media/" + name + ".jpg", and `video`
    // beside it on the site. Returns the link to drop.
    std::string ServeVideo(const std::string& name, Response video, const std::string& thumbBase = "") {
        const std::string base = thumbBase.empty() ? site.url("") : thumbBase;
        site.route(PagePath(name), Response::text(VideoPage(base + "/media/" + name + ".jpg")));
        site.route("/media/" + name + ".flv", std::move(video));
        return site.url(PagePath(name));
    }

    // Drops `text` as the drop target would and runs the event loop until the job has ended.
    void Drop(const std::string& text, const std::function<void()>& whileRunning = nullptr) {
        DroppedUrl = text;
        channel->sendMessage(WM_LINK_DROPPED);
        if (whileRunning && Busy)
            whileRunning();
        ASSERT_TRUE(WaitUntil([] { return !Busy; }, 30000)) << "the job did not end";
    }

    fs::path VideoFolder() const { return fs::path(programFolder) / "My Videos"; }

    // The names in the video folder, sorted.
    std::vector<std::string> FilesInVideoFolder() const { return FilesIn(VideoFolder()); }

    // Everything but folders below the temporary folder, relative to it, sorted; a symlink by its own name,
    // and a folder behind a symlink is not entered.
    std::vector<std::string> Tree() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root.path().toStdString(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_directory())
                files.push_back(it->path().lexically_relative(root.path().toStdString()).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Tree() path of a file in the video folder.
    std::string InVideoFolder(const std::string& name) const {
        return ProgramSubfolder() + "/My Videos/" + name;
    }

    std::string Finished(const std::string& savePath) const {
        return "question: Congratulation: Download finished. The video is saved as " + savePath +
               ". Do you want to open the folder to view the video?";
    }

    // A job that must work: the video arrives whole and the finished question is asked.
    void ExpectANormalJobWorks(const std::string& name) {
        SCOPED_TRACE("a normal job after: " + name);
        window.shown.clear();
        const auto link = ServeVideo(name, Response::generated(70'000));
        Drop(link);
        const auto saved = VideoFolder() / (name + ".flv");
        EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())}) << job->LastFailure();
        EXPECT_EQ(ReadFile(saved), FixtureServer::patternBytes(70'000));
        EXPECT_FALSE(fs::exists(saved.string() + ".down"));
        EXPECT_FALSE(Busy);
        EXPECT_FALSE(StopRequested);
    }

    QTemporaryDir root;
    QString previousCwd;
    std::string programFolder;
    FixtureServer site;
    HookedJobWindow window;
    std::shared_ptr<MessageChannel> channel;
    // Job control's limits: short waits, so that a test of a server that never answers ends soon.
    JobLimits limits{.pageReadTimeout = kReadTimeoutMs,
                     .workerReadTimeout = kReadTimeoutMs,
                     .pageConnectTimeout = kReadTimeoutMs,
                     .workerRetryWait = kRetryWait,
                     .workerProxyLookUpTimeout = kReadTimeoutMs};
    std::unique_ptr<JobControl> job;
    std::vector<int> progress;
    // Runs on the UI thread before a message is handled, with the message and its wParam.
    std::function<void(unsigned, std::uint64_t)> beforeMessage;
    std::function<void(int)> onProgress; // runs on the UI thread for each progress value
};

inline const std::string kErrorShown = "message: " + JobControl::kDownloadError;

} // namespace vantrel::test
