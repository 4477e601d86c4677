// A boundary tells a standard exception from the rest, logs the failed step and why once, as a warning, and
// the failure goes no further.
#include "base/BoundaryLog.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vantrel {
namespace {

// The category lets warnings through, so each failure that Guarded logs shows up in the capture
// under the prefix vantrel.boundarytest.
Q_LOGGING_CATEGORY(lcBoundaryTest, "vantrel.boundarytest", QtWarningMsg)

template <class Throw> std::string ReasonOf(Throw&& fail) {
    // Asks UnexpectedReason from inside the catch-all, while the thrown exception is still the one
    // being handled. A callable that returns normally yields "nothing thrown", which no
    // expectation accepts.
    try {
        fail();
    } catch (...) {
        return UnexpectedReason();
    }
    return "nothing thrown";
}

TEST(BoundaryLog, TellsAStandardExceptionFromTheRest) {
    EXPECT_EQ(ReasonOf([] { throw std::runtime_error("no thread"); }), "no thread");
    // An int is not a std::exception, so it gets the generic reason and not a what() text.
    EXPECT_EQ(ReasonOf([] { throw 7; }), "an exception of no known type");
    EXPECT_EQ(UnexpectedReason(), "") << "outside a catch block there is no exception to tell";
}

TEST(BoundaryLog, GuardedLogsOneWarningAndAnswersItsFailureValue) {
    int answer = 0;
    // Both steps run inside one capture, so the expected text is their two lines joined with a
    // newline, in call order.
    const auto logged = test::LoggedBy([&] {
        answer = Guarded(
            lcBoundaryTest(), "the test's step", []() -> int { throw std::runtime_error("no thread"); }, -1);
        // This lambda returns void and gets no failure value, so Guarded is also used here without
        // one.
        Guarded(lcBoundaryTest(), "the test's other step", [] { throw 7; });
    });
    EXPECT_EQ(logged.lines.join(u'\n').toStdString(),
              "vantrel.boundarytest the test's step failed: no thread\n"
              "vantrel.boundarytest the test's other step failed: an exception of no known type");
    EXPECT_EQ(logged.types, (std::vector<QtMsgType>{QtWarningMsg, QtWarningMsg}));
    // -1 is the fourth argument, answered in place of the result of the step that threw.
    EXPECT_EQ(answer, -1);
}

TEST(BoundaryLog, AStepThatRunsThroughLogsNothing) {
    int answer = 0;
    // The step returns 1, so no warning is captured and Guarded answers the step's own value, not
    // -1.
    EXPECT_TRUE(test::LoggedBy([&] {
                    answer = Guarded(
                        lcBoundaryTest(), "the test's step", [] { return 1; }, -1);
                }).lines.isEmpty());
    EXPECT_EQ(answer, 1);
}

TEST(BoundaryLog, LogUnexpectedHandsBackTheReason) {
    std::string reason;
    test::LoggedBy([&] {
        try {
            throw std::runtime_error("no thread");
        } catch (...) {
            // Called inside the catch block so that the exception is still current; the reason
            // comes back to the caller.
            reason = LogUnexpected(lcBoundaryTest(), "the test's thread");
        }
    });
    EXPECT_EQ(reason, "no thread");
}

} // namespace
} // namespace vantrel
