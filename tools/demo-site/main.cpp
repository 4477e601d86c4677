/*
 * Parses the command line, then either prints the usage, prints the video catalogue, or serves the
 * demo site until SIGINT or SIGTERM arrives. When serving, the signal handler and the server are
 * both set up on one io_context before the "listening" line goes out. Two threads then run that
 * context, each through RunGuarded. The exit code is 2 for bad arguments, 1 for a failure, and 0
 * otherwise.
 */
#include "Catalogue.h"
#include "DemoSiteLog.h"
#include "Server.h"
#include "base/BoundaryLog.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace vantrel::demosite;

constexpr char kUsage[] =
    "usage: demo-site [--port N] [--host-name HOST[:PORT]] [--catalogue]\n"
    "  --port N       port on 127.0.0.1 to listen on; 0 (the default) picks a free one\n"
    "  --host-name H  host[:port] the pages use in their links (default 127.0.0.1:PORT)\n"
    "  --catalogue    print every demo video as \"NAME SIZE KIND\" and exit\n";

struct Options {
    unsigned short port = 0;
    std::string hostName;
    bool catalogue = false;
    bool help = false;
};

// from_chars into an unsigned rejects empty text and a sign, and the end check rejects trailing
// characters, so "8080x" fails and so does "70000" (over 65535). "0" is accepted and means any
// free port.
std::optional<unsigned short> ParsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(value);
}

// The options, or nothing after printing what is wrong.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option that takes a value matches only when another argument follows it, so a
        // trailing "--port" falls to the unknown-or-incomplete branch. A repeated option keeps its
        // last value.
        const bool hasValue = i + 1 < argc;
        if (argument == "--port" && hasValue) {
            const auto port = ParsePort(argv[++i]);
            if (!port) {
                std::cerr << "demo-site: not a port number: " << argv[i] << '\n';
                return std::nullopt;
            }
            options.port = *port;
        } else if (argument == "--host-name" && hasValue) {
            options.hostName = argv[++i];
            if (options.hostName.empty()) {
                std::cerr << "demo-site: empty host name\n";
                return std::nullopt;
            }
        } else if (argument == "--catalogue") {
            options.catalogue = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            std::cerr << "demo-site: unknown or incomplete option: " << argument << '\n' << kUsage;
            return std::nullopt;
        }
    }
    return options;
}

// A handler's exception must not end the thread; handlers catch their own, this is the last guard.
void RunGuarded(boost::asio::io_context& context) {
    // run() returns when a handler throws; the loop logs the exception and runs the context again.
    // It ends only once the context is stopped, for example by the signal handler.
    while (!context.stopped()) {
        try {
            context.run();
        } catch (...) {
            vantrel::LogUnexpected(lcDemoSite(), "a handler");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto options = ParseArguments(argc, argv);
    if (!options)
        return 2;
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    if (options->catalogue) {
        for (const auto& entry : Catalogue())
            std::cout << entry.name << ' ' << entry.size << ' ' << KindWord(entry) << '\n';
        // A failed write to standard output gives exit code 1, not a silently short list.
        return std::cout.flush() ? 0 : 1;
    }

    try {
        boost::asio::io_context context;
        // Set up before announcing readiness, so a signal right after the line is not lost.
        boost::asio::signal_set stopSignals(context, SIGINT, SIGTERM);
        // The error code is ignored, so a cancelled wait also stops the context. stop() makes the
        // run loops on both threads return.
        stopSignals.async_wait([&context](const boost::system::error_code&, int) { context.stop(); });

        Server server(context, options->port, options->hostName);
        server.start();
        // port() gives the port actually bound when 0 was asked for. std::endl flushes, so a
        // process reading this line sees it at once.
        std::cout << "listening 127.0.0.1:" << server.port() << std::endl;

        // A second thread so a slow client never holds up the others' handlers.
        std::thread helper([&context] { RunGuarded(context); });
        RunGuarded(context);
        // The helper thread is joined only after this thread's loop has seen the context stopped.
        helper.join();
        return 0;
    } catch (...) {
        vantrel::LogUnexpected(lcDemoSite(), "the site");
        return 1;
    }
}
