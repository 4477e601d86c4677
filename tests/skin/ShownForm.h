/*
 * Builds a real, shown SkinForm at a fixed client size and origin, and drives it with synthetic
 * input sent to its QWindow, the way a user reaches it. The constructor waits for the window to be
 * exposed and records the geometry as shown, which the tests treat as the normal bounds. Caption
 * parts and menu actions are found by object name, so the tests rely on those names. enter() moves
 * a form into one of the frame states, and visibleItems() flattens a menu for comparison.
 */
#pragma once

#include "skin/SkinForm.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

namespace vantrel {

const QSize kClient(826, 592);
const QPoint kOrigin(100, 80);
constexpr int kCaptionHeight = 55;
// Upper bound for every wait here; a wait that runs out returns false rather than failing by
// itself.
constexpr int kWaitMs = 5000;

inline bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kWaitMs);
}

// A shown window with the built-in skin and our client size, in the normal state.
class ShownForm {
public:
    ShownForm() {
        form.setWindowTitle(QStringLiteral("Vantrel 1.2"));
        form.setClientSize(kClient);
        form.move(kOrigin);
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form, kWaitMs);
        // Captured after show, so it holds where the window system actually put the frame; the
        // tests' Normal bounds are this rectangle.
        normal = form.geometry();
    }

    QWindow* window() const { return form.windowHandle(); }
    QWidget* part(const char* name) const { return form.findChild<QWidget*>(QString::fromLatin1(name)); }
    QPoint centreOf(const char* name) const {
        const QWidget* w = part(name);
        // Maps the part's centre into form coordinates, which for this top-level form are the
        // QWindow coordinates the QTest calls take; the name must belong to an existing child.
        return w->mapTo(&form, w->rect().center());
    }
    // A point of the caption band away from the buttons and the resize borders.
    QPoint captionPoint() const { return form.captionTextRect().center(); }
    QRect area() const { return form.screen()->availableGeometry(); }

    void click(const char* name) { QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(name)); }
    void doubleClick(QPoint pos) { QTest::mouseDClick(window(), Qt::LeftButton, {}, pos); }

    // Opens the system menu as a user does, with a right click on the caption.
    QMenu* openMenu() {
        QTest::mouseClick(window(), Qt::RightButton, {}, captionPoint());
        QMenu* menu = form.systemMenu();
        // Waits until the menu is shown and has its own native window, since clickMenuItem sends
        // its click to that window; returns null on timeout.
        return waitFor([&] { return menu->isVisible() && menu->windowHandle(); }) ? menu : nullptr;
    }

    bool clickMenuItem(const char* actionName) {
        QMenu* menu = openMenu();
        if (!menu)
            return false;
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        // A missing or hidden action counts as failure, so a test asserting on the result also
        // checks that the item is offered in the current state.
        if (!action || !action->isVisible())
            return false;
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return waitFor([&] { return !menu->isVisible(); });
    }

    bool activate(QWidget& w) {
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w, kWaitMs);
    }

    SkinForm form;
    bool exposed = false;
    QRect normal;
};

// The frame's own state, as the tests name it.
enum class State { Normal, Maximized, RolledUp, MaximizedRolledUp };

inline void enter(SkinForm& form, State state) {
    // Maximises before rolling up, so MaximizedRolledUp is a maximised frame rolled to its
    // caption; Normal changes nothing.
    if (state == State::Maximized || state == State::MaximizedRolledUp)
        form.maximizeWindow();
    if (state == State::RolledUp || state == State::MaximizedRolledUp)
        form.rollUp();
}

inline std::string visibleItems(const QMenu& menu) {
    std::string items;
    for (const QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (!items.empty())
            items += " | ";
        // For example, a visible Restore, a separator and Close give "Restore | - | Close"; hidden
        // actions add neither text nor a divider.
        items += a->isSeparator() ? "-" : a->text().toStdString();
    }
    return items;
}

} // namespace vantrel
