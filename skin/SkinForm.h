#pragma once

#include "skin/SkinDescription.h"
#include "skin/SkinGestures.h"
#include "skin/SkinWindowStates.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>

class QMenu;

namespace vantrel {

class SkinCaptionButton;
class SkinSystemMenu;

// A skinned top-level window: no system title bar; the frame, caption, caption buttons, system menu
// and outline are drawn here from a skin. The window's controls go into clientArea(); the frame
// touches neither them nor any dialog. The caption shows windowTitle().
//
// The frame keeps its own maximised and rolled-up states (SkinWindowStates), also under Wayland, where
// the compositor carries out maximise; minimise is showMinimized() and keeps them. Under Wayland the outline
// mask shapes the window's input (and its opaque region); the compositor still shows the whole rectangle,
// so the skin's cut-away corners are drawn.
// The mouse gestures on the caption and the borders are SkinGestures', the system menu is SkinSystemMenu,
// the painting is paintSkinFrame's and the geometry rules are free functions (SkinGeometry.h).
//
// Embedding, e.g. for a window whose client area is 826 x 592:
//     auto* form = new SkinForm;                   // the built-in skin
//     form->setWindowTitle("Vantrel 1.2");
//     form->setClientSize({826, 592});
//     auto* content = new QWidget(form->clientArea()); // or a layout on clientArea()
//     form->centerOnScreen();
//     form->show();
//
// Settings, as properties:
//   borderIcons           BorderIcons: which caption buttons and menu items exist; close always does
//   defCaptionFont, defCaptionColor, defInactiveCaptionFont, defInactiveCaptionColor
//                         caption font and colour when no skin is loaded (active, inactive)
//   defMenuItemFont, defMenuItemColor, defMenuItemHeight
//                         the system menu's items (the skin defines no menu look)
//   useDefaultSysMenu     true: the built-in system menu; false: systemMenuRequested() instead
//   magnetic, magneticSize
//                         snap to the screen's edges within magneticSize pixels while the frame itself
//                         moves the window (a window manager's move snaps as it likes)
//   minWidth, minHeight   smallest size beyond the skin's own (0: the skin's alone)
//   showObjectHint        tool tips on the caption buttons
//   menusAlphaBlend, menusAlphaBlendValue
//                         the system menu's opacity, 0 to 255, when alphaBlend is on
//
// Object names, for finding the parts: "clientArea", "systemMenuButton", "minimizeButton",
// "maximizeButton", "rollUpButton", "closeButton", "systemMenu" (its actions: see SkinSystemMenu). Each
// caption button has an accessible name and description that follow the window's state.
class SkinForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(BorderIcons borderIcons READ borderIcons WRITE setBorderIcons)
    Q_PROPERTY(QFont defCaptionFont READ defCaptionFont WRITE setDefCaptionFont)
    Q_PROPERTY(QColor defCaptionColor READ defCaptionColor WRITE setDefCaptionColor)
    Q_PROPERTY(QFont defInactiveCaptionFont READ defInactiveCaptionFont WRITE setDefInactiveCaptionFont)
    Q_PROPERTY(QColor defInactiveCaptionColor READ defInactiveCaptionColor WRITE setDefInactiveCaptionColor)
    Q_PROPERTY(QFont defMenuItemFont READ defMenuItemFont WRITE setDefMenuItemFont)
    Q_PROPERTY(QColor defMenuItemColor READ defMenuItemColor WRITE setDefMenuItemColor)
    Q_PROPERTY(int defMenuItemHeight READ defMenuItemHeight WRITE setDefMenuItemHeight)
    Q_PROPERTY(bool useDefaultSysMenu READ useDefaultSysMenu WRITE setUseDefaultSysMenu)
    Q_PROPERTY(bool magnetic READ magnetic WRITE setMagnetic)
    Q_PROPERTY(int magneticSize READ magneticSize WRITE setMagneticSize)
    Q_PROPERTY(int minWidth READ minWidth WRITE setMinWidth)
    Q_PROPERTY(int minHeight READ minHeight WRITE setMinHeight)
    Q_PROPERTY(bool showObjectHint READ showObjectHint WRITE setShowObjectHint)
    Q_PROPERTY(bool menusAlphaBlend READ menusAlphaBlend WRITE setMenusAlphaBlend)
    Q_PROPERTY(int menusAlphaBlendValue READ menusAlphaBlendValue WRITE setMenusAlphaBlendValue)
    Q_PROPERTY(bool frameMaximized READ isFrameMaximized NOTIFY frameStateChanged)
    Q_PROPERTY(bool rolledUp READ isRolledUp NOTIFY frameStateChanged)

public:
    enum BorderIcon { SystemMenu = 0x1, Minimize = 0x2, Maximize = 0x4, RollUp = 0x8 };
    Q_DECLARE_FLAGS(BorderIcons, BorderIcon)
    Q_FLAG(BorderIcons)

    // With the skin built into the program (":/skin/skin.ini"); without one if it cannot be read.
    explicit SkinForm(QWidget* parent = nullptr);
    // With the given skin; a default-constructed description gives the plain, unskinned frame.
    explicit SkinForm(SkinDescription skin, QWidget* parent = nullptr);
    ~SkinForm() override;

    // The built-in skin, or no skin when it cannot be read.
    static SkinDescription builtInSkin(QString* error = nullptr);

    // The window's controls go in here.
    QWidget* clientArea() const { return m_client; }
    // Sizes the window so that the client area gets exactly `size` (when rolled up or maximised:
    // once unrolled or restored).
    void setClientSize(QSize size);
    QSize clientSize() const { return clientRect().size(); }
    // Where the client area sits in the window, also while it is hidden by the roll-up.
    QRect clientRect() const;
    // Centres the window on its screen's available geometry.
    void centerOnScreen();

    const SkinDescription& skin() const { return *m_skin; }
    bool hasSkin() const { return m_skin->loaded; }

    bool isFrameMaximized() const { return m_states.maximized(); }
    bool isRolledUp() const { return m_states.rolledUp(); }
    // The screen's available geometry: what maximising fills and moving snaps to.
    QRect availableArea() const;

    QMenu* systemMenu() const;
    // The band that moves the window and takes the caption's clicks.
    QRect captionRect() const;
    // Where the caption text goes, and what of the title is painted there: all of it, or as much as fits
    // with "..." after it.
    QRect captionTextRect() const;
    QString captionText() const;
    QFont captionFont() const;
    QColor captionColor() const;

    BorderIcons borderIcons() const { return m_borderIcons; }
    void setBorderIcons(BorderIcons icons);
    QFont defCaptionFont() const { return m_defCaptionFont; }
    void setDefCaptionFont(const QFont& font);
    QColor defCaptionColor() const { return m_defCaptionColor; }
    void setDefCaptionColor(const QColor& color);
    QFont defInactiveCaptionFont() const { return m_defInactiveCaptionFont; }
    void setDefInactiveCaptionFont(const QFont& font);
    QColor defInactiveCaptionColor() const { return m_defInactiveCaptionColor; }
    void setDefInactiveCaptionColor(const QColor& color);
    QFont defMenuItemFont() const { return m_defMenuItemFont; }
    void setDefMenuItemFont(const QFont& font) { m_defMenuItemFont = font; }
    QColor defMenuItemColor() const { return m_defMenuItemColor; }
    void setDefMenuItemColor(const QColor& color) { m_defMenuItemColor = color; }
    int defMenuItemHeight() const { return m_defMenuItemHeight; }
    void setDefMenuItemHeight(int height) { m_defMenuItemHeight = height; }
    bool useDefaultSysMenu() const { return m_useDefaultSysMenu; }
    void setUseDefaultSysMenu(bool use) { m_useDefaultSysMenu = use; }
    bool magnetic() const { return m_magnetic; }
    void setMagnetic(bool magnetic) { m_magnetic = magnetic; }
    int magneticSize() const { return m_magneticSize; }
    void setMagneticSize(int size) { m_magneticSize = size; }
    int minWidth() const { return m_minWidth; }
    void setMinWidth(int width);
    int minHeight() const { return m_minHeight; }
    void setMinHeight(int height);
    bool showObjectHint() const { return m_showObjectHint; }
    void setShowObjectHint(bool show);
    bool menusAlphaBlend() const { return m_menusAlphaBlend; }
    void setMenusAlphaBlend(bool blend) { m_menusAlphaBlend = blend; }
    int menusAlphaBlendValue() const { return m_menusAlphaBlendValue; }
    void setMenusAlphaBlendValue(int value) { m_menusAlphaBlendValue = value; }

public slots:
    void minimizeWindow();
    // Maximises; a rolled-up window unrolls first.
    void maximizeWindow();
    // Unrolls a rolled-up window, else restores a maximised one.
    void restoreWindow();
    // The maximise button: maximise, or back to the bounds before (unrolling on the way).
    void toggleMaximized();
    void rollUp();
    void unroll();
    void toggleRolledUp();
    // Pops the system menu up at `globalPos` (or asks for one, without the default menu).
    void showSystemMenu(QPoint globalPos);

signals:
    // Maximised or rolled-up changed.
    void frameStateChanged();
    // The system menu was asked for while useDefaultSysMenu is false.
    void systemMenuRequested(QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The form as the window that the gestures and the window states move, size and ask (SkinForm.cpp).
    class FrameWindow;

    SkinCaptionButton* button(SkinDescription::Button which) const { return m_buttons[int(which)]; }
    void buildButtons();
    void buildMenu();
    void captionDoubleClicked();
    void frameStateChange();
    void updateSizeLimits();
    void layoutFrame();
    void layoutChildren();
    void updateMask();
    void updateButtons();
    void updateMenuItems();

    std::shared_ptr<const SkinDescription> m_skin;
    QWidget* m_client = nullptr;
    std::array<SkinCaptionButton*, SkinDescription::kButtonCount> m_buttons{};
    SkinSystemMenu* m_menu = nullptr;
    std::unique_ptr<FrameWindow> m_frameWindow;
    SkinGestures m_gestures;
    SkinWindowStates m_states;

    BorderIcons m_borderIcons{SystemMenu | Minimize | Maximize | RollUp};
    QFont m_defCaptionFont;
    QColor m_defCaptionColor;
    QFont m_defInactiveCaptionFont;
    QColor m_defInactiveCaptionColor;
    QFont m_defMenuItemFont;
    QColor m_defMenuItemColor;
    int m_defMenuItemHeight = 20;
    bool m_useDefaultSysMenu = true;
    bool m_magnetic = false;
    int m_magneticSize = 5;
    int m_minWidth = 0;
    int m_minHeight = 0;
    bool m_showObjectHint = false;
    bool m_menusAlphaBlend = false;
    int m_menusAlphaBlendValue = 0;
};

} // namespace vantrel

Q_DECLARE_OPERATORS_FOR_FLAGS(vantrel::SkinForm::BorderIcons)
