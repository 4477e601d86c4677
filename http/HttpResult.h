#pragma once

#include <string>
#include <utility>

namespace vantrel {

// What kind of failure ended a fetch, or a step of it; what the steps above decide by.
enum class Failure {
    None,            // no failure
    Stopped,         // Stop (Disconnect) ended it
    TimedOut,        // a wait ran out: `HttpResult::wait` says which
    ConnectionLost,  // reset, closed early, a body cut short
    CouldNotConnect, // refused, unreachable, name not found
    ErrorStatus,     // the final answer's status is not a success: `HttpResult::status` says which
    Refused,         // an answer the client does not take: a 206 to a plain request, an unknown encoding, a
                     // limit reached, too many redirects, a refused address or setting
    Local,           // this machine: the file (with the system's reason), no thread, no memory
};

// The kind's name, for the log.
inline const char* nameOf(Failure kind) {
    static constexpr const char* kNames[] = {
        "none",         "stopped",        "timed out",    "connection lost", "could not connect",
        "error status", "answer refused", "local failure"};
    return kNames[static_cast<int>(kind)];
}

// Which wait ran out, for Failure::TimedOut.
enum class Wait {
    None,
    Connect, // the look-up and connect together
    Send,    // one wait to send the request
    Head,    // one wait for the response head
    Body,    // one wait for the body
    Whole,   // the fetch's whole time limit
};

// The outcome of one fetch, or of one step of it. On failure `kind` says what kind and `error` says why;
// for an HTTP error status it is the status line exactly as the server sent it (for example
// "HTTP/1.1 404 Not Found").
struct [[nodiscard]] HttpResult {
    bool ok = false;
    std::string error;
    Failure kind = Failure::None;
    Wait wait = Wait::None; // Failure::TimedOut only
    int status = 0;         // Failure::ErrorStatus only
    std::string retryAfter; // Failure::ErrorStatus only: the answer's Retry-After, "" when none

    static HttpResult done() {
        HttpResult result;
        result.ok = true;
        return result;
    }
    static HttpResult failed(Failure kind, std::string reason) {
        HttpResult result;
        result.error = std::move(reason);
        result.kind = kind;
        return result;
    }
    static HttpResult timedOut(Wait wait, std::string reason) {
        HttpResult result = failed(Failure::TimedOut, std::move(reason));
        result.wait = wait;
        return result;
    }
    static HttpResult errorStatus(int status, std::string statusLine) {
        HttpResult result = failed(Failure::ErrorStatus, std::move(statusLine));
        result.status = status;
        return result;
    }
};

} // namespace vantrel
