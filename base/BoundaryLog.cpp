#include "base/BoundaryLog.h"

#include <exception>

namespace vantrel {

std::string UnexpectedReason() noexcept {
    if (!std::current_exception())
        return {};
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "an exception of no known type";
        }
    } catch (...) {
        // Out of memory for the text itself.
        return {};
    }
}

std::string LogUnexpected(const QLoggingCategory& category, std::string_view step) noexcept {
    std::string reason = UnexpectedReason();
    try {
        qCWarning(category, "%.*s failed: %s", static_cast<int>(step.size()), step.data(),
                  reason.empty() ? "no reason could be had" : reason.c_str());
    } catch (...) {
        // Not even the log could take it; the boundary goes on without.
    }
    return reason;
}

} // namespace vantrel
