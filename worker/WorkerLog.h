#pragma once

#include <QLoggingCategory>

namespace vantrel {

// Why a worker's thread met an exception, for the developer. Off unless turned on:
// QT_LOGGING_RULES="vantrel.worker.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcWorker)

} // namespace vantrel
