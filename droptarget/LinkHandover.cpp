#include "droptarget/LinkHandover.h"

#include "base/BoundaryLog.h"
#include "base/SharedState.h"
#include "droptarget/DropTargetLog.h"
#include "droptarget/IDropTarget.h"
#include "droptarget/LinkPanelAccessible.h"
#include "droptarget/MimeDataObject.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace vantrel {

namespace {

// The panel's property that leads the accessibility factory to its handover.
constexpr char kHandoverProperty[] = "vantrelLinkHandover";

PointL CentreOf(const QWidget* panel) {
    const QPoint centre = panel->mapToGlobal(panel->rect().center());
    return {centre.x(), centre.y()};
}

} // namespace

LinkHandover::LinkHandover(QWidget* panel, IDropTarget* target) : m_panel(panel), m_target(target) {
    if (!m_panel)
        return;
    // Tab reaches the panel and a click gives it the focus; the widgets inside it stay out of the chain.
    m_panel->setFocusPolicy(Qt::StrongFocus);
    if (m_panel->parentWidget())
        m_focusFrame = new QFocusFrame(m_panel->parentWidget());
    m_panel->installEventFilter(this);
    for (QWidget* child : m_panel->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_panel->setProperty(kHandoverProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    QAccessible::installFactory(&LinkHandover::CreateAccessible);
    // An interface made before the factory was there lacks the action: drop it, the next query makes ours.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(m_panel);
        existing && !dynamic_cast<LinkPanelAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

LinkHandover::~LinkHandover() {
    if (!m_panel)
        return;
    m_panel->setProperty(kHandoverProperty, QVariant());
    for (QWidget* child : m_panel->findChildren<QWidget*>())
        child->removeEventFilter(this);
    m_panel->removeEventFilter(this);
    delete m_menu;
    delete m_focusFrame;
}

QAccessibleInterface* LinkHandover::CreateAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    auto* handover = qobject_cast<LinkHandover*>(widget->property(kHandoverProperty).value<QObject*>());
    return handover ? new LinkPanelAccessible(widget, handover) : nullptr;
}

std::optional<QString> LinkHandover::PastedText(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return std::nullopt;
    // The same forms as a drop: a link's address before its caption, no text for files.
    const auto text = MimeDataObject::PlainText(clipboard->mimeData(mode));
    if (!text)
        return std::nullopt;
    // A copied link often ends in a line break, which the link's checks refuse.
    const QString trimmed = QString::fromStdString(*text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool LinkHandover::CanPaste() {
    return !Busy.load() && PastedText().has_value();
}

bool LinkHandover::handOver(const QString& text) {
    if (!m_panel || !m_target)
        return false;
    QMimeData mime;
    mime.setText(text);
    MimeDataObject data(&mime);
    const PointL at = CentreOf(m_panel);
    // A paste copies: the clipboard keeps its text.
    DropEffect effect = DROPEFFECT_COPY;
    if (Failed(m_target->DragEnter(&data, 0, at, &effect)))
        return false;
    if ((effect & DROPEFFECT_COPY) == 0) {
        m_target->DragLeave();
        return false;
    }
    effect = DROPEFFECT_COPY;
    if (Failed(m_target->DragOver(0, at, &effect)) || (effect & DROPEFFECT_COPY) == 0) {
        m_target->DragLeave();
        return false;
    }
    effect = DROPEFFECT_COPY;
    // The drop runs a whole job start, message boxes included.
    return Succeeded(m_target->Drop(&data, 0, at, &effect));
}

bool LinkHandover::paste(QClipboard::Mode mode) {
    const auto text = PastedText(mode);
    return text && handOver(*text);
}

void LinkHandover::showMenu(const QPoint& globalPos) {
    if (!m_menu) {
        m_menu = new QMenu(m_panel);
        m_menu->setObjectName(QStringLiteral("linkMenu"));
        QAction* pasteLink = m_menu->addAction(tr(kPasteLinkText));
        pasteLink->setObjectName(QStringLiteral("pasteLink"));
        pasteLink->setShortcut(QKeySequence::Paste);
        pasteLink->setShortcutVisibleInContextMenu(true);
        // The shortcut belongs to the panel's own keys; the action only shows it.
        pasteLink->setShortcutContext(Qt::WidgetShortcut);
        connect(m_menu, &QMenu::aboutToShow, pasteLink, [pasteLink] { pasteLink->setEnabled(CanPaste()); });
        // After the menu has closed and its click is done: the paste may run a whole job start.
        connect(
            pasteLink, &QAction::triggered, this, [this] { paste(); }, Qt::QueuedConnection);
    }
    if (m_menu->isVisible())
        return;
    m_menu->popup(globalPos);
    // Selected at once, so that a screen reader speaks it and Enter takes it, as in every other menu.
    if (QAction* first = m_menu->actions().value(0))
        m_menu->setActiveAction(first);
}

void LinkHandover::showMenuOnPanel() {
    if (m_panel)
        showMenu(m_panel->mapToGlobal(m_panel->rect().center()));
}

bool LinkHandover::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_panel)
        return false;
    // Nothing gets out into the event loop: the link is just not handed over.
    return Guarded(
        lcDropTarget(), "a logo event",
        [&] {
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                if (widget == m_panel)
                    panelFocusChanged(*static_cast<QFocusEvent*>(event));
                return false;
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
                return widget == m_panel && panelKey(*static_cast<QKeyEvent*>(event));
            case QEvent::ContextMenu:
                contextMenu(*static_cast<QContextMenuEvent*>(event));
                return true;
            case QEvent::MouseButtonRelease:
                return middleClick(*widget, *static_cast<QMouseEvent*>(event));
            default:
                return false;
            }
        },
        false);
}

void LinkHandover::panelFocusChanged(const QFocusEvent& focus) {
    // The style's own focus frame round the panel while it has the focus.
    if (m_focusFrame)
        m_focusFrame->setWidget(focus.gotFocus() ? m_panel.data() : nullptr);
    // Back from the menu Qt gives the panel its focus without telling assistive technology.
    if (focus.gotFocus() && focus.reason() == Qt::PopupFocusReason) {
        QAccessibleEvent told(m_panel.data(), QAccessible::Focus);
        QAccessible::updateAccessibility(&told);
    }
}

bool LinkHandover::panelKey(QKeyEvent& key) {
    const bool pressed = key.type() == QEvent::KeyPress;
    // The menu key and Shift+F10, and Space and Enter, which press a button: the logo is a button with a
    // menu.
    const bool plain = key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier;
    const bool menuKey =
        key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier) ||
        (plain && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter));
    if (menuKey) {
        key.accept();
        if (pressed)
            showMenuOnPanel();
        return true;
    }
    if (!key.matches(QKeySequence::Paste))
        return false;
    // Ctrl+V is the panel's while it has the focus, before any shortcut of the window.
    key.accept();
    if (pressed)
        paste();
    return true;
}

void LinkHandover::contextMenu(QContextMenuEvent& request) {
    if (request.reason() == QContextMenuEvent::Keyboard)
        showMenuOnPanel();
    else
        showMenu(request.globalPos());
    request.accept();
}

bool LinkHandover::middleClick(const QWidget& widget, const QMouseEvent& mouse) {
    if (mouse.button() != Qt::MiddleButton || !widget.rect().contains(mouse.position().toPoint()))
        return false;
    // As elsewhere on Linux, a middle click pastes the primary selection.
    paste(QClipboard::Selection);
    return true;
}

} // namespace vantrel
