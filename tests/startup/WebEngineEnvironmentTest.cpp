/*
 * Checks how WebEngineEnvironment readies the embedded browser's process environment.
 * ChromiumFlags appends a fixed list of quiet flags after the user's own, trims blanks and skips a
 * flag the user already gave. NeedsSandboxOff answers from a user id, and Prepare is expected to
 * have run in the test main before the application started. The last test calls Prepare under
 * several settings of the accessibility variable and the flags, saving both variables first and
 * restoring them at the end so that later tests see the environment the test main prepared.
 */
#include "startup/WebEngineEnvironment.h"

#include <gtest/gtest.h>
#include <string>

namespace vantrel {
namespace {

TEST(WebEngineEnvironmentTest, OurQuietFlagsFollowTheUsersOnce) {
    // The program's own flags, in the order they are appended.
    const std::string ours = "--disable-background-networking --disable-component-update --disable-sync "
                             "--no-first-run --disable-domain-reliability --no-pings";
    struct Case {
        const char* name;
        QByteArray user;
        std::string flags;
    };
    // In the last case the flag the user already gave stays in the user's place and is not
    // repeated among ours, while the rest keep their order.
    const Case cases[] = {
        {"none set", "", ours},
        {"the user's first", "--enable-logging --v=1", "--enable-logging --v=1 " + ours},
        {"blanks around", "  --enable-logging ", "--enable-logging " + ours},
        {"one of ours already there", "--no-first-run",
         "--no-first-run --disable-background-networking --disable-component-update --disable-sync "
         "--disable-domain-reliability --no-pings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebEngineEnvironment::ChromiumFlags(c.user).toStdString(), c.flags);
    }
}

TEST(WebEngineEnvironmentTest, OnlyRootNeedsTheSandboxOff) {
    // User id 0 is root, the only id here that needs the sandbox off.
    EXPECT_TRUE(WebEngineEnvironment::NeedsSandboxOff(0));
    EXPECT_FALSE(WebEngineEnvironment::NeedsSandboxOff(1000));
}

TEST(WebEngineEnvironmentTest, PreparedEnvironmentKeepsTheBrowserQuiet) {
    // The test main prepared it before the application started.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Two of the quiet flags are enough to show that Prepare ran before the application.
    EXPECT_TRUE(flags.contains("--disable-background-networking"));
    EXPECT_TRUE(flags.contains("--disable-component-update"));
}

TEST(WebEngineEnvironmentTest, ThePageGetsItsAccessibilityTreeUnlessTheUserChoseOtherwise) {
    struct Case {
        const char* name;
        const char* variable; // QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY before, nullptr for none
        const char* flags;
        bool present;
        const char* value;
    };
    // Prepare sets the variable to 1 only when it is unset and the user's flags say nothing about
    // renderer accessibility; a user's value or either flag leaves it as the user had it.
    const Case cases[] = {
        {"nothing set", nullptr, "", true, "1"},
        {"the user's own value", "0", "", true, "0"},
        {"the user forces it", nullptr, "--force-renderer-accessibility", false, ""},
        {"the user turns it off", nullptr, "--disable-renderer-accessibility", false, ""},
    };
    // Both variables are saved before the loop, because Prepare and the cases change them.
    const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool hadVariable = qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
    const QByteArray savedVariable = qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", c.variable);
        else
            qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        // Prepare reads the variable and the flags anew on each call, so every case starts from
        // the values set just above.
        WebEngineEnvironment::Prepare();
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), c.present);
        // qgetenv returns an empty array for an unset variable, which is why "" is the expected
        // value in those cases.
        EXPECT_EQ(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY").toStdString(), c.value);
    }
    // Restoring the flags also undoes whatever Prepare added to them in the loop.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
    if (hadVariable)
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", savedVariable);
    else
        qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
}

} // namespace
} // namespace vantrel
