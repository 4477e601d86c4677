#pragma once

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "support/EventLoopWait.h"
#include "support/FixtureServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RunningWorkers.h"
#include "worker/TGetPage.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;

// A worker's messages as a test keeps them: its end message in `ended`, the others (reconnecting, resumed)
// in `notices`.
inline MessageChannel::MessageHandler RecordWorkerMessages(unsigned& ended, std::vector<unsigned>& notices) {
    return [&ended, &notices](unsigned m, std::uint64_t) {
        if (m == WM_DOWNLOAD_DONE || m == WM_DOWNLOAD_FAILED)
            ended = m;
        else
            notices.push_back(m);
    };
}

// One worker run to its end message, with the progress the gauge would have shown.
class Worker : public testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        ResetSharedState();
        channel = MessageChannel::create(RecordWorkerMessages(ended, notices),
                                         [this](int p) { gauge.push_back(p); });
    }
    void TearDown() override {
        channel->close();
        ResetSharedState();
        test::ClearProxyEnvironment();
    }

    // `boundMs` bounds the wait for the end message.
    unsigned Run(const std::string& url, const std::string& target, int boundMs = 30000) {
        auto worker = TGetPage::Create(channel);
        last = worker;
        worker->SourceUrl = url;
        worker->TargetPath = target;
        worker->ReadTimeout = 3000;
        worker->RetryWait = std::chrono::milliseconds(10);
        worker->Resume();
        EXPECT_TRUE(test::WaitUntil([this] { return ended != 0; }, boundMs));
        EXPECT_TRUE(test::WaitUntil([] { return test::RunningWorkers() == 0; }));
        return ended;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::FixtureServer server;
    QTemporaryDir dir;
    std::shared_ptr<MessageChannel> channel;
    unsigned ended = 0;
    std::vector<unsigned> notices; // the worker's other messages: reconnecting, resumed
    std::vector<int> gauge;
    std::shared_ptr<TGetPage> last; // the worker of the last Run
};

} // namespace vantrel
