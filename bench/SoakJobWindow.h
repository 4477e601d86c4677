#pragma once

#include "jobs/IJobWindow.h"

#include <QCoreApplication>
#include <string>

namespace vantrel::bench {

// The job window of the soak bench: no widgets, no output; it keeps what the last job said, answers every
// question No, and lets a hook see progress.
class SoakJobWindow : public IJobWindow {
public:
    void ProcessPendingMessages() override { QCoreApplication::processEvents(); }
    void SetGauge(int) override {}
    void SetReconnecting(bool) override {}
    void SetProgressStripVisible(bool) override {}
    void SetSearchEnabled(bool) override {}
    void ShowBusyCursor(bool) override {}
    void ShowMessage(const std::string& text, JobMessage, const std::string&) override { lastMessage = text; }
    bool AskYesNo(const std::string&, const std::string&) override {
        asked = true;
        return false;
    }
    void OpenFolder(const std::string&, const std::string&) override {}

    // Cleared by the bench before each job.
    std::string lastMessage;
    bool asked = false;
};

} // namespace vantrel::bench
