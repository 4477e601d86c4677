// What assistive technology reads from the caption buttons, through Qt's accessibility interface.
#include "skin/SkinForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <gtest/gtest.h>
#include <string>

namespace vantrel {
namespace {

// Holds what assistive technology reads from a button; it stays default, with empty strings and
// NoRole, when the button or its interface is missing, so the expectations fail rather than crash.
struct Spoken {
    std::string name;
    std::string description;
    QAccessible::Role role = QAccessible::NoRole;
};

Spoken spokenFor(const SkinForm& form, const char* objectName) {
    auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(objectName));
    QAccessibleInterface* face = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
    if (!face)
        return {};
    // Name and description are read the way a screen reader would, through the interface Qt
    // provides for the widget.
    return {face->text(QAccessible::Name).toStdString(), face->text(QAccessible::Description).toStdString(),
            face->role()};
}

TEST(SkinFormAccessibility, EveryCaptionButtonHasANameAndADescription) {
    enum class State { Normal, Maximized, RolledUp };
    struct Case {
        const char* button;
        State state;
        const char* name;
        const char* description;
    } cases[] = {
        {"systemMenuButton", State::Normal, "System menu",
         "Opens the window menu; a double click closes the window"},
        {"minimizeButton", State::Normal, "Minimize", "Sends the window to its taskbar button"},
        {"maximizeButton", State::Normal, "Maximize", "Makes the window fill the screen's work area"},
        {"maximizeButton", State::Maximized, "Restore", "Returns the window to its size before maximising"},
        {"rollUpButton", State::Normal, "Roll up", "Leaves only the caption bar of the window"},
        {"rollUpButton", State::RolledUp, "Roll down", "Shows the whole window again"},
        {"closeButton", State::Normal, "Close", "Closes the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.state == State::Normal ? "" : " (state changed)"));
        // Each case gets a fresh, unshown form put straight into its state, so the maximize and
        // roll-up buttons are checked both before and after their names change to Restore and Roll
        // down.
        SkinForm form;
        if (c.state == State::Maximized)
            form.maximizeWindow();
        if (c.state == State::RolledUp)
            form.rollUp();
        const Spoken spoken = spokenFor(form, c.button);
        EXPECT_EQ(spoken.role, QAccessible::Button);
        EXPECT_EQ(spoken.name, c.name);
        EXPECT_EQ(spoken.description, c.description);
    }
}

TEST(SkinFormAccessibility, NamesDoNotDependOnTheHints) {
    // Tool tips stay off as the settings say; the names are there all the same.
    SkinForm form;
    form.setShowObjectHint(false);
    auto* close = form.findChild<QAbstractButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->toolTip().isEmpty());
    // With hints off the tool tip is empty, yet the spoken name is still Close, so the name does
    // not come from the tool tip.
    EXPECT_EQ(spokenFor(form, "closeButton").name, "Close");
}

} // namespace
} // namespace vantrel
