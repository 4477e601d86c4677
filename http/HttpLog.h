#pragma once

#include <QLoggingCategory>

namespace vantrel {

// What went wrong inside the HTTP layer where no result can carry it (a thread of its own, an exception of
// no known type), for the developer. Off unless turned on: QT_LOGGING_RULES="vantrel.http.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

} // namespace vantrel
