/*
 * Queries and drives the X11 window manager through Qt's own xcb connection. Connection yields one
 * only when Qt runs on its xcb platform, so each public function answers false anywhere else. Atom
 * interns names without creating them. Supported reads the _NET_SUPPORTED list on the root window,
 * and WindowManagerName follows _NET_SUPPORTING_WM_CHECK to the manager's own window for its name.
 * StartX11MoveResize checks support, then sends _NET_WM_MOVERESIZE to the root. Nothing is cached:
 * each call makes its own round trips to the server.
 */
#include "skin/X11MoveResize.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace vantrel {
namespace {

// xcb hands each reply back as malloc'd memory for the caller to free; Reply frees it on every
// return path, the early ones included.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
#if QT_CONFIG(xcb)
    // Null before the application exists or when the platform plugin is not xcb, as in a native
    // Wayland session.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // With only-if-exists set, a name the server has never interned gives XCB_ATOM_NONE instead of
    // a new atom, and so does a failed request (a null reply).
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window manager's list of what it supports (_NET_SUPPORTED on the root) names `atom`.
bool Supported(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A missing property comes back with format 0, so a root without _NET_SUPPORTED reads as
    // supporting nothing.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 48 bytes hold 12 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == atom)
            return true;
    return false;
}

// _NET_WM_MOVERESIZE's direction: 0 to 7 clockwise from the top-left corner, 8 a move.
uint32_t Direction(Qt::Edges edges) {
    // For example Top|Left gives 0, Top alone 1, Bottom|Right 4, Left alone 7 and Right alone 3;
    // edges naming both left and right take left.
    if (!edges)
        return 8;
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    if (edges & Qt::TopEdge)
        return left ? 0 : right ? 2 : 1;
    if (edges & Qt::BottomEdge)
        return left ? 6 : right ? 4 : 5;
    return left ? 7 : 3;
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window, const char* name,
                                         xcb_atom_t type) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, Atom(connection, name), type, 0, 1024), nullptr));
}

// The running window manager's _NET_WM_NAME, on the window that its _NET_SUPPORTING_WM_CHECK names.
QByteArray WindowManagerName(xcb_connection_t* connection) {
    const auto check = Property(connection, Root(connection), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    // At least four bytes, one window id; a window manager that sets no check window yields an
    // empty name.
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4)
        return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    // The bytes are copied with their length, so no terminating zero is needed.
    const auto name = Property(connection, wm, "_NET_WM_NAME", Atom(connection, "UTF8_STRING"));
    if (!name || name->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                      xcb_get_property_value_length(name.get()));
}

} // namespace

bool OnX11() {
    return Connection() != nullptr;
}

bool X11WindowManagerTakesAnchor() {
    // An empty name, as when no check window is set, does not start with "wlroots", so any other
    // connected window manager counts as taking the anchor.
    xcb_connection_t* connection = Connection();
    // wlroots' XWayland window manager (sway's) starts the move where the pointer is, whatever the message
    // says, and leaves a window's own moves alone while it is floating.
    return connection && !WindowManagerName(connection).startsWith("wlroots");
}

bool X11WindowManagerMaximizes() {
    xcb_connection_t* connection = Connection();
    if (!connection || WindowManagerName(connection).startsWith("wlroots"))
        return false;
    const xcb_window_t root = Root(connection);
    // Both maximised states must be listed; either one alone gives false.
    return Supported(connection, root, Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT")) &&
           Supported(connection, root, Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool StartX11MoveResize(QWindow& window, QPoint anchorGlobal, Qt::Edges edges) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return false;
    const xcb_atom_t moveResize = Atom(connection, "_NET_WM_MOVERESIZE");
    const xcb_window_t root = Root(connection);
    if (!Supported(connection, root, moveResize))
        return false;
    // Qt's positions are in device-independent pixels and X's are in native ones: at a ratio of 2,
    // (100, 50) becomes (200, 100).
    const QPoint native = anchorGlobal * window.devicePixelRatio();
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = moveResize;
    message.data.data32[0] = static_cast<uint32_t>(native.x());
    message.data.data32[1] = static_cast<uint32_t>(native.y());
    message.data.data32[2] = Direction(edges);
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // from an application
    // The window manager grabs the pointer itself: the press's grab is let go first.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // Sent to the root with the substructure redirect and notify masks, which is where a window
    // manager listens for such client messages.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Out at once, not with whatever the program sends next: the pointer is on its way.
    xcb_flush(connection);
    // True means only that the request went out, not that the window manager acted on it.
    return true;
}

} // namespace vantrel
