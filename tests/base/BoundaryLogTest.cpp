// A boundary logs the failed step and why once, as a warning, and the failure goes no further.
#include "base/BoundaryLog.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vantrel {
namespace {

Q_LOGGING_CATEGORY(lcBoundaryTest, "vantrel.boundarytest", QtWarningMsg)

QStringList g_messages;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_messages << QString::fromLatin1(type == QtWarningMsg ? "warning " : "other ") +
                      QString::fromLatin1(context.category) + u' ' + message;
}

// What `run` logs, with the category's default rules.
template <class Run> QStringList loggedBy(Run&& run) {
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    run();
    qInstallMessageHandler(previous);
    return g_messages;
}

TEST(BoundaryLog, GuardedLogsTheStepAndWhyAndAnswersItsFailureValue) {
    struct Case {
        const char* name;
        void (*fail)();
        const char* logged;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("out of pictures"); },
         "warning vantrel.boundarytest the test's step failed: out of pictures"},
        {"anything else", [] { throw 7; },
         "warning vantrel.boundarytest the test's step failed: an exception of no known type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer = 0;
        EXPECT_EQ(loggedBy([&] {
                      answer = Guarded(
                          lcBoundaryTest(), "the test's step",
                          [&] {
                              c.fail();
                              return 1;
                          },
                          -1);
                  })
                      .join(u'\n')
                      .toStdString(),
                  c.logged);
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(
            loggedBy([&] { Guarded(lcBoundaryTest(), "the test's step", c.fail); }).join(u'\n').toStdString(),
            c.logged);
    }
}

TEST(BoundaryLog, AStepThatRunsThroughLogsNothing) {
    int answer = 0;
    EXPECT_TRUE(loggedBy([&] {
                    answer = Guarded(
                        lcBoundaryTest(), "the test's step", [] { return 1; }, -1);
                }).isEmpty());
    EXPECT_EQ(answer, 1);
}

TEST(BoundaryLog, LogUnexpectedHandsBackTheReason) {
    std::string reason;
    loggedBy([&] {
        try {
            throw std::runtime_error("no thread");
        } catch (...) {
            reason = LogUnexpected(lcBoundaryTest(), "the test's thread");
        }
    });
    EXPECT_EQ(reason, "no thread");
    EXPECT_EQ(UnexpectedReason(), "") << "outside a catch block there is no exception to tell";
}

} // namespace
} // namespace vantrel
