#pragma once

#include <QLoggingCategory>

namespace vantrel {

// What a worker's thread met, for the developer: an exception at its boundary as a warning, shown unless
// turned off; the rest as info, off unless turned on: QT_LOGGING_RULES="vantrel.worker.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcWorker)

} // namespace vantrel
