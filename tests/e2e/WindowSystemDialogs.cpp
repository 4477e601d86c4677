/*
 * Shows each message box for real and answers it with the scripted answer. The ScriptedDialogs
 * base records the call and picks the answer. AnswerWhenShown then starts a polling timer, and
 * only after that does the Dialogs base show the box, since that modal exec returns only once the
 * timer's click answers it. Each box the timer finds adds one Caption to `captions`, read from the
 * X display when the box was exposed.
 */
#include "e2e/WindowSystemDialogs.h"

#include "support/X11Display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace vantrel::test {

namespace {

// 20 ms between polls, for at most 500 polls: about ten seconds before acting on an unexposed box.
constexpr int kPollMs = 20;
constexpr int kMaxPolls = 500;

} // namespace

void WindowSystemDialogs::showMessage(const QString& text, const QString& details) {
    ScriptedDialogs::showMessage(text, details);
    AnswerWhenShown(QMessageBox::Ok);
    Dialogs::showMessage(text, details);
}

bool WindowSystemDialogs::askYesNo(const QString& text, const QString& caption) {
    const bool yes = ScriptedDialogs::askYesNo(text, caption);
    AnswerWhenShown(yes ? QMessageBox::Yes : QMessageBox::No);
    return Dialogs::askYesNo(text, caption);
}

void WindowSystemDialogs::AnswerWhenShown(QMessageBox::StandardButton button) {
    auto* poll = new QTimer;
    poll->setInterval(kPollMs);
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, polls, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const bool shown = box && box->windowHandle() && box->windowHandle()->isExposed();
        // Not yet exposed and polls remain: wait for the next tick. On the last poll it goes on
        // with whatever modal box exists.
        if (!shown && ++*polls < kMaxPolls)
            return;
        poll->stop();
        poll->deleteLater();
        // No modal message box even at the bound: there is nothing to record or answer.
        if (!box)
            return;
        Caption caption;
        X11Display display;
        if (shown && display.connected()) {
            const auto window = static_cast<std::uint32_t>(box->winId());
            caption.netWmName = display.textProperty(window, "_NET_WM_NAME").value_or("<none>");
            caption.wmName = display.textProperty(window, "WM_NAME").value_or("<none>");
        }
        captions.push_back(caption);
        // A box without the scripted button is still ended by done(0), so its exec returns.
        if (QAbstractButton* answer = box->button(button))
            answer->click();
        else
            box->done(0);
    });
    poll->start();
}

} // namespace vantrel::test
