#pragma once

class QPainter;

namespace vantrel {

class SkinForm;

// Paints the frame of `form`: the skin's frame picture (or a plain frame without a skin) and the caption
// text, cut to fit, with the skin's shadow.
void paintSkinFrame(QPainter& painter, const SkinForm& form);

} // namespace vantrel
