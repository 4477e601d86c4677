/*
 * Defines the demo site's log category, with messages below warning level off by default.
 */
#include "DemoSiteLog.h"

namespace vantrel::demosite {

Q_LOGGING_CATEGORY(lcDemoSite, "demo-site", QtWarningMsg)

} // namespace vantrel::demosite
