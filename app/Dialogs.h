#pragma once

#include <QString>
#include <memory>

class QMessageBox;

namespace vantrel {

// The program's message boxes and its way of showing a folder. The window asks for them through this
// class so that tests can answer them in advance with a subclass.
class Dialogs {
public:
    Dialogs() = default;
    virtual ~Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // The plain dialog; returns when it is closed.
    virtual void showMessage(const QString& text);
    // The question with Yes and No, which ends only with one of them; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption);
    // Shows the folder in the desktop's file manager; the outcome is not looked at.
    virtual void openFolder(const QString& path);

    // The boxes the real dialogs run, ready for exec(): parentless (so centred on the screen) and modal to
    // the whole program.
    static std::unique_ptr<QMessageBox> createMessageBox(const QString& text);
    static std::unique_ptr<QMessageBox> createQuestionBox(const QString& text, const QString& caption);
};

} // namespace vantrel
