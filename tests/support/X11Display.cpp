/*
 * Queries and drives the X server over one xcb connection of its own. Each query interns the atom
 * it needs, sends a request and waits for its reply, which ReplyPtr frees with std::free. When the
 * connection failed, m_connection stays null: atom() returns XCB_ATOM_NONE, so the property
 * readers give empty results and sendDeleteWindow gives false, while the other methods check the
 * pointer themselves. actAsWindowManager has to succeed before takeStateRequests receives
 * redirected requests, and takeStateRequests must also grant the map and configure requests that
 * redirection holds back.
 */
#include "support/X11Display.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace vantrel::test {

namespace {

// xcb hands out replies and events allocated with malloc, so free is the deleter.
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply> ReplyPtr<Reply> Owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

X11Display::X11Display() {
    // A null display name means $DISPLAY. xcb_connect returns a connection object even on failure,
    // and that object still has to be disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
}

X11Display::~X11Display() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::uint32_t X11Display::atom(const char* name) {
    if (!m_connection)
        return XCB_ATOM_NONE;
    // only_if_exists 0 creates the atom if the server lacks it, so NONE comes back only when the
    // request itself fails.
    const auto reply = Owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<std::string> X11Display::textProperty(std::uint32_t window, const char* name) {
    const xcb_atom_t property = atom(name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    // The length is counted in 32-bit units, so at most 16 KiB of text is read and a longer value
    // is cut there. Only 8-bit data counts as text.
    const auto reply = Owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<std::uint32_t> X11Display::valuesProperty(std::uint32_t window, const char* name) {
    const xcb_atom_t property = atom(name);
    if (property == XCB_ATOM_NONE)
        return {};
    const auto reply = Owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit values, at most
    // 64.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<std::pair<int, int>> X11Display::iconSizes(std::uint32_t window) {
    std::vector<std::pair<int, int>> sizes;
    const xcb_atom_t property = atom("_NET_WM_ICON");
    if (property == XCB_ATOM_NONE)
        return sizes;
    // Up to 16 MiB of pictures: far more than the largest icon set.
    const auto reply = Owned(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 4 * 1024 * 1024), nullptr));
    if (!reply || reply->format != 32)
        return sizes;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const std::size_t count = std::size_t(xcb_get_property_value_length(reply.get())) / 4;
    // _NET_WM_ICON holds one entry per picture: width, height, then width*height pixels. For a
    // 16x16 and a 32x32 picture, count is 2+256+2+1024 = 1284: the first entry is read at 0, the
    // second at 258, and at 1284 the loop ends.
    for (std::size_t at = 0; at + 2 <= count;) {
        const std::size_t width = values[at], height = values[at + 1];
        // A zero size or an entry longer than what remains ends the walk, so a cut-off reply
        // yields only the pictures that are complete before the cut. Checking `at + 2 <= count`
        // first keeps the subtraction from wrapping.
        if (width == 0 || height == 0 || width * height > count - at - 2)
            break;
        sizes.emplace_back(int(width), int(height));
        at += 2 + width * height;
    }
    return sizes;
}

bool X11Display::sendDeleteWindow(std::uint32_t window) {
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // The WM_PROTOCOLS layout: 32-bit format, the protocol atom in the first slot and a timestamp
    // in the second. With an empty event mask, the server delivers the event to the client that
    // created the window.
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip: the message has reached the server when this returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // Catches a broken connection only; an error caused by the unchecked send_event would arrive
    // as an event instead.
    return xcb_connection_has_error(m_connection) == 0;
}

std::optional<std::vector<int>> X11Display::windowGeometry(std::uint32_t window) {
    if (!m_connection)
        return std::nullopt;
    const auto reply =
        Owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!reply)
        return std::nullopt;
    // x and y are relative to the parent window.
    return std::vector<int>{reply->x, reply->y, reply->width, reply->height};
}

std::uint32_t X11Display::focusWindowOfItsOwn() {
    if (!m_connection)
        return 0;
    // Uses the setup's first screen.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {1}; // override-redirect: mapped at once, whoever manages the windows
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 40, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, window);
    // A window can take the focus only once it is viewable: the round trip makes sure the map came first.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // The checked request plus request_check waits for the server's answer, so a refused focus
    // returns 0.
    const auto error = Owned(xcb_request_check(
        m_connection,
        xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME)));
    return error ? 0 : window;
}

bool X11Display::actAsWindowManager() {
    if (!m_connection)
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    // The server lets only one client select SubstructureRedirect on a window and answers a second
    // one with an access error, which request_check returns here.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    const auto error =
        Owned(xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, screen->root,
                                                                                   XCB_CW_EVENT_MASK, mask)));
    return !error;
}

std::vector<X11Display::StateRequest> X11Display::takeStateRequests() {
    std::vector<StateRequest> requests;
    if (!m_connection)
        return requests;
    const xcb_atom_t netWmState = atom("_NET_WM_STATE");
    // While it waits for this reply, xcb reads and queues every event the server sent before it,
    // so the loop below sees everything that came from earlier requests.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    auto atomName = [this](xcb_atom_t a) {
        const auto reply =
            Owned(xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, a), nullptr));
        return reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                   std::size_t(xcb_get_atom_name_name_length(reply.get())))
                     : std::string();
    };
    // Bounded: the events already queued, and no more than a few thousand.
    for (int i = 0; i < 4096; ++i) {
        // poll_for_event never blocks; it returns null once the queue is empty. Error packets have
        // response_type 0 and fall to the default case.
        const auto event = Owned(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        // The top bit marks events delivered by SendEvent, as clients' client messages are, so it
        // is masked off before the type is matched.
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            // Under redirection a window stays unmapped until its manager maps it, so each request
            // is granted as asked.
            xcb_map_window(m_connection, reinterpret_cast<xcb_map_request_event_t*>(event.get())->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            const auto* configure = reinterpret_cast<xcb_configure_request_event_t*>(event.get());
            // The values must follow the order of the mask bits: x, y, width, height. A negative x
            // or y keeps its bit pattern through the cast.
            const std::uint32_t values[] = {std::uint32_t(configure->x), std::uint32_t(configure->y),
                                            configure->width, configure->height};
            xcb_configure_window(m_connection, configure->window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type != netWmState || message->format != 32)
                break;
            StateRequest request;
            request.window = message->window;
            // Slot 0 is the action; slots 1 and 2 hold up to two state atoms, with NONE in an
            // unused slot, so a request naming one state yields one name.
            request.action = message->data.data32[0];
            for (const int slot : {1, 2})
                if (message->data.data32[slot] != XCB_ATOM_NONE)
                    request.states.push_back(atomName(message->data.data32[slot]));
            requests.push_back(std::move(request));
            break;
        }
        default:
            break;
        }
    }
    // The map and configure requests above are only buffered until this flush.
    xcb_flush(m_connection);
    return requests;
}

} // namespace vantrel::test
