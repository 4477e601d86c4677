#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// The cursor the X server shows at the pointer right now, read through a connection of its own (so any
// thread may ask); nothing without a display or the XFixes extension. An animated cursor (a themed wait
// cursor) reads as whichever of its frames is up.
struct ScreenCursor {
    std::string name; // the theme's name for it, where the loader gave one
    unsigned long serial = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;

    bool operator==(const ScreenCursor&) const = default;

    static std::optional<ScreenCursor> Current();
};

} // namespace vantrel::test
