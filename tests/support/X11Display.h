#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
    // The sizes of the pictures in the window's _NET_WM_ICON, in order: width, height of each.
    std::vector<std::pair<int, int>> iconSizes(std::uint32_t window);
    // Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
    bool sendDeleteWindow(std::uint32_t window);
    // The window's place in its parent (the root, without a window manager) and its size, as the X server has
    // them, in its pixels: x, y, width, height.
    std::optional<std::vector<int>> windowGeometry(std::uint32_t window);

    // A small window of this connection's own, mapped, with the input focus set to it (XSetInputFocus):
    // another program's window that the user works in. 0 when it could not be made.
    std::uint32_t focusWindowOfItsOwn();

    // Acting as the window manager: takes the root window's SubstructureRedirect, so that the requests that
    // clients send to the window manager (the _NET_WM_STATE client messages) come here. False when another
    // client (a window manager) has it.
    bool actAsWindowManager();
    // A _NET_WM_STATE request that reached the window manager.
    struct StateRequest {
        std::uint32_t window = 0;
        std::uint32_t action = 0;        // 0 remove, 1 add, 2 toggle
        std::vector<std::string> states; // the atoms' names
    };
    // The _NET_WM_STATE requests that came since the last call, in order. Maps and configures the windows
    // that ask for it meanwhile, as a window manager would. A round trip first: whatever the clients had
    // sent before this call has reached the server by then.
    std::vector<StateRequest> takeStateRequests();

private:
    std::uint32_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
};

} // namespace vantrel::test
