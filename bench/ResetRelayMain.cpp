// A relay on a free loopback port to a local server that resets each connection after N bytes of the
// answer, for the resume benchmark (resume_vs_wget.sh): prints its port, then relays until stdin closes.
//   vantrel-reset-relay TARGET_PORT RESET_AFTER_BYTES
#include "support/ResetRelay.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel-reset-relay TARGET_PORT RESET_AFTER_BYTES\n");
        return 2;
    }
    vantrel::test::ResetRelay relay(static_cast<std::uint16_t>(std::atoi(argv[1])), std::atoll(argv[2]));
    if (relay.port() == 0) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    std::printf("%u\n", relay.port());
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    std::fprintf(stderr, "connections %d, resets %d\n", relay.accepted(), relay.resets());
    return 0;
}
