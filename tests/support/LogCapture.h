#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

namespace vantrel::test {

// What Qt logs on this thread while `run` runs, under the categories' own rules.
struct Logged {
    QStringList lines;            // "<category> <message>"
    std::vector<QtMsgType> types; // the type of each line
};

template <class Run> Logged LoggedBy(Run&& run) {
    static Logged* capture = nullptr;
    Logged logged;
    capture = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            capture->lines << QString::fromLatin1(context.category) + u' ' + message;
            capture->types.push_back(type);
        });
    run();
    qInstallMessageHandler(previous);
    capture = nullptr;
    return logged;
}

} // namespace vantrel::test
