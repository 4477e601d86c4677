#pragma once

#include <QColor>
#include <QFont>
#include <QMenu>
#include <optional>

class QAction;

namespace vantrel {

// The skinned frame's system menu: "Mi&nimize", "Ma&ximize", "&Restore", "Ro&llUp", a separator and
// "&Close" (Alt+F4), each shown only where it applies. Its look (font, colour, item height, opacity)
// is its own; the window's controls keep theirs.
//
// A click on the opening button while the menu is open lands on the menu: a single one only closes the
// menu, the second click of a double click asks for the window to close (closeRequested). Qt 6.4 hands
// that second click to the menu as a double click; Qt 6.8 as a plain press, so the menu also counts a
// press that follows the button's own press within the double click interval as the second click.
//
// Object name "systemMenu"; the actions are "minimizeAction", "maximizeAction", "restoreAction",
// "rollUpAction", "closeAction".
class SkinSystemMenu : public QMenu {
    Q_OBJECT
public:
    // Which items the frame's state leaves on the menu.
    struct Items {
        bool minimize = true;
        bool maximize = true;
        bool restore = false;
        bool rollUp = true;
    };

    explicit SkinSystemMenu(QWidget* parent);

    QAction* minimizeAction() const { return m_minimize; }
    QAction* maximizeAction() const { return m_maximize; }
    QAction* restoreAction() const { return m_restore; }
    QAction* rollUpAction() const { return m_rollUp; }
    QAction* closeAction() const { return m_close; }

    void showItems(const Items& items);
    // Item font and colour, item height in pixels (0: the style's), opacity from 0 to 1.
    void setLook(const QFont& font, const QColor& color, int itemHeight, qreal opacity);
    // The button that opens the menu; its clicks while the menu is open are the menu's.
    void setOpener(QWidget* button);

signals:
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ItemStyle;

    bool onOpener(const QMouseEvent& mouse) const;
    bool isSecondClick(const QMouseEvent& mouse) const;

    ItemStyle* m_style = nullptr;
    QWidget* m_opener = nullptr;
    // When the left button was last pressed on the opener (the event's time stamp), while it was.
    std::optional<quint64> m_openerPressTime;
    QAction* m_minimize = nullptr;
    QAction* m_maximize = nullptr;
    QAction* m_restore = nullptr;
    QAction* m_rollUp = nullptr;
    QAction* m_close = nullptr;
};

} // namespace vantrel
