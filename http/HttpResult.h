#pragma once

#include <string>

namespace vantrel {

// The outcome of one fetch, or of one step of it. On failure `error` says why; for an HTTP error status it
// is the status line exactly as the server sent it (for example "HTTP/1.1 404 Not Found").
struct HttpResult {
    bool ok = false;
    std::string error;
};

} // namespace vantrel
