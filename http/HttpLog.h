#pragma once

#include <QLoggingCategory>

namespace vantrel {

// What went wrong inside the HTTP layer where no result can carry it, for the developer: an exception at a
// boundary (a thread of its own) as a warning, shown unless turned off; the rest as info, off unless turned
// on: QT_LOGGING_RULES="vantrel.http.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

} // namespace vantrel
