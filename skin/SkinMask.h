#pragma once

#include <QRegion>
#include <QSize>

namespace vantrel {

struct SkinDescription;

// The window's outline at `size`: the skin's mask picture cut in nine like the frame, its dark opaque
// pixels inside. Empty without a skin.
QRegion skinMaskRegion(const SkinDescription& skin, QSize size);

} // namespace vantrel
