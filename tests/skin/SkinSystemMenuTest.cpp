// The system menu of a shown frame: its items per state, its button, its settings.
#include "ShownForm.h"
#include "skin/SkinForm.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SkinFormMenu, ShowsTheItemsThatApplyToTheState) {
    // Every border icon that adds a menu item, used as the full set in most cases.
    const auto all = SkinForm::SystemMenu | SkinForm::Minimize | SkinForm::Maximize | SkinForm::RollUp;
    struct Case {
        const char* name;
        SkinForm::BorderIcons icons;
        State state;
        std::string items;
    } cases[] = {
        {"normal", all, State::Normal, "Mi&nimize | Ma&ximize | Ro&llUp | - | &Close"},
        {"maximized", all, State::Maximized, "Mi&nimize | &Restore | Ro&llUp | - | &Close"},
        {"rolled up", all, State::RolledUp, "Mi&nimize | Ma&ximize | &Restore | - | &Close"},
        {"maximized and rolled up", all, State::MaximizedRolledUp, "Mi&nimize | &Restore | - | &Close"},
        {"no maximise, no roll-up icons", SkinForm::SystemMenu | SkinForm::Minimize, State::Normal,
         "Mi&nimize | - | &Close"},
    };
    // A fresh ShownForm for each case keeps the state and icons of one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownForm f;
        ASSERT_TRUE(f.exposed);
        f.form.setBorderIcons(c.icons);
        enter(f.form, c.state);
        QMenu* menu = f.openMenu();
        ASSERT_NE(menu, nullptr) << "a right click on the caption opens no menu";
        // Items are joined by " | ", with "-" for the separator; an item that does not apply to
        // the state, such as Maximize while maximized, is left out rather than disabled.
        EXPECT_EQ(visibleItems(*menu), c.items);
        // Hiding the popup keeps an open menu from lingering past this case.
        menu->hide();
    }
}

TEST(SkinFormMenu, CloseShowsAltF4AndButtonTogglesTheMenu) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // The Close item is found by its object name, not by its text.
    auto* close = f.form.systemMenu()->findChild<QAction*>("closeAction");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut().toString(QKeySequence::NativeText), "Alt+F4");

    // One click on the button opens the menu below it, a later one closes the menu and not the window.
    f.click("systemMenuButton");
    QMenu* menu = f.form.systemMenu();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    const QWidget* button = f.part("systemMenuButton");
    // The menu's top-left corner is the button's bottom-left corner in screen coordinates.
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    f.click("systemMenuButton");
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(f.form.isVisible());
    // f.normal is the geometry the form had when shown, so an unchanged geometry means the second
    // click did nothing to the window.
    EXPECT_EQ(f.form.geometry(), f.normal);
}

TEST(SkinFormMenu, WithoutTheDefaultMenuAsksForOne) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // With the default menu turned off, a right click on the caption only emits
    // systemMenuRequested.
    f.form.setUseDefaultSysMenu(false);
    QSignalSpy asked(&f.form, &SkinForm::systemMenuRequested);
    QTest::mouseClick(f.window(), Qt::RightButton, {}, f.captionPoint());
    EXPECT_TRUE(waitFor([&] { return asked.count() == 1; }));
    EXPECT_FALSE(f.form.systemMenu()->isVisible());
    // The signal's first argument is the click point in screen coordinates.
    EXPECT_EQ(asked.value(0).value(0).toPoint(), f.form.mapToGlobal(f.captionPoint()));
}

TEST(SkinFormMenu, TakesTheMenuSettings) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    f.form.setDefMenuItemHeight(26);
    f.form.setMenusAlphaBlend(true);
    f.form.setMenusAlphaBlendValue(204);
    QMenu* menu = f.openMenu();
    ASSERT_NE(menu, nullptr);
    auto* minimize = menu->findChild<QAction*>("minimizeAction");
    EXPECT_EQ(menu->actionGeometry(minimize).height(), 26);
    // The test sets no font, so Arial at 14 pixels comes with the form's menu.
    EXPECT_EQ(menu->font().family(), "Arial");
    EXPECT_EQ(menu->font().pixelSize(), 14);
    // 204 out of 255 is an opacity of 0.8.
    EXPECT_NEAR(menu->windowOpacity(), 0.8, 0.01);
    menu->hide();
}

} // namespace
} // namespace vantrel
