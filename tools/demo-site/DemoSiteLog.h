#pragma once

#include <QLoggingCategory>

namespace vantrel::demosite {

// What the demo site's handlers could not do, on its standard error as "demo-site: <step> failed: <why>".
Q_DECLARE_LOGGING_CATEGORY(lcDemoSite)

} // namespace vantrel::demosite
