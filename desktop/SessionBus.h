#pragma once

#include <memory>

class QDBusConnection;

namespace vantrel {

// The session bus, when there is one to talk to: named by the environment, or at its usual place. Without
// either, the bus library would try to start one of its own (autolaunch), which is not this program's
// business. Null when there is none, or it cannot be reached.
std::unique_ptr<QDBusConnection> ConnectToSessionBus();

} // namespace vantrel
