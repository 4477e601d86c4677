#pragma once

#include "support/ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// The port of the demo site's "listening 127.0.0.1:PORT" line, or 0.
unsigned short ListeningPort(const std::optional<std::string>& line);

// The demo-site program as a child process on a free loopback port. Stopped when destroyed.
class DemoSiteProcess {
public:
    // Starts `program` on a free port (with `arguments` besides) and waits, at most `timeoutMs`, for its
    // "listening" line. False, with `error` saying why, when it does not come.
    bool start(const std::string& program, int timeoutMs, std::string& error,
               const std::vector<std::string>& arguments = {});
    void stop();

    unsigned short port() const { return m_port; }
    // "http://127.0.0.1:PORT", as the site writes it into its links.
    std::string address() const;

private:
    std::optional<ChildProcess> m_child;
    unsigned short m_port = 0;
};

} // namespace vantrel::test
