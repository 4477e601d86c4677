/* A pointer and a keyboard on a wlroots compositor's seat, for as long as this runs.
 *
 *     virtual-seat WIDTH HEIGHT
 *
 * A headless compositor's seat has neither, so no client would ever get input. This client creates both
 * (zwlr_virtual_pointer_v1, zwp_virtual_keyboard_v1) and then serves the commands of seat_commands.h
 * through them, X and Y in the WIDTH x HEIGHT layout.
 */
#define _GNU_SOURCE
#include "seat_commands.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

/* Only the first wl_seat advertised is kept; the !seat check in global skips any later ones. */
static struct wl_seat* seat;
/* The pointer and keyboard managers must both be bound before main can create the devices on the
   seat. */
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;
static struct zwp_virtual_keyboard_manager_v1* keyboard_manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    /* All three interfaces are bound at version 1, whatever version the compositor advertises. */
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* The devices and the layout's size, for the commands. */
struct devices {
    /* Devices created on the bound seat in main; width and height are the extent passed with every
       absolute motion. */
    struct zwlr_virtual_pointer_v1* pointer;
    struct zwp_virtual_keyboard_v1* keyboard;
    uint32_t width, height;
};

/* Milliseconds from the monotonic clock, cut to 32 bits as the protocols' timestamps are; tv_sec
   12 and tv_nsec 345678901 give 12345. */
static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* The default keymap (the environment's XKB_DEFAULT_* or "us"), handed over in a sealed file. */
static int send_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
    /* Each step runs only if the one before it succeeded. xkbcommon's unref functions accept null,
       so a single cleanup path serves every failure. */
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, NULL, 0) : NULL;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    int ok = 0;
    if (text) {
        /* The size includes the terminating NUL, so the compositor reads a NUL-terminated string. */
        const size_t size = strlen(text) + 1;
        /* An anonymous in-memory file carries the keymap text; its descriptor is sent over the
           connection. */
        const int fd = memfd_create("virtual-seat-keymap", MFD_CLOEXEC);
        /* A failed or short write leaves ok at 0, so main stops instead of announcing a partial
           keymap. */
        if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
            /* libwayland duplicates the descriptor into the outgoing message, so closing this one
               afterwards is allowed. */
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
            ok = 1;
        }
        if (fd >= 0)
            close(fd);
        free(text);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return ok;
}

static void move(void* data, uint32_t x, uint32_t y) {
    struct devices* devices = data;
    /* The compositor scales x and y against width and height; with 1920 x 1080, "move 960 540"
       lands in the middle of the layout. */
    zwlr_virtual_pointer_v1_motion_absolute(devices->pointer, now_ms(), x, y, devices->width,
                                            devices->height);
    /* frame closes the group of pointer events, and the compositor applies the motion as one
       event. */
    zwlr_virtual_pointer_v1_frame(devices->pointer);
}

static void button(void* data, uint32_t state) {
    struct devices* devices = data;
    /* BTN_LEFT is the evdev code; state is the wl_pointer button state that seat_serve passes. */
    zwlr_virtual_pointer_v1_button(devices->pointer, now_ms(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(devices->pointer);
}

static void key(void* data, uint32_t code, uint32_t state) {
    struct devices* devices = data;
    /* Key events take no frame; code is passed through as the evdev code given in the command. */
    zwp_virtual_keyboard_v1_key(devices->keyboard, now_ms(), code, state);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: virtual-seat WIDTH HEIGHT\n");
        return 2;
    }
    /* strtoul yields 0 for text that is not a number, so a bad argument gives a zero extent and no
       error. */
    const uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10);
    const uint32_t height = (uint32_t)strtoul(argv[2], NULL, 10);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual-seat: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* Collects the globals; all three pointers are checked right after. */
    wl_display_roundtrip(display);
    if (!seat || !pointer_manager || !keyboard_manager) {
        fprintf(stderr, "virtual-seat: the compositor lacks a seat or the virtual input protocols\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
    /* The keymap is sent before any key event, as the virtual keyboard protocol requires. */
    if (!send_keymap(keyboard)) {
        fprintf(stderr, "virtual-seat: no keymap\n");
        return 1;
    }
    /* This round trip brings up any protocol error from creating the devices or sending the keymap
       before a command is served. */
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "virtual-seat: the compositor refused the devices\n");
        return 1;
    }
    struct devices devices = {pointer, keyboard, width, height};
    const struct seat_input input = {move, button, key, &devices};
    const int status = seat_serve(display, &input, "virtual-seat");
    /* Destroying the devices, then one last round trip, lets the compositor remove them before the
       connection closes. */
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
