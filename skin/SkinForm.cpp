/*
 * Runs a frameless top-level widget that paints its own skinned frame, caption text and caption
 * buttons around a client-area child widget. The gesture handler and the window-state handler see
 * the form only through FrameWindow. FrameWindow reads geometry and skin values for them and
 * carries their requests back to the form: system move or resize, cursors, client visibility and
 * queued steps. Button clicks and system menu actions run inside guarded and go to the state
 * handler. State changes come back through frameStateChange, which refreshes glyphs, spoken texts,
 * menu items and the picture. Resizes lay out the client and buttons from the skin's insets and
 * button places, then recompute the mask.
 */
#include "skin/SkinForm.h"

#include "skin/ArialFont.h"
#include "skin/SkinCaptionButton.h"
#include "skin/SkinFramePainter.h"
#include "skin/SkinGeometry.h"
#include "skin/SkinLog.h"
#include "skin/SkinMask.h"
#include "skin/SkinPlatform.h"
#include "skin/SkinReader.h"
#include "skin/SkinSystemMenu.h"
#include "skin/X11MoveResize.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

// Resources of a static library are registered by hand; the macro must not sit in a namespace.
static void registerSkinResource() {
    // The static local runs Q_INIT_RESOURCE once, however many forms read the built-in skin.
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

const char* const kBuiltInSkin = ":/skin/skin.ini";

} // namespace

// The one place where the gestures and the window states touch the form.
class SkinForm::FrameWindow final : public SkinGestures::Window, public SkinWindowStates::Window {
public:
    explicit FrameWindow(SkinForm& form) : m_form(form) {}

    QRect bounds() const override { return m_form.geometry(); }
    QRect normalBounds() const override { return m_form.normalGeometry(); }
    QSize minimumSize() const override { return m_form.minimumSize(); }
    void setBounds(const QRect& bounds) override { m_form.setGeometry(bounds); }
    void resizeTo(QSize size) override { m_form.resize(size); }
    void moveTo(QPoint topLeft) override { m_form.move(topLeft); }
    QRect availableArea() const override { return m_form.availableArea(); }
    // A value turns on snapping at that distance; nullopt, when magnetic is off, turns it off.
    std::optional<int> snapDistance() const override {
        return m_form.m_magnetic ? std::optional<int>(m_form.m_magneticSize) : std::nullopt;
    }

    bool frameMaximized() const override { return m_form.isFrameMaximized(); }
    bool rolledUp() const override { return m_form.isRolledUp(); }
    QRect captionRect() const override { return m_form.captionRect(); }
    QMargins clientInsets() const override { return m_form.m_skin->clientInsets; }
    // The caption band's height is the top client inset, 55 with the default layout.
    int captionHeight() const override { return m_form.m_skin->clientInsets.top(); }

    // On Wayland only a desktop list containing GNOME, e.g. XDG_CURRENT_DESKTOP="ubuntu:GNOME",
    // counts as anchor-taking.
    bool systemDragTakesAnchor() const override {
        if (OnX11())
            return X11WindowManagerTakesAnchor();
        // mutter starts a Wayland move or resize from where the press was, whenever the request comes, and
        // after its own move it drops a press that comes with no motion before it: the second press of a
        // double click. The others (KWin, sway) start from where the pointer is when the request comes.
        return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("GNOME"));
    }
    bool startSystemMove(QPoint anchorGlobal) override {
        QWindow* window = m_form.windowHandle();
        // The native window exists only once the form has been created or shown. Without it there
        // is nothing to move, and false is returned.
        if (!window)
            return false;
        // On X11 the anchor goes to StartX11MoveResize with no edges, meaning a move. Qt's
        // startSystemMove takes no point.
        return OnX11() ? StartX11MoveResize(*window, anchorGlobal, {}) : window->startSystemMove();
    }
    bool startSystemResize(Qt::Edges edges, QPoint anchorGlobal) override {
        QWindow* window = m_form.windowHandle();
        if (!window)
            return false;
        return OnX11() ? StartX11MoveResize(*window, anchorGlobal, edges) : window->startSystemResize(edges);
    }
    bool compositorMaximized() const override { return m_form.windowState().testFlag(Qt::WindowMaximized); }
    // Only the maximised flag is added or removed; other state flags, such as minimised or full
    // screen, are kept.
    void setCompositorMaximized(bool maximized) override {
        m_form.setWindowState(maximized ? m_form.windowState() | Qt::WindowMaximized
                                        : m_form.windowState() & ~Qt::WindowMaximized);
    }

    void setFrameCursor(Qt::CursorShape shape) override { m_form.setCursor(shape); }
    void unsetFrameCursor() override { m_form.unsetCursor(); }
    void setClientShown(bool shown) override { m_form.m_client->setVisible(shown); }
    void captionDoubleClicked() override { m_form.captionDoubleClicked(); }
    void sizeLimitsChanged() override { m_form.updateSizeLimits(); }
    void statesChanged() override { m_form.frameStateChange(); }
    void later(std::function<void()> step) override {
        // Queued on the form: the step runs after the current event returns, and it is dropped if
        // the form is destroyed first.
        QMetaObject::invokeMethod(&m_form, std::move(step), Qt::QueuedConnection);
    }

private:
    SkinForm& m_form;
};

SkinDescription SkinForm::builtInSkin(QString* error) {
    registerSkinResource();
    // If the built-in skin cannot be read, the result is a default description, which means the
    // plain frame with no pictures or mask.
    return SkinReader::readFile(QString::fromLatin1(kBuiltInSkin), error).value_or(SkinDescription{});
}

SkinForm::SkinForm(QWidget* parent) : SkinForm(builtInSkin(), parent) {}

// m_gestures and m_states both hold the FrameWindow, which refers back to this form. The inactive
// default caption colour is the active group's Dark colour.
SkinForm::SkinForm(SkinDescription skin, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_skin(std::make_shared<const SkinDescription>(std::move(skin))),
      m_frameWindow(std::make_unique<FrameWindow>(*this)), m_gestures(*m_frameWindow),
      m_states(*m_frameWindow), m_defCaptionFont(arialPixels(14, true)),
      m_defCaptionColor(palette().color(QPalette::Active, QPalette::ButtonText)),
      m_defInactiveCaptionFont(arialPixels(14, true)),
      m_defInactiveCaptionColor(palette().color(QPalette::Active, QPalette::Dark)),
      m_defMenuItemFont(arialPixels(14, false)),
      m_defMenuItemColor(palette().color(QPalette::Active, QPalette::WindowText)) {
    // Mouse tracking shows the resize cursors over the borders.
    setMouseTracking(true);
    // The controls go in this child. layoutChildren keeps it at clientRect, between the skin's
    // insets.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    // The client area must not inherit the border's resize cursor.
    m_client->setCursor(Qt::ArrowCursor);
    // The buttons come first, because buildMenu makes the system menu button the menu's opener.
    buildButtons();
    buildMenu();
    // The limits are set before the first size, so resize already respects the skin's minimum of
    // 277x55.
    updateSizeLimits();
    // With the default insets 4,55,4,4, a 320x200 client makes a 328x259 window.
    setClientSize(QSize(320, 200));
    // Sets the first glyphs, spoken texts and menu items without waiting for a state change.
    frameStateChange();
}

SkinForm::~SkinForm() = default;

void SkinForm::buildButtons() {
    struct Setup {
        Button button;
        Glyph glyph;
        const char* name;
    };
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
        // m_buttons is indexed by the Button value, so button() and the loops up to kButtonCount
        // find each button by its enumerator.
        m_buttons[int(setup.button)] = b;
    }
    connect(button(Button::Minimize), &QAbstractButton::clicked, this,
            [this] { guarded("the minimise button", [&] { minimizeWindow(); }); });
    connect(button(Button::Maximize), &QAbstractButton::clicked, this,
            [this] { guarded("the maximise button", [&] { toggleMaximized(); }); });
    connect(button(Button::RollUp), &QAbstractButton::clicked, this,
            [this] { guarded("the roll-up button", [&] { toggleRolledUp(); }); });
    connect(button(Button::Close), &QAbstractButton::clicked, this,
            [this] { guarded("the close button", [&] { close(); }); });
    SkinCaptionButton* menuButton = button(Button::SystemMenu);
    connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton] {
        // The menu opens at the button's bottom-left corner, just below it.
        guarded("the system menu button",
                [&] { showSystemMenu(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
    });
    // The first click of a double click has already opened the menu, so it is hidden before the
    // window closes.
    connect(menuButton, &SkinCaptionButton::doubleClicked, this, [this] {
        guarded("the system menu button's double click", [&] {
            m_menu->hide();
            close();
        });
    });
}

void SkinForm::buildMenu() {
    m_menu = new SkinSystemMenu(this);
    m_menu->setOpener(button(Button::SystemMenu));
    // run wraps a member-function pointer in guarded. slot is captured by copy, so the lambda
    // outlives this call.
    auto run = [this](QAction* action, auto slot) {
        connect(action, &QAction::triggered, this,
                [this, slot] { guarded("a system menu item", [&] { (this->*slot)(); }); });
    };
    run(m_menu->minimizeAction(), &SkinForm::minimizeWindow);
    run(m_menu->maximizeAction(), &SkinForm::maximizeWindow);
    run(m_menu->restoreAction(), &SkinForm::restoreWindow);
    run(m_menu->rollUpAction(), &SkinForm::rollUp);
    // QWidget::close fits run because SkinForm is a QWidget; its bool result is discarded.
    run(m_menu->closeAction(), &QWidget::close);
    // On the window too, so that Alt+F4 works while the menu is closed.
    addAction(m_menu->closeAction());
    connect(m_menu, &SkinSystemMenu::closeRequested, this,
            [this] { guarded("the system menu's close", [&] { close(); }); });
    // The items are refreshed each time the menu is about to show, whoever opens it.
    connect(m_menu, &QMenu::aboutToShow, this,
            [this] { guarded("the system menu's items", [&] { updateMenuItems(); }); });
}

QMenu* SkinForm::systemMenu() const {
    return m_menu;
}

QRect SkinForm::clientRect() const {
    const QMargins& insets = m_skin->clientInsets;
    // Rolled up, the client keeps its unrolled height, so its controls keep their layout while
    // only the caption band is visible.
    const int fullHeight = m_states.rolledUp() ? m_states.unrolledHeight() : height();
    return QRect(insets.left(), insets.top(), width() - insets.left() - insets.right(),
                 fullHeight - insets.top() - insets.bottom());
}

void SkinForm::setClientSize(QSize size) {
    const QMargins& insets = m_skin->clientInsets;
    const QSize full = size.grownBy(insets);
    if (m_states.maximized()) {
        // Maximised stays maximised; the size applies on restore.
        m_states.setRestoreSize(full);
        return;
    }
    // Rolled up, only the width applies now. The height is stored and applies on unroll, so the
    // window stays caption-only.
    if (m_states.rolledUp()) {
        m_states.setUnrolledHeight(full.height());
        resize(full.width(), height());
    } else {
        resize(full);
    }
    // A hidden window gets its resize event only when shown; the client area is needed sooner.
    layoutFrame();
}

void SkinForm::centerOnScreen() {
    const QRect area = availableArea();
    // Without a screen the area is invalid, and the window stays where it is.
    if (area.isValid())
        move(area.center() - rect().center());
}

QRect SkinForm::availableArea() const {
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect();
}

QRect SkinForm::captionRect() const {
    return QRect(0, 0, width(), m_skin->clientInsets.top());
}

QRect SkinForm::captionTextRect() const {
    const SkinDescription& skin = *m_skin;
    int left = skin.captionLeft;
    // With the system menu button hidden, the text starts where that button would be (x 12 by
    // default).
    if (button(Button::SystemMenu)->isHidden())
        left = skin.buttonRect(Button::SystemMenu, width()).left();
    // By default the right end mirrors the left one. Shown buttons to the right can only move it
    // further left.
    int right = width() - skin.captionLeft;
    for (int i = 0; i < SkinDescription::kButtonCount; ++i) {
        const QRect r = skin.buttonRect(Button(i), width());
        // Only buttons at or right of the text's start can cut it, so the left-hung system menu
        // button never does. Example: in a 300-wide window the roll-up button at 197 gives a right
        // end of 189.
        if (!m_buttons[i]->isHidden() && r.left() >= left)
            right = std::min(right, r.left() - skin.captionGap);
    }
    // max keeps a narrow window from giving a negative width. The height includes both the top and
    // bottom rows: 14 to 41 is 28.
    return QRect(left, skin.captionTop, std::max(0, right - left), skin.captionBottom - skin.captionTop + 1);
}

QFont SkinForm::captionFont() const {
    // A skin's font is the same whether the window is active or not; only the defaults change with
    // activity.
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

QString SkinForm::captionText() const {
    // The title is elided to the width captionTextRect leaves between the buttons.
    return elideCaption(windowTitle(), QFontMetrics(captionFont(), this), captionTextRect().width());
}

// Changing the icons shows or hides the buttons and menu items and repaints the caption, whose
// text width depends on which buttons are shown.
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

void SkinForm::setMinWidth(int width) {
    // A minimum raised here takes effect at once through setMinimumSize; a smaller value still
    // cannot go below the skin's minimum.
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

void SkinForm::maximizeWindow() {
    m_states.maximize();
}

void SkinForm::restoreWindow() {
    m_states.restore();
}

void SkinForm::toggleMaximized() {
    m_states.toggleMaximized();
}

void SkinForm::rollUp() {
    m_states.rollUp();
}

void SkinForm::unroll() {
    m_states.unroll();
}

// This one decision serves both the roll-up button and its RollDown glyph.
void SkinForm::toggleRolledUp() {
    if (m_states.rolledUp())
        unroll();
    else
        rollUp();
}

void SkinForm::captionDoubleClicked() {
    // Passes whether maximising is offered. The state handler decides what the double click then
    // does.
    m_states.captionDoubleClicked(m_borderIcons & Maximize);
}

void SkinForm::showSystemMenu(QPoint globalPos) {
    // With the default menu off, the form only emits systemMenuRequested; the receiver shows
    // whatever menu it likes.
    if (!m_useDefaultSysMenu) {
        emit systemMenuRequested(globalPos);
        return;
    }
    // The alpha value is clamped to 0..255 and scaled: 200 gives about 0.78, 300 gives 1.0.
    // Without alpha blending the menu is opaque.
    m_menu->setLook(m_defMenuItemFont, m_defMenuItemColor, m_defMenuItemHeight,
                    m_menusAlphaBlend ? std::clamp(m_menusAlphaBlendValue, 0, 255) / 255.0 : 1.0);
    updateMenuItems();
    m_menu->popup(globalPos);
}

void SkinForm::frameStateChange() {
    updateButtons();
    updateMenuItems();
    update();
    // The signal comes last, so listeners already see the new buttons and menu items.
    emit frameStateChanged();
}

void SkinForm::updateSizeLimits() {
    const int captionHeight = m_skin->clientInsets.top();
    QSize minimum(std::max(m_skin->minimumSize.width(), m_minWidth),
                  std::max(m_skin->minimumSize.height(), m_minHeight));
    // Rolled up, the minimum height falls to the caption band. With a minimum height of 300, the
    // window can then shrink to 55.
    if (m_states.rolledUp())
        minimum.setHeight(captionHeight);
    setMinimumSize(minimum);
    // Rolled up, the window is the caption band and nothing else, also to a window manager.
    setMaximumHeight(m_states.rolledUp() ? captionHeight : QWIDGETSIZE_MAX);
}

void SkinForm::updateButtons() {
    // The close button is never tied to a border icon; only these four are.
    button(Button::SystemMenu)->setVisible(m_borderIcons & SystemMenu);
    button(Button::Minimize)->setVisible(m_borderIcons & Minimize);
    button(Button::Maximize)->setVisible(m_borderIcons & Maximize);
    button(Button::RollUp)->setVisible(m_borderIcons & RollUp);
    // The glyphs follow the state: maximised shows Restore, rolled up shows RollDown.
    button(Button::Maximize)->setGlyph(m_states.maximized() ? Glyph::Restore : Glyph::Maximize);
    button(Button::RollUp)->setGlyph(m_states.rolledUp() ? Glyph::RollDown : Glyph::RollUp);
    // What each button does now, for assistive technology; the hints, when shown, are the names.
    struct Spoken {
        Button button;
        const char* name;
        const char* description;
    };
    // QT_TR_NOOP marks the texts for translation; tr translates them when they are set below.
    const Spoken spoken[] = {
        {Button::SystemMenu, QT_TR_NOOP("System menu"),
         QT_TR_NOOP("Opens the window menu; a double click closes the window")},
        {Button::Minimize, QT_TR_NOOP("Minimize"), QT_TR_NOOP("Sends the window to its taskbar button")},
        m_states.maximized() ? Spoken{Button::Maximize, QT_TR_NOOP("Restore"),
                                      QT_TR_NOOP("Returns the window to its size before maximising")}
                             : Spoken{Button::Maximize, QT_TR_NOOP("Maximize"),
                                      QT_TR_NOOP("Makes the window fill the screen's work area")},
        m_states.rolledUp()
            ? Spoken{Button::RollUp, QT_TR_NOOP("Roll down"), QT_TR_NOOP("Shows the whole window again")}
            : Spoken{Button::RollUp, QT_TR_NOOP("Roll up"),
                     QT_TR_NOOP("Leaves only the caption bar of the window")},
        {Button::Close, QT_TR_NOOP("Close"), QT_TR_NOOP("Closes the window")},
    };
    for (const Spoken& s : spoken) {
        SkinCaptionButton* b = button(s.button);
        b->setAccessibleName(tr(s.name));
        b->setAccessibleDescription(tr(s.description));
        // An empty string removes the tooltip when object hints are off.
        b->setToolTip(m_showObjectHint ? tr(s.name) : QString());
    }
}

void SkinForm::updateMenuItems() {
    SkinSystemMenu::Items items;
    items.minimize = bool(m_borderIcons & Minimize);
    items.maximize = (m_borderIcons & Maximize) && !m_states.maximized();
    // Restore is offered whenever the window is rolled up or maximised, whatever the border icons
    // say.
    items.restore = m_states.rolledUp() || m_states.maximized();
    // Maximise and roll-up are offered only when their icon is set and the window is not already
    // in that state.
    items.rollUp = (m_borderIcons & RollUp) && !m_states.rolledUp();
    m_menu->showItems(items);
}

void SkinForm::layoutFrame() {
    // The children come first, then the mask for the new size.
    layoutChildren();
    updateMask();
}

void SkinForm::layoutChildren() {
    m_client->setGeometry(clientRect());
    for (int i = 0; i < SkinDescription::kButtonCount; ++i)
        m_buttons[i]->setGeometry(m_skin->buttonRect(Button(i), width()));
}

void SkinForm::updateMask() {
    if (m_skin->loaded)
        setMask(skinMaskRegion(*m_skin, size()));
    else
        clearMask();
}

bool SkinForm::event(QEvent* event) {
    return guarded("a window event", [&] { return QWidget::event(event); });
}

void SkinForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // paintSkinFrame draws the frame picture and the caption text, using this form's caption
    // getters.
    paintSkinFrame(painter, *this);
}

void SkinForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnWayland() && event->spontaneous() && isVisible()) {
        // The compositor's new size: Qt's Wayland window commits a new mask at once, with the new window
        // geometry, and mutter holds a geometry to the picture the surface has then. The picture of the new
        // size goes first, the mask in the commit after it.
        layoutChildren();
        repaint();
        updateMask();
    } else {
        // For other resizes, including the ones the program makes itself, the children and mask
        // are updated together.
        layoutFrame();
    }
    // The state handler hears of the resize after layout, and learns whether the window system
    // caused it.
    m_states.resized(event->spontaneous());
}

void SkinForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
    case QEvent::PaletteChange:
        // Activation, title and palette changes affect the caption's font, colour or text, so a
        // repaint is enough.
        update();
        break;
    case QEvent::WindowStateChange:
        // The new window state goes to the state handler, which reports its own changes through
        // statesChanged.
        m_states.windowStateChanged();
        break;
    default:
        break;
    }
}

void SkinForm::mousePressEvent(QMouseEvent* event) {
    // When the gesture handler takes the press, to start a frame gesture, QWidget never sees it.
    if (!m_gestures.press(*event))
        QWidget::mousePressEvent(event);
}

void SkinForm::mouseMoveEvent(QMouseEvent* event) {
    if (!m_gestures.move(*event))
        QWidget::mouseMoveEvent(event);
}

void SkinForm::mouseReleaseEvent(QMouseEvent* event) {
    // Every release reaches both, so a gesture always ends, even when the base class needs the
    // release too.
    m_gestures.release();
    QWidget::mouseReleaseEvent(event);
}

void SkinForm::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_gestures.doubleClick(*event))
        QWidget::mouseDoubleClickEvent(event);
}

void SkinForm::contextMenuEvent(QContextMenuEvent* event) {
    // Right clicks that the client area's controls leave alone come here too; only the caption's count.
    if (event->reason() == QContextMenuEvent::Mouse && (m_borderIcons & SystemMenu) &&
        captionRect().contains(event->pos())) {
        // The menu opens at the click's global position.
        showSystemMenu(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace vantrel
