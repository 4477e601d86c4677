#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vantrel::test {

// A connection of its own to the X server the program runs on, to see a window as the window system and
// its window manager see it, not as Qt reports it.
class X11Display {
public:
    // Connects to $DISPLAY.
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool connected() const { return m_connection != nullptr; }

    // A text property (such as _NET_WM_NAME or WM_NAME) of `window`, its bytes as stored; nothing when the
    // window has no such property.
    std::optional<std::string> textProperty(std::uint32_t window, const char* name);
    // A property of 32-bit values (such as _MOTIF_WM_HINTS); empty when there is none.
    std::vector<std::uint32_t> valuesProperty(std::uint32_t window, const char* name);
    // Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
    bool sendDeleteWindow(std::uint32_t window);

private:
    std::uint32_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
};

} // namespace vantrel::test
