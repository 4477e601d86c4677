/*
 * Exposes the drop target's panel to assistive technology as a menu button whose extra actions
 * come from LinkHandover. Action names are matched against the untranslated kPasteLink and the
 * base class's showMenuAction(); only the text shown to the user is translated. doAction never
 * runs the handover inside the caller's call. Both actions are queued on the handover's thread,
 * holding a QPointer that skips them if the handover is gone by then.
 */
#include "droptarget/LinkPanelAccessible.h"

#include "droptarget/LinkHandover.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QWidget>

namespace vantrel {

namespace {
constexpr const char* kPasteLinkDescription =
    QT_TRANSLATE_NOOP("LinkHandover", "Downloads the video of the link on the clipboard");
} // namespace

LinkPanelAccessible::LinkPanelAccessible(QWidget* panel, LinkHandover* handover)
    : QAccessibleWidget(panel, QAccessible::ButtonMenu), m_handover(handover) {}

QStringList LinkPanelAccessible::actionNames() const {
    // Paste link first, then the menu action, then whatever the base widget offers.
    return QStringList{LinkHandover::kPasteLink, showMenuAction()} + QAccessibleWidget::actionNames();
}

QString LinkPanelAccessible::localizedActionName(const QString& name) const {
    if (name == LinkHandover::kPasteLink)
        return LinkHandover::tr(LinkHandover::kPasteLinkText);
    return QAccessibleWidget::localizedActionName(name);
}

QString LinkPanelAccessible::localizedActionDescription(const QString& name) const {
    if (name == LinkHandover::kPasteLink)
        return QCoreApplication::translate("LinkHandover", kPasteLinkDescription);
    return QAccessibleWidget::localizedActionDescription(name);
}

QStringList LinkPanelAccessible::keyBindingsForAction(const QString& name) const {
    if (name == LinkHandover::kPasteLink)
        return {QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)};
    if (name == showMenuAction())
        return {QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText),
                QKeySequence(Qt::Key_Menu).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(name);
}

void LinkPanelAccessible::doAction(const QString& name) {
    if (name == showMenuAction()) {
        // Queued like the paste below, so the menu opens from the event loop and not inside the
        // accessibility call.
        if (m_handover)
            QMetaObject::invokeMethod(
                m_handover.data(),
                [handover = m_handover] {
                    if (handover)
                        handover->showMenuOnPanel();
                },
                Qt::QueuedConnection);
        return;
    }
    if (name != LinkHandover::kPasteLink) {
        QAccessibleWidget::doAction(name);
        return;
    }
    if (!m_handover)
        return;
    // Later, from the event loop: the caller (a screen reader's call over the bus) gets its answer at once
    // while the job starts with its message boxes.
    QMetaObject::invokeMethod(
        m_handover.data(),
        [handover = m_handover] {
            if (handover)
                handover->paste();
        },
        Qt::QueuedConnection);
}

} // namespace vantrel
