#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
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

    // The window the boxes belong to (the main window): they are transient for it, so the window manager
    // keeps them above it and hands the focus back to it. Null: the boxes belong to no window.
    void setOwner(QWidget* window) { m_owner = window; }

    // The plain dialog; returns when it is closed. `details`, when not empty, is offered on demand beside
    // the text (Qt's "Show Details..." button).
    virtual void showMessage(const QString& text, const QString& details);
    // The question with Yes and No, which ends only with one of them; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption);
    // Shows the folder in the desktop's file manager with `file` (a file in it) selected, where the file
    // manager offers that; else opens the folder. The outcome is not looked at.
    virtual void openFolder(const QString& folder, const QString& file);
    // Opens the file with the desktop's handler for its type; the outcome is not looked at.
    virtual void openFile(const QString& file);

    // The boxes the real dialogs run, ready for exec(): parentless (so centred on the screen), modal to the
    // whole program, and transient for `owner`'s window when there is one.
    static std::unique_ptr<QMessageBox> createMessageBox(const QString& text, QWidget* owner = nullptr,
                                                         const QString& details = {});
    static std::unique_ptr<QMessageBox> createQuestionBox(const QString& text, const QString& caption,
                                                          QWidget* owner = nullptr);

private:
    QPointer<QWidget> m_owner;
};

} // namespace vantrel
