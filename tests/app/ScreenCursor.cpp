/*
 * Reads the cursor the X server shows through a display connection opened and closed within each
 * call, copying XFixes' cursor image into a ScreenCursor; without a display or XFixes it yields
 * nothing.
 */
#include "app/ScreenCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vantrel::test {

std::optional<ScreenCursor> ScreenCursor::Current() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<ScreenCursor> cursor;
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            cursor = ScreenCursor{
                image->name ? image->name : "", image->cursor_serial, image->width, image->height,
                std::vector<unsigned long>(image->pixels, image->pixels + image->width * image->height)};
            // Freed only after its name and pixels are copied out.
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return cursor;
}

} // namespace vantrel::test
