/*
 * A frameless top-level window that paints its own frame and caption from a shared
 * SkinDescription, or a plain palette frame when the skin is not loaded, and keeps a client widget
 * inside the skin's insets. Caption buttons and system-menu actions call the same state methods,
 * which change m_maximized and m_rolledUp, resize the window and end in frameStateChange to
 * refresh buttons, menu entries and painting. A left press in the frame becomes a pending move or
 * resize, which past the drag distance goes to the window system or is done by hand. Signal
 * handlers run through guarded and event catches everything, so a throwing action leaves the
 * window as it was.
 */
#include "app/SkinForm.h"

#include "app/SkinCaptionButton.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QWindow>
#include <algorithm>

// Resources of a static library are registered by hand; the macro must not sit in a namespace.
static void registerSkinResource() {
    // The lambda runs only on the first call in the process, so the resource is registered once
    // however many frames are built.
    static const bool registered = [] {
        Q_INIT_RESOURCE(skin);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace vantrel {
namespace {

using Button = SkinDescription::Button;
using Glyph = SkinDescription::Glyph;

// Path inside the resource registered by registerSkinResource; builtInSkin loads the skin from it.
const char* const kBuiltInSkin = ":/skin/skin.ini";
const QString kEllipsis = QStringLiteral("...");

// Runs a frame action from a signal; a failure leaves the window as it was.
template <class Action> void guarded(Action&& action) noexcept {
    try {
        action();
    } catch (...) {
    }
}

// The default caption and menu fonts are sized in pixels rather than points.
QFont arialPixels(int pixels, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// Gives the system menu's items the chosen height; everything else is the application's style.
class SkinForm::MenuItemStyle : public QProxyStyle {
public:
    // Set by showSystemMenu from m_defMenuItemHeight before each popup; zero or less keeps the
    // style's own height.
    int itemHeight = 20;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Separators keep their own height; only real items are forced, so with itemHeight 20 each
        // action row is 20 pixels tall.
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator &&
            itemHeight > 0)
            result.setHeight(itemHeight);
        return result;
    }
};

// A skin that fails to load gives a default-constructed SkinDescription instead of no value, so
// the frame always has a description to share.
SkinDescription SkinForm::builtInSkin(QString* error) {
    registerSkinResource();
    return SkinDescription::load(QString::fromLatin1(kBuiltInSkin), error).value_or(SkinDescription{});
}

SkinForm::SkinForm(QWidget* parent) : SkinForm(builtInSkin(), parent) {}

// The skin is held as a shared const object that each caption button also receives. The default
// caption fonts and colours, taken from the palette here, are used only while the skin is not
// loaded.
SkinForm::SkinForm(SkinDescription skin, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_skin(std::make_shared<const SkinDescription>(std::move(skin))),
      m_defCaptionFont(arialPixels(14, true)),
      m_defCaptionColor(palette().color(QPalette::Active, QPalette::ButtonText)),
      m_defInactiveCaptionFont(arialPixels(14, true)),
      m_defInactiveCaptionColor(palette().color(QPalette::Active, QPalette::Dark)),
      m_defMenuItemFont(arialPixels(14, false)),
      m_defMenuItemColor(palette().color(QPalette::Active, QPalette::WindowText)) {
    // Mouse tracking shows the resize cursors over the borders.
    setMouseTracking(true);
    // Placed by layoutFrame at clientRect and hidden while the window is rolled up.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    // The client area must not inherit the border's resize cursor.
    m_client->setCursor(Qt::ArrowCursor);
    // Buttons and menu must exist first: setClientSize, updateButtons and updateMenuItems reach
    // them through m_buttons and the action pointers.
    buildButtons();
    buildMenu();
    updateSizeLimits();
    // The start size is for the client area, and the insets are added: with insets 4, 24, 4, 4 the
    // window becomes 328 x 228.
    setClientSize(QSize(320, 200));
    frameStateChange();
}

SkinForm::~SkinForm() = default;

void SkinForm::buildButtons() {
    struct Setup {
        Button button;
        Glyph glyph;
        const char* name;
    };
    // Each entry's Button value is its index in m_buttons, the same index layoutFrame and
    // captionTextRect loop over up to kButtonCount.
    const Setup setups[] = {
        {Button::SystemMenu, Glyph::SystemMenu, "systemMenuButton"},
        {Button::Minimize, Glyph::Minimize, "minimizeButton"},
        {Button::Maximize, Glyph::Maximize, "maximizeButton"},
        {Button::RollUp, Glyph::RollUp, "rollUpButton"},
        {Button::Close, Glyph::Close, "closeButton"},
    };
    for (const Setup& setup : setups) {
        auto* b = new SkinCaptionButton(m_skin, setup.glyph, this);
        b->setObjectName(QString::fromLatin1(setup.name));
        b->setCursor(Qt::ArrowCursor);
        m_buttons[int(setup.button)] = b;
    }
    // The caption's maximize and roll-up buttons toggle, whereas the menu offers maximize and
    // restore as separate entries.
    connect(button(Button::Minimize), &QAbstractButton::clicked, this,
            [this] { guarded([&] { minimizeWindow(); }); });
    connect(button(Button::Maximize), &QAbstractButton::clicked, this,
            [this] { guarded([&] { toggleMaximized(); }); });
    connect(button(Button::RollUp), &QAbstractButton::clicked, this,
            [this] { guarded([&] { toggleRolledUp(); }); });
    connect(button(Button::Close), &QAbstractButton::clicked, this, [this] { guarded([&] { close(); }); });
    SkinCaptionButton* menuButton = button(Button::SystemMenu);
    // The menu opens at the button's bottom-left corner, mapped to global coordinates.
    connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton] {
        guarded([&] { showSystemMenu(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
    });
    // A double click on the system-menu button hides the menu its first click may have opened,
    // then closes the window.
    connect(menuButton, &SkinCaptionButton::doubleClicked, this, [this] {
        guarded([&] {
            m_menu->hide();
            close();
        });
    });
}

void SkinForm::buildMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("systemMenu"));
    // Parenting the style to the menu deletes it together with the menu.
    m_menuStyle = new MenuItemStyle;
    m_menuStyle->setParent(m_menu);
    m_menu->setStyle(m_menuStyle);
    // The member-pointer type is a template parameter, so QWidget::close, which returns bool, fits
    // beside the void frame methods; the object name lets the action be found with findChild.
    auto add = [this](const QString& text, const char* name, auto slot) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, slot] { guarded([&] { (this->*slot)(); }); });
        return action;
    };
    m_minimizeAction = add(QStringLiteral("Mi&nimize"), "minimizeAction", &SkinForm::minimizeWindow);
    m_maximizeAction = add(QStringLiteral("Ma&ximize"), "maximizeAction", &SkinForm::maximizeWindow);
    m_restoreAction = add(QStringLiteral("&Restore"), "restoreAction", &SkinForm::restoreWindow);
    m_rollUpAction = add(QStringLiteral("Ro&llUp"), "rollUpAction", &SkinForm::rollUp);
    m_menu->addSeparator();
    m_closeAction = add(QStringLiteral("&Close"), "closeAction", &QWidget::close);
    m_closeAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // On the window too, so that Alt+F4 works while the menu is closed.
    addAction(m_closeAction);
    // Lets the frame see clicks that land on the open menu; see eventFilter.
    m_menu->installEventFilter(this);
    // Before each showing, the entries are brought up to date and mouse replay is allowed again,
    // undoing what eventFilter set when it closed the menu from the button.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        guarded([&] {
            updateMenuItems();
            m_menu->setAttribute(Qt::WA_NoMouseReplay, false);
        });
    });
}

// While rolled up, the rectangle keeps the unrolled height, so the hidden client area keeps its
// size: a 328 x 228 window with insets 4, 24, 4, 4 gives (4, 24, 320, 200).
QRect SkinForm::clientRect() const {
    const QMargins& insets = m_skin->clientInsets;
    const int fullHeight = m_rolledUp ? m_unrolledHeight : height();
    return QRect(insets.left(), insets.top(), width() - insets.left() - insets.right(),
                 fullHeight - insets.top() - insets.bottom());
}

void SkinForm::setClientSize(QSize size) {
    const QMargins& insets = m_skin->clientInsets;
    const QSize full = size.grownBy(insets);
    // A maximised window stays maximised here; only the restore bounds take the new size.
    if (m_maximized) {
        // Maximised stays maximised; the size applies on restore.
        m_restoreBounds.setSize(full);
        return;
    }
    // Rolled up, only the width changes now; the new height is kept for unrolling.
    if (m_rolledUp) {
        m_unrolledHeight = full.height();
        resize(full.width(), height());
    } else {
        resize(full);
    }
    // A hidden window gets its resize event only when shown; the client area is needed sooner.
    layoutFrame();
}

// Centres the frame in its current screen's available area; without a screen the area is invalid
// and the window stays where it is.
void SkinForm::centerOnScreen() {
    const QRect area = availableArea();
    if (area.isValid())
        move(area.center() - rect().center());
}

QRect SkinForm::availableArea() const {
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect();
}

// Spans the full width and is as tall as the top inset, which is where presses move the window and
// double clicks act.
QRect SkinForm::captionRect() const {
    return QRect(0, 0, width(), m_skin->clientInsets.top());
}

// Text starts at the skin's caption left, or at the system-menu slot when that button is hidden,
// and ends captionGap before the leftmost visible button at or right of that start.
QRect SkinForm::captionTextRect() const {
    const SkinDescription& skin = *m_skin;
    int left = skin.captionLeft;
    if (button(Button::SystemMenu)->isHidden())
        left = skin.buttonRect(Button::SystemMenu, width()).left();
    // Without such a button, the right margin mirrors the left one.
    int right = width() - skin.captionLeft;
    for (int i = 0; i < SkinDescription::kButtonCount; ++i) {
        const QRect r = skin.buttonRect(Button(i), width());
        if (!m_buttons[i]->isHidden() && r.left() >= left)
            right = std::min(right, r.left() - skin.captionGap);
    }
    // captionBottom is inclusive, hence the +1: top 4 and bottom 19 give a height of 16. The width
    // never goes below zero.
    return QRect(left, skin.captionTop, std::max(0, right - left), skin.captionBottom - skin.captionTop + 1);
}

// A loaded skin's font applies whether or not the window is active; the defaults differ between
// active and inactive.
QFont SkinForm::captionFont() const {
    if (m_skin->loaded)
        return m_skin->captionFont;
    return isActiveWindow() ? m_defCaptionFont : m_defInactiveCaptionFont;
}

QColor SkinForm::captionColor() const {
    const bool active = isActiveWindow();
    if (m_skin->loaded)
        return active ? m_skin->activeCaptionColor : m_skin->inactiveCaptionColor;
    return active ? m_defCaptionColor : m_defInactiveCaptionColor;
}

// Elided with the same font and text width that paintEvent uses.
QString SkinForm::captionText() const {
    return elideCaption(windowTitle(), QFontMetrics(captionFont()), captionTextRect().width());
}

// Drops code units from the end until the shortened text plus "..." fits. With 7 pixels a
// character and width 42, "Downloads" (63) becomes "Dow..." (42). If "..." alone does not fit, the
// result is empty.
QString SkinForm::elideCaption(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    for (qsizetype n = text.size() - 1; n >= 0; --n) {
        // Never split a character made of two code units.
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            continue;
        const QString candidate = text.left(n) + kEllipsis;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return QString();
}

// Each axis snaps at most one edge, the near one first: with area left 0 and distance 10, a left
// of 7 moves to 0, else the right edge snaps when within 10 of the area's right. The size never
// changes.
QRect SkinForm::snapToArea(const QRect& geometry, const QRect& area, int distance) {
    QRect result = geometry;
    if (std::abs(geometry.left() - area.left()) <= distance)
        result.moveLeft(area.left());
    else if (std::abs(geometry.right() - area.right()) <= distance)
        result.moveRight(area.right());
    if (std::abs(geometry.top() - area.top()) <= distance)
        result.moveTop(area.top());
    else if (std::abs(geometry.bottom() - area.bottom()) <= distance)
        result.moveBottom(area.bottom());
    return result;
}

// Works on exclusive right and bottom ends, so a dragged edge stops at the opposite one minus the
// minimum: x 100, width 300, minimum 200, left edge +150 gives left 200, width 200.
QRect SkinForm::resizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum) {
    int left = start.left(), top = start.top();
    int right = start.left() + start.width(), bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minimum.width());
    if (edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minimum.width());
    if (edges & Qt::TopEdge)
        top = std::min(top + delta.y(), bottom - minimum.height());
    if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    return QRect(left, top, right - left, bottom - top);
}

// The icons decide which buttons and menu entries show, and the visible buttons decide the
// caption's text room, so all three are refreshed.
void SkinForm::setBorderIcons(BorderIcons icons) {
    m_borderIcons = icons;
    updateButtons();
    updateMenuItems();
    update();
}

void SkinForm::setDefCaptionFont(const QFont& font) {
    m_defCaptionFont = font;
    update();
}

void SkinForm::setDefCaptionColor(const QColor& color) {
    m_defCaptionColor = color;
    update();
}

void SkinForm::setDefInactiveCaptionFont(const QFont& font) {
    m_defInactiveCaptionFont = font;
    update();
}

void SkinForm::setDefInactiveCaptionColor(const QColor& color) {
    m_defInactiveCaptionColor = color;
    update();
}

// The effective minimum is the larger of this and the skin's minimum size.
void SkinForm::setMinWidth(int width) {
    m_minWidth = width;
    updateSizeLimits();
}

void SkinForm::setMinHeight(int height) {
    m_minHeight = height;
    updateSizeLimits();
}

void SkinForm::setShowObjectHint(bool show) {
    m_showObjectHint = show;
    updateButtons();
}

void SkinForm::minimizeWindow() {
    showMinimized();
}

// From rolled up the height is restored first. The bounds are saved only when not already
// maximised, so a maximised window that was rolled up keeps its earlier restore bounds.
void SkinForm::maximizeWindow() {
    if (m_maximized && !m_rolledUp)
        return;
    unrollInPlace();
    if (!m_maximized) {
        m_restoreBounds = geometry();
        m_maximized = true;
        setGeometry(availableArea());
    }
    frameStateChange();
}

// From maximised and rolled up, the first restore only unrolls; a second one leaves the maximised
// state.
void SkinForm::restoreWindow() {
    if (m_rolledUp) {
        unroll();
        return;
    }
    if (!m_maximized)
        return;
    m_maximized = false;
    setGeometry(m_restoreBounds);
    frameStateChange();
}

// Unlike restoreWindow, leaving the maximised state here also unrolls in the same step.
void SkinForm::toggleMaximized() {
    if (!m_maximized) {
        maximizeWindow();
        return;
    }
    unrollInPlace();
    m_maximized = false;
    setGeometry(m_restoreBounds);
    frameStateChange();
}

// The limits are lowered before the resize, otherwise the old minimum height would hold the window
// above the caption height.
void SkinForm::rollUp() {
    if (m_rolledUp)
        return;
    m_unrolledHeight = height();
    m_rolledUp = true;
    m_client->hide();
    updateSizeLimits();
    resize(width(), m_skin->clientInsets.top());
    frameStateChange();
}

void SkinForm::unroll() {
    if (!m_rolledUp)
        return;
    unrollInPlace();
    frameStateChange();
}

void SkinForm::toggleRolledUp() {
    if (m_rolledUp)
        unroll();
    else
        rollUp();
}

// Back to the remembered height, without announcing it: the callers announce the whole change.
void SkinForm::unrollInPlace() {
    if (!m_rolledUp)
        return;
    m_rolledUp = false;
    updateSizeLimits();
    // The limits were raised just before, otherwise the caption-height maximum would hold this
    // resize.
    resize(width(), m_unrolledHeight);
    m_client->show();
}

// Unrolling comes first, then restoring from maximised; maximising happens only when the maximize
// icon is enabled.
void SkinForm::captionDoubleClicked() {
    if (m_rolledUp)
        unroll();
    else if (m_maximized)
        restoreWindow();
    else if (m_borderIcons & Maximize)
        maximizeWindow();
}

// With m_useDefaultSysMenu off, the frame shows nothing itself and leaves the menu to whoever
// handles systemMenuRequested.
void SkinForm::showSystemMenu(QPoint globalPos) {
    if (!m_useDefaultSysMenu) {
        emit systemMenuRequested(globalPos);
        return;
    }
    // Only the skin's own menu gets the menu look; the window's controls keep theirs.
    m_menu->setFont(m_defMenuItemFont);
    QPalette colors = m_menu->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        colors.setColor(role, m_defMenuItemColor);
    m_menu->setPalette(colors);
    m_menuStyle->itemHeight = m_defMenuItemHeight;
    // The alpha is clamped to 0..255 and scaled: 191 gives about 0.75, and 300 is held at 255,
    // fully opaque.
    m_menu->setWindowOpacity(m_menusAlphaBlend ? std::clamp(m_menusAlphaBlendValue, 0, 255) / 255.0 : 1.0);
    updateMenuItems();
    m_menu->popup(globalPos);
}

// Each state change ends here, so buttons, menu entries, painting and frameStateChanged listeners
// stay in step.
void SkinForm::frameStateChange() {
    updateButtons();
    updateMenuItems();
    update();
    emit frameStateChanged();
}

// Rolled up, the minimum and maximum heights both equal the caption height.
void SkinForm::updateSizeLimits() {
    const int captionHeight = m_skin->clientInsets.top();
    QSize minimum(std::max(m_skin->minimumSize.width(), m_minWidth),
                  std::max(m_skin->minimumSize.height(), m_minHeight));
    if (m_rolledUp)
        minimum.setHeight(captionHeight);
    setMinimumSize(minimum);
    // Rolled up, the window is the caption band and nothing else, also to a window manager.
    setMaximumHeight(m_rolledUp ? captionHeight : QWIDGETSIZE_MAX);
}

// Visibility follows the border icons; Close is never hidden here. Glyphs and tooltips follow the
// maximised and rolled-up state, and tooltips are empty while m_showObjectHint is off.
void SkinForm::updateButtons() {
    button(Button::SystemMenu)->setVisible(m_borderIcons & SystemMenu);
    button(Button::Minimize)->setVisible(m_borderIcons & Minimize);
    button(Button::Maximize)->setVisible(m_borderIcons & Maximize);
    button(Button::RollUp)->setVisible(m_borderIcons & RollUp);
    button(Button::Maximize)->setGlyph(m_maximized ? Glyph::Restore : Glyph::Maximize);
    button(Button::RollUp)->setGlyph(m_rolledUp ? Glyph::RollDown : Glyph::RollUp);
    auto hint = [this](const char* text) { return m_showObjectHint ? tr(text) : QString(); };
    button(Button::SystemMenu)->setToolTip(hint("System menu"));
    button(Button::Minimize)->setToolTip(hint("Minimize"));
    button(Button::Maximize)->setToolTip(hint(m_maximized ? "Restore" : "Maximize"));
    button(Button::RollUp)->setToolTip(hint(m_rolledUp ? "Roll down" : "Roll up"));
    button(Button::Close)->setToolTip(hint("Close"));
}

// Restore is offered whenever the window is rolled up or maximised, regardless of the icons; Close
// is left as it is.
void SkinForm::updateMenuItems() {
    m_minimizeAction->setVisible(m_borderIcons & Minimize);
    m_maximizeAction->setVisible((m_borderIcons & Maximize) && !m_maximized);
    m_restoreAction->setVisible(m_rolledUp || m_maximized);
    m_rollUpAction->setVisible((m_borderIcons & RollUp) && !m_rolledUp);
}

// Buttons go where the skin puts them for the current width; a loaded skin also clips the window
// to its mask, otherwise the whole rectangle shows.
void SkinForm::layoutFrame() {
    m_client->setGeometry(clientRect());
    for (int i = 0; i < SkinDescription::kButtonCount; ++i)
        m_buttons[i]->setGeometry(m_skin->buttonRect(Button(i), width()));
    if (m_skin->loaded)
        setMask(m_skin->maskRegion(size()));
    else
        clearMask();
}

// No edges while maximised or rolled up, so neither the cursor nor a press offers resizing then;
// near a corner two edges combine.
Qt::Edges SkinForm::resizeEdgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (m_maximized || m_rolledUp)
        return edges;
    const QMargins& insets = m_skin->clientInsets;
    if (pos.x() < insets.left())
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - insets.right())
        edges |= Qt::RightEdge;
    // The top border is as thin as the side ones, not the whole caption band.
    if (pos.y() < insets.left())
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - insets.bottom())
        edges |= Qt::BottomEdge;
    return edges;
}

// An exception escaping a handler is swallowed and the event counts as handled.
bool SkinForm::event(QEvent* event) {
    try {
        return QWidget::event(event);
    } catch (...) {
        // A failed frame action leaves the window as it was.
        return true;
    }
}

bool SkinForm::eventFilter(QObject* watched, QEvent* event) {
    try {
        // A click on the system-menu button while its menu is open lands on the menu: the second
        // click of a double click closes the window, a single one closes the menu.
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
        if (watched == m_menu && (press || doubleClick)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const SkinCaptionButton* menuButton = button(Button::SystemMenu);
            // The button area is compared with the click's global point, and the menu's own rect
            // with the menu-local point, so only clicks outside the menu but on the button count.
            const QRect buttonArea(menuButton->mapToGlobal(QPoint(0, 0)), menuButton->size());
            if (menuButton->isVisible() && !m_menu->rect().contains(mouse->position().toPoint()) &&
                buttonArea.contains(mouse->globalPosition().toPoint())) {
                // Keeps the closing press from being replayed to the button underneath, which
                // would open the menu again; aboutToShow clears this.
                m_menu->setAttribute(Qt::WA_NoMouseReplay);
                m_menu->hide();
                // Queued, so the window closes only after the menu has finished handling this
                // event.
                if (doubleClick)
                    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
                return true;
            }
        }
    } catch (...) {
        // Let the menu handle the click itself.
    }
    return QWidget::eventFilter(watched, event);
}

// The frame comes first, then the caption text; a loaded skin draws the text once more underneath,
// moved by its shadow offset in its shadow colour.
void SkinForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool active = isActiveWindow();
    if (m_skin->loaded)
        m_skin->paintFrame(painter, size(), active);
    else
        paintPlainFrame(painter, active);

    const QRect textRect = captionTextRect();
    if (textRect.isEmpty())
        return;
    painter.setFont(captionFont());
    const QString text = elideCaption(windowTitle(), painter.fontMetrics(), textRect.width());
    // Vertical centring and a single line always apply; the horizontal alignment is the skin's, or
    // left without one.
    const int flags = int(m_skin->loaded ? m_skin->captionAlignment : Qt::AlignLeft) | Qt::AlignVCenter |
                      Qt::TextSingleLine;
    if (m_skin->loaded) {
        painter.setPen(m_skin->captionShadowColor);
        painter.drawText(textRect.translated(m_skin->captionShadowOffset), flags, text);
    }
    painter.setPen(captionColor());
    painter.drawText(textRect, flags, text);
}

// Window colour, a caption band in Button when active or Midlight when not, and a one-pixel Dark
// outline shrunk by one so it stays inside the widget.
void SkinForm::paintPlainFrame(QPainter& painter, bool active) const {
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Window));
    painter.fillRect(captionRect(), colors.color(active ? QPalette::Button : QPalette::Midlight));
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Every size change lays out the client area, the buttons and the mask again.
void SkinForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFrame();
}

// Activation changes the caption's font and colour, and a title or palette change changes its text
// or colours, so each repaints.
void SkinForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
}

// Records the press point and geometry, then picks resize on a border, move in the caption or
// anywhere on a rolled-up window; nothing moves until mouseMoveEvent passes the drag distance.
void SkinForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    m_dragEdges = resizeEdgesAt(pos);
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
    if (m_dragEdges)
        m_drag = Drag::ResizePending;
    else if (captionRect().contains(pos) || m_rolledUp)
        m_drag = Drag::MovePending;
    else
        m_drag = Drag::None;
    event->accept();
}

void SkinForm::mouseMoveEvent(QMouseEvent* event) {
    // With no drag, or the left button already released, a move only sets the border cursor.
    if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton)) {
        m_drag = Drag::None;
        const Qt::Edges edges = resizeEdgesAt(event->position().toPoint());
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    // Pending drags wait for the platform's start distance, so a plain click or double click does
    // not move the window.
    if ((m_drag == Drag::MovePending || m_drag == Drag::ResizePending) &&
        delta.manhattanLength() < QApplication::startDragDistance())
        return;
    QWindow* window = windowHandle();
    if (m_drag == Drag::MovePending) {
        // A maximised window stays where it is; the window manager moves it where it can.
        if (m_maximized || (window && window->startSystemMove())) {
            m_drag = Drag::None;
            return;
        }
        m_drag = Drag::Moving;
    } else if (m_drag == Drag::ResizePending) {
        if (window && window->startSystemResize(m_dragEdges)) {
            m_drag = Drag::None;
            return;
        }
        m_drag = Drag::Resizing;
    }
    if (m_drag == Drag::Moving) {
        // Uses the total offset from the press applied to the saved geometry, so no error builds
        // up over many moves; magnetic snapping applies to the result.
        QRect target = m_pressGeometry.translated(delta);
        if (m_magnetic)
            target = snapToArea(target, availableArea(), m_magneticSize);
        move(target.topLeft());
    } else if (m_drag == Drag::Resizing) {
        // The current minimum size keeps the window from shrinking below its limits.
        setGeometry(resizedGeometry(m_pressGeometry, m_dragEdges, delta, minimumSize()));
    }
    event->accept();
}

void SkinForm::mouseReleaseEvent(QMouseEvent* event) {
    m_drag = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

// Double clicks in the caption, or anywhere on a rolled-up window, away from the borders cancel a
// pending drag and act on the window.
void SkinForm::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && !resizeEdgesAt(pos) &&
        (captionRect().contains(pos) || m_rolledUp)) {
        m_drag = Drag::None;
        captionDoubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SkinForm::contextMenuEvent(QContextMenuEvent* event) {
    // Right clicks that the client area's controls leave alone come here too; only the caption's count.
    if (event->reason() == QContextMenuEvent::Mouse && (m_borderIcons & SystemMenu) &&
        captionRect().contains(event->pos())) {
        showSystemMenu(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace vantrel
