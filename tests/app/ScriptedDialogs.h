#pragma once

#include "app/Dialogs.h"

#include <deque>
#include <string>
#include <vector>

namespace vantrel::test {

// Message boxes answered in advance: records what the window shows and opens, and answers the Yes/No
// questions from a script (No when it runs out).
class ScriptedDialogs : public Dialogs {
public:
    struct Question {
        std::string caption;
        std::string text;
    };

    void showMessage(const QString& text, const QString& details) override {
        messages.push_back(text.toStdString());
        messageDetails.push_back(details.toStdString());
    }
    bool askYesNo(const QString& text, const QString& caption) override {
        questions.push_back({caption.toStdString(), text.toStdString()});
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void openFolder(const QString& folder, const QString& file) override {
        folders.push_back(folder.toStdString());
        selected.push_back(file.toStdString());
    }
    void openFile(const QString& file) override { files.push_back(file.toStdString()); }

    std::vector<std::string> messages;
    std::vector<std::string> messageDetails; // of each message, in order
    std::vector<Question> questions;
    std::vector<std::string> folders;
    std::vector<std::string> selected; // the file each folder was to show selected
    std::vector<std::string> files;    // the files opened
    std::deque<bool> answers;
};

} // namespace vantrel::test
