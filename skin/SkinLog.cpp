#include "skin/SkinLog.h"

#include <exception>

namespace vantrel {

Q_LOGGING_CATEGORY(lcSkin, "vantrel.skin", QtWarningMsg)

void logUnexpected(const QLoggingCategory& category, const char* what) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            qCWarning(category, "%s failed: %s", what, e.what());
        } catch (...) {
            qCWarning(category, "%s failed: an exception of no known type", what);
        }
    } catch (...) {
        // Not even the log could take it; the handler goes on without.
    }
}

} // namespace vantrel
