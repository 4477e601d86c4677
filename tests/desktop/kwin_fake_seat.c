/* Input for KWin through its own fake-input protocol (org_kde_kwin_fake_input), for as long as this runs.
 *
 *     kwin-fake-seat
 *
 * KWin's virtual output has no input devices, and xdotool moves only XWayland's own pointer. This client
 * serves the commands of seat_commands.h through that protocol.
 */
#include "fake-input-client-protocol.h"
#include "seat_commands.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

/* Set by global during the first round trip; it stays null unless the compositor offers the
   interface at version 4 or later. */
static struct org_kde_kwin_fake_input* fake_input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    /* Only version 4 and up is accepted, and the bind asks for exactly 4, so a newer compositor is
       spoken to at version 4. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Absolute motion in whole pixels, turned into Wayland fixed point; data is unused because
   fake_input is a file-level global. */
static void move(void* data, uint32_t x, uint32_t y) {
    (void)data;
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int((int)x),
                                                    wl_fixed_from_int((int)y));
}

static void button(void* data, uint32_t state) {
    (void)data;
    /* Always the left button; state is the pressed or released value that seat_serve passes. */
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, state);
}

static void key(void* data, uint32_t code, uint32_t state) {
    (void)data;
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin-fake-seat: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* This round trip delivers the registry's globals, so fake_input is set, if it is set at all,
       when it returns. */
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "kwin-fake-seat: the compositor lacks org_kde_kwin_fake_input 4\n");
        return 1;
    }
    /* Input requests come only after authentication; the round trip after it returns a negative
       value if the connection has failed. */
    org_kde_kwin_fake_input_authenticate(fake_input, "vantrel desktop test", "input for the test");
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "kwin-fake-seat: the compositor refused\n");
        return 1;
    }
    /* There is no per-client data, since the callbacks reach fake_input directly. */
    const struct seat_input input = {move, button, key, NULL};
    const int status = seat_serve(display, &input, "kwin-fake-seat");
    wl_display_disconnect(display);
    return status;
}
