#pragma once

#include "jobs/IJobWindow.h"

#include <QCoreApplication>
#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace vantrel::test {

// A window for job control that records what the job shows and answers questions from a script.
class FakeJobWindow : public IJobWindow {
public:
    void ProcessPendingMessages() override { QCoreApplication::processEvents(); }
    void SetGauge(int percent) override { gauge.push_back(percent); }
    // As the window does, it keeps whether it shows the reconnecting notice: only a change counts.
    void SetReconnecting(bool on) override {
        if (on != reconnecting)
            reconnectingChanges.push_back(on);
        reconnecting = on;
    }
    void SetProgressStripVisible(bool visible) override { stripVisible = visible; }
    void SetSearchEnabled(bool enabled) override { searchEnabled = enabled; }
    // As the window does, it keeps whether the cursor is busy: a call that asks for that changes nothing.
    void ShowBusyCursor(bool busy) override {
        if (busy == busyCursor)
            return;
        busyCursor = busy;
        steps.push_back(busy ? "busy cursor on" : "busy cursor off");
    }
    void ShowMessage(const std::string& text, JobMessage kind, const std::string& details) override {
        shown.push_back("message: " + text);
        steps.push_back(shown.back());
        messageKinds.push_back(kind);
        messageDetails.push_back(details);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        shown.push_back("question: " + caption + ": " + text);
        steps.push_back(shown.back());
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void OpenFolder(const std::string& path, const std::string& file) override {
        opened.push_back(path);
        selected.push_back(file);
    }

    std::vector<int> gauge;
    bool reconnecting = false;
    std::vector<bool> reconnectingChanges;
    bool stripVisible = false;
    // Atomic: a fixture route may look at it while the UI thread waits in a fetch.
    std::atomic<bool> searchEnabled{true};
    // Read by a server's handler while the UI thread waits in a fetch.
    std::atomic<bool> busyCursor{false};
    // The busy cursor's changes, the messages and the questions, in order.
    std::vector<std::string> steps;
    std::vector<std::string> shown;
    std::vector<JobMessage> messageKinds;    // of the messages in `shown`, in order
    std::vector<std::string> messageDetails; // of the messages in `shown`, in order
    std::vector<std::string> opened;
    // The file each opened folder was to show selected.
    std::vector<std::string> selected;
    std::deque<bool> answers; // for the Yes/No questions, in order; No when empty
};

} // namespace vantrel::test
