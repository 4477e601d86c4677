#pragma once

#include "droptarget/DragDropTypes.h"

#include <QClipboard>
#include <QFocusFrame>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QAccessibleInterface;
class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

namespace vantrel {

class IDropTarget;

// The ways in for a link besides a drag, on the drop target's panel: Ctrl+V or Shift+Insert while the panel
// has the focus, "Paste link" in the panel's menu (right click, or Shift+F10, the Menu key, Space or Enter on
// the focused panel; it opens with its first item selected), a middle click with the primary selection,
// and the panel's accessible action "Paste link". Each wraps its text in the drop target's own data object
// and plays the drop target's whole sequence, as a drag does: DragEnter, DragOver, then Drop only when
// DragOver left a copy effect. So the drop target's rules hold unchanged (refused while Busy, the text
// stored, the link message sent). UI thread only.
class LinkHandover : public QObject {
    Q_OBJECT

public:
    // The English source of the menu item's text, which is also the accessible action's name.
    static constexpr const char* kPasteLinkText = QT_TR_NOOP("Paste link");
    inline static const QString kPasteLink = QString::fromLatin1(kPasteLinkText);

    // `target` must outlive this object. The panel takes the keyboard focus from here on.
    LinkHandover(QWidget* panel, IDropTarget* target);
    ~LinkHandover() override;
    LinkHandover(const LinkHandover&) = delete;
    LinkHandover& operator=(const LinkHandover&) = delete;

    // Plays the drop target's sequence with `text` as a dragged text; true when it was dropped.
    bool handOver(const QString& text);
    // The text of the clipboard (or the primary selection) as a drop would take it, trimmed of white space
    // at both ends; nothing when it holds no text (or only files).
    static std::optional<QString> PastedText(QClipboard::Mode mode = QClipboard::Clipboard);
    // Hands over the clipboard's (or the selection's) text; false when there was none or it was refused.
    bool paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // Whether "Paste link" is offered now: no job runs and the clipboard holds text.
    static bool CanPaste();

    // Opens the panel's menu over the panel, its first item selected, as the menu key does.
    void showMenuOnPanel();

    // For QAccessible::installFactory: the panel's interface with the "Paste link" action.
    static QAccessibleInterface* CreateAccessible(const QString& className, QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps of eventFilter, one per kind of event; true where the event is taken.
    void panelFocusChanged(const QFocusEvent& focus);
    bool panelKey(QKeyEvent& key);
    void contextMenu(QContextMenuEvent& request);
    bool middleClick(const QWidget& widget, const QMouseEvent& mouse);
    void showMenu(const QPoint& globalPos);

    QPointer<QWidget> m_panel;
    IDropTarget* m_target;
    QPointer<QMenu> m_menu;
    QPointer<QFocusFrame> m_focusFrame;
};

} // namespace vantrel
