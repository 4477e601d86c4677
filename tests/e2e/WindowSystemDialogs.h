#pragma once

#include "app/ScriptedDialogs.h"

#include <QMessageBox>
#include <string>
#include <vector>

namespace vantrel::test {

// The program's own message boxes, really shown, and answered by a click on the scripted button once the
// window system shows them. Records each box's caption as the window system has it, besides what
// ScriptedDialogs records.
class WindowSystemDialogs : public ScriptedDialogs {
public:
    struct Caption {
        std::string netWmName; // _NET_WM_NAME: what window managers and taskbars show
        std::string wmName;    // WM_NAME: the older property, for the rest
    };

    void showMessage(const QString& text, const QString& details) override;
    bool askYesNo(const QString& text, const QString& caption) override;

    std::vector<Caption> captions;

private:
    // Waits, within bounds, for the modal box the next exec shows, reads its caption and clicks `button`.
    void AnswerWhenShown(QMessageBox::StandardButton button);
};

} // namespace vantrel::test
