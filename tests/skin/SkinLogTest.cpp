// What a boundary of the frame logs when a handler fails: the step, and the exception's reason where it has
// one; a step that answers whether it took an event answers that it did.
#include "skin/SkinLog.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vantrel {
namespace {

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
        bool taken = false;
        const auto logged = test::LoggedBy([&] {
            taken = guarded("the test's step", [&] {
                c.fail();
                return false;
            });
        });
        EXPECT_EQ(logged.lines.join(u'\n').toStdString(), c.logged);
        EXPECT_TRUE(taken) << "the event is not handed on after a failure";
    }
}

} // namespace
} // namespace vantrel
