/*
 * Builds the skinned frame's system menu and routes clicks on its opening button. The event filter
 * on the opener records the time stamp of each left press there. event compares that time with a
 * press landing on the open menu over the button. A lone click only hides the menu; a second click
 * within the double click interval also queues closeRequested. ItemStyle sets the items' height
 * from setLook.
 */
#include "skin/SkinSystemMenu.h"

#include "skin/SkinLog.h"

#include <QAction>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleHints>
#include <QStyleOptionMenuItem>

namespace vantrel {

// Gives the items the chosen height; everything else is the application's style.
class SkinSystemMenu::ItemStyle : public QProxyStyle {
public:
    // Zero or less keeps the style's own height. Separators always keep theirs.
    int itemHeight = 20;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator &&
            itemHeight > 0)
            result.setHeight(itemHeight);
        return result;
    }
};

SkinSystemMenu::SkinSystemMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("systemMenu"));
    // setStyle does not take ownership of the style, so parenting it to the menu deletes it along
    // with the menu.
    m_style = new ItemStyle;
    m_style->setParent(this);
    setStyle(m_style);
    auto add = [this](const QString& text, const char* name) {
        QAction* action = addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_minimize = add(tr("Mi&nimize"), "minimizeAction");
    m_maximize = add(tr("Ma&ximize"), "maximizeAction");
    m_restore = add(tr("&Restore"), "restoreAction");
    m_rollUp = add(tr("Ro&llUp"), "rollUpAction");
    addSeparator();
    m_close = add(tr("&Close"), "closeAction");
    m_close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // A click that closed the menu over its button is not replayed on the button, but later ones are.
    connect(this, &QMenu::aboutToShow, this, [this] { setAttribute(Qt::WA_NoMouseReplay, false); });
}

void SkinSystemMenu::showItems(const Items& items) {
    m_minimize->setVisible(items.minimize);
    m_maximize->setVisible(items.maximize);
    m_restore->setVisible(items.restore);
    m_rollUp->setVisible(items.rollUp);
}

void SkinSystemMenu::setLook(const QFont& font, const QColor& color, int itemHeight, qreal opacity) {
    setFont(font);
    QPalette colors = palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        colors.setColor(role, color);
    setPalette(colors);
    m_style->itemHeight = itemHeight;
    setWindowOpacity(opacity);
}

bool SkinSystemMenu::onOpener(const QMouseEvent& mouse) const {
    // A point inside the menu's own rectangle never counts as the opener's. The opener is compared
    // in global coordinates, because the event's local position is relative to the menu.
    if (!m_opener || !m_opener->isVisible() || rect().contains(mouse.position().toPoint()))
        return false;
    const QRect openerArea(m_opener->mapToGlobal(QPoint(0, 0)), m_opener->size());
    return openerArea.contains(mouse.globalPosition().toPoint());
}

void SkinSystemMenu::setOpener(QWidget* button) {
    if (m_opener)
        m_opener->removeEventFilter(this);
    m_opener = button;
    // Clears the old press time, so a press on a previous button cannot make a second click on the
    // new one.
    m_openerPressTime.reset();
    if (m_opener)
        m_opener->installEventFilter(this);
}

bool SkinSystemMenu::isSecondClick(const QMouseEvent& mouse) const {
    if (mouse.type() == QEvent::MouseButtonDblClick)
        return true;
    // With a 400 ms interval, a press on the button at 1000 followed by a menu press at 1300
    // counts as a second click.
    return mouse.button() == Qt::LeftButton && m_openerPressTime &&
           mouse.timestamp() - *m_openerPressTime <=
               quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool SkinSystemMenu::eventFilter(QObject* watched, QEvent* event) {
    // Only notes the time and passes the event on, so the button still gets its press.
    if (watched == m_opener && event->type() == QEvent::MouseButtonPress) {
        const auto& mouse = *static_cast<QMouseEvent*>(event);
        if (mouse.button() == Qt::LeftButton)
            m_openerPressTime = mouse.timestamp();
    }
    return QMenu::eventFilter(watched, event);
}

bool SkinSystemMenu::event(QEvent* event) {
    return guarded("a system menu event", [&] {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if ((press || doubleClick) && onOpener(*mouse)) {
            const bool secondClick = isSecondClick(*mouse);
            // Clears the press time, so a third click is not taken as another second click.
            m_openerPressTime.reset();
            setAttribute(Qt::WA_NoMouseReplay);
            hide();
            if (secondClick)
                QMetaObject::invokeMethod(this, &SkinSystemMenu::closeRequested, Qt::QueuedConnection);
            // The click is consumed and never reaches QMenu's own handling.
            return true;
        }
        return QMenu::event(event);
    });
}

} // namespace vantrel
