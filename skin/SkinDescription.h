#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

namespace vantrel {

// A window skin: the text description (skin.ini) and the pictures it names, as SkinReader reads and checks
// them. A default-constructed description is "no skin": the plain frame, no pictures, no mask.
//
// The defaults below are the frame's layout, which the plain frame uses too, written only here: a skin file
// may leave any of them out and then keeps it. What only a skin has (its pictures, the margins and glyph
// columns that cut them, the caption's font, colours, shadow and alignment) has no default: the skin file
// gives it. The frame pictures are painted by drawNineSlice (SkinNineSlice.h), the outline is
// skinMaskRegion's (SkinMask.h).
struct SkinDescription {
    Q_GADGET

public:
    // The caption buttons, in the order of `buttonPlaces`; the names are the skin file's keys.
    enum class Button { SystemMenu, Minimize, Maximize, RollUp, Close };
    Q_ENUM(Button)
    // The enumerators run from 0 without gaps: one past the last is the count.
    static constexpr int kButtonCount = int(Button::Close) + 1;
    // The pictures a button can show; the maximise and roll-up buttons change theirs with the state. The
    // names are the skin file's words for the columns of the buttons' picture.
    enum class Glyph { Close, Minimize, Maximize, Restore, RollUp, RollDown, SystemMenu };
    Q_ENUM(Glyph)
    static constexpr int kGlyphCount = int(Glyph::SystemMenu) + 1;
    enum class ButtonState { Normal, Hot, Pressed };

    // Where a button sits: hung from the window's left or right edge.
    struct ButtonPlace {
        enum class Edge { Left, Right };
        Edge edge = Edge::Right;
        int offset = 0; // from that edge to the button's near side
        int top = 0;
    };

    // One button picture for a device of `ratio` device pixels per logical pixel, with its device pixel
    // ratio; null without a skin.
    QImage buttonPicture(Glyph glyph, ButtonState state, qreal ratio = 1) const;
    // The frame picture of the given activity for a device of `ratio`.
    const QImage& framePicture(bool active, qreal ratio = 1) const;
    // Of a picture at 1x and the ones drawn sharper (2x, 3x, in that order): the least sharp one that is at
    // least as sharp as `ratio`, else the sharpest.
    static const QImage& pictureFor(const QImage& base, const std::vector<QImage>& sharper, qreal ratio);
    // The button's rectangle in a window of the given width.
    QRect buttonRect(Button button, int windowWidth) const;

    bool loaded = false; // pictures present: false for "no skin"
    QString name;

    // The 1x pictures, whose pixels are logical pixels. The mask has only this one: the outline is a region
    // of logical pixels.
    QImage activeFrame, inactiveFrame, mask;
    // The frame pictures and the buttons drawn for sharper screens, where the skin has them: NAME@2x.png and
    // NAME@3x.png beside NAME.png, exactly 2 and 3 times its size, each with its device pixel ratio.
    std::vector<QImage> sharperActiveFrames, sharperInactiveFrames, sharperButtons;
    QMargins frameMargins;              // cut the frame pictures in nine
    QMargins clientInsets{4, 55, 4, 4}; // top inset = the caption band's height
    QSize minimumSize{277, 55};

    QFont captionFont;
    QColor activeCaptionColor, inactiveCaptionColor, captionShadowColor;
    QPoint captionShadowOffset;
    Qt::Alignment captionAlignment;
    // The caption text starts at captionLeft and ends captionGap pixels before the nearest caption button on
    // its right; it is centred between captionTop and captionBottom.
    int captionLeft = 40;
    int captionGap = 8;
    int captionTop = 14;
    int captionBottom = 41;

    QImage buttons; // one column per glyph, one row per state
    QSize buttonSize{21, 21};
    std::array<int, kGlyphCount> glyphColumns{}; // each glyph's column in `buttons`
    std::array<ButtonPlace, kButtonCount> buttonPlaces{{
        {ButtonPlace::Edge::Left, 12, 17},
        {ButtonPlace::Edge::Right, 58, 17},
        {ButtonPlace::Edge::Right, 34, 17},
        {ButtonPlace::Edge::Right, 82, 17},
        {ButtonPlace::Edge::Right, 10, 17},
    }};
};

} // namespace vantrel
