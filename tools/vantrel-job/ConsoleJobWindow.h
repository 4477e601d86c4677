#pragma once

#include "jobs/IJobWindow.h"

#include <string>

namespace vantrel {

// A window for job control on a terminal: messages and questions become lines on standard output
// (questions answered No), progress goes to standard error when that is a terminal.
class ConsoleJobWindow : public IJobWindow {
public:
    ConsoleJobWindow();

    void ProcessPendingMessages() override;
    void SetGauge(int percent) override;
    void SetReconnecting(bool reconnecting) override;
    void SetProgressStripVisible(bool visible) override;
    void SetSearchEnabled(bool) override {}
    // A terminal has no pointer to show it on.
    void ShowBusyCursor(bool) override {}
    // The details are left out: the report at the end gives the reason.
    void ShowMessage(const std::string& text, JobMessage kind, const std::string& details) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void OpenFolder(const std::string&, const std::string&) override {}

private:
    bool m_progressToTerminal;
    int m_lastPercent = -1;
};

} // namespace vantrel
