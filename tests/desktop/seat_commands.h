/* The command loop that the test's seat clients share (virtual_seat.c for wlroots compositors,
 * kwin_fake_seat.c for KWin): commands from the standard input, one a line, each answered with "ok" once
 * the compositor has had it (a round trip):
 *     move X Y                  the pointer to X, Y of the screen
 *     down | up                 the left button
 *     key CODE                  presses and releases the key with that evdev code
 *     press CODE | release CODE
 *     quit
 */
#pragma once

#include <stdint.h>
#include <wayland-client.h>

/* What a client does with each command, through its compositor's own protocol. */
struct seat_input {
    void (*move)(void* data, uint32_t x, uint32_t y);
    void (*button)(void* data, uint32_t state);             /* WL_POINTER_BUTTON_STATE_* of the left button */
    void (*key)(void* data, uint32_t code, uint32_t state); /* WL_KEYBOARD_KEY_STATE_* */
    void* data;
};

/* Prints "ready", then serves the commands until the input ends or "quit"; 0, or 1 when the compositor went
 * away (said on stderr under `name`). */
int seat_serve(struct wl_display* display, const struct seat_input* input, const char* name);
