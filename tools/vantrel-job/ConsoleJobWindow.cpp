/*
 * Shows a job's progress and messages on a console. m_lastPercent stays -1 until a percentage has
 * been written; after that, the reconnect notice and hiding the strip first end the line that "\r"
 * keeps rewriting.
 */
#include "ConsoleJobWindow.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace vantrel {

ConsoleJobWindow::ConsoleJobWindow() : m_progressToTerminal(::isatty(STDERR_FILENO) == 1) {}

void ConsoleJobWindow::ProcessPendingMessages() {
    QCoreApplication::processEvents();
}

void ConsoleJobWindow::SetGauge(int percent) {
    if (!m_progressToTerminal || percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    // "\r" returns to the line's start and "%3d" pads the number, so 7 then 42 show as "  7%" then
    // " 42%" on one line.
    std::fprintf(stderr, "\r%3d%%", percent);
    std::fflush(stderr);
}

void ConsoleJobWindow::SetReconnecting(bool reconnecting) {
    if (reconnecting)
        std::fprintf(stderr, "%sreconnecting\n", m_progressToTerminal && m_lastPercent >= 0 ? "\n" : "");
}

void ConsoleJobWindow::SetProgressStripVisible(bool visible) {
    if (!visible && m_progressToTerminal && m_lastPercent >= 0)
        std::fputc('\n', stderr);
}

void ConsoleJobWindow::ShowMessage(const std::string& text, JobMessage, const std::string&) {
    std::printf("message: %s\n", text.c_str());
    std::fflush(stdout);
}

bool ConsoleJobWindow::AskYesNo(const std::string& text, const std::string&) {
    std::printf("question: %s\n", text.c_str());
    std::fflush(stdout);
    // Every question is answered No.
    return false;
}

} // namespace vantrel
