// What a boundary logs when a handler fails: the step, and the exception's reason where it has one.
#include "skin/SkinLog.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vantrel {
namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    g_messages << QString::fromLatin1(context.category) + u' ' + message;
}

template <class Throw> QStringList loggedFor(Throw&& fail) {
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    try {
        fail();
    } catch (...) {
        LogUnexpected(lcSkin(), "the test's step");
    }
    qInstallMessageHandler(previous);
    return g_messages;
}

TEST(SkinLog, ABoundaryLogsTheStepAndWhy) {
    struct Case {
        const char* name;
        void (*fail)();
        const char* logged;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("out of pictures"); },
         "vantrel.skin the test's step failed: out of pictures"},
        {"anything else", [] { throw 7; },
         "vantrel.skin the test's step failed: an exception of no known type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loggedFor(c.fail).join(u'\n').toStdString(), c.logged);
    }
}

} // namespace
} // namespace vantrel
