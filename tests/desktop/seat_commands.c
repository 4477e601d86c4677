/*
 * Reads one command per line from standard input and calls the client's callbacks for it. It then
 * waits on a round trip before answering "ok", so the test knows the compositor has the event.
 * "ready" goes out first so the test can wait until the client is up.
 */
#include "seat_commands.h"

#include <stdio.h>
#include <string.h>

int seat_serve(struct wl_display* display, const struct seat_input* input, const char* name) {
    printf("ready\n");
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        unsigned x, y, code;
        if (sscanf(line, "move %u %u", &x, &y) == 2) {
            input->move(input->data, x, y);
        } else if (strncmp(line, "down", 4) == 0 || strncmp(line, "up", 2) == 0) {
            input->button(input->data, line[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                      : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (sscanf(line, "key %u", &code) == 1) {
            /* key sends the press and the release before a single round trip. */
            input->key(input->data, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            input->key(input->data, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (sscanf(line, "press %u", &code) == 1) {
            input->key(input->data, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        } else if (sscanf(line, "release %u", &code) == 1) {
            input->key(input->data, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (strncmp(line, "quit", 4) == 0) {
            break;
        } else {
            /* An unknown line is reported, but it still gets a round trip and an "ok" like any
               other. */
            fprintf(stderr, "%s: unknown command: %s", name, line);
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "%s: the compositor went away\n", name);
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    return 0;
}
