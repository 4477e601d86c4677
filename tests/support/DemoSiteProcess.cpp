/*
 * Starts the demo site as a ChildProcess on port 0 and learns its real port from the first output
 * line, which ListeningPort parses.
 */
#include "support/DemoSiteProcess.h"

#include <csignal>
#include <cstdlib>

namespace vantrel::test {

unsigned short ListeningPort(const std::optional<std::string>& line) {
    const std::string prefix = "listening 127.0.0.1:";
    if (!line || !line->starts_with(prefix))
        return 0;
    const int port = std::atoi(line->c_str() + prefix.size());
    return port > 0 && port < 65536 ? static_cast<unsigned short>(port) : 0;
}

bool DemoSiteProcess::start(const std::string& program, int timeoutMs, std::string& error,
                            const std::vector<std::string>& arguments) {
    // Any earlier child is destroyed first, which stops it and clears the port.
    stop();
    m_child.emplace();
    std::vector<std::string> all{"--port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (!m_child->start(program, all)) {
        error = "cannot start " + program;
        return false;
    }
    // The site prints its first line once it accepts connections.
    const auto line = m_child->readLine(std::chrono::milliseconds(timeoutMs));
    m_port = ListeningPort(line);
    if (m_port == 0) {
        error = line ? "unexpected first line: " + *line : "no line from the demo site in time";
        return false;
    }
    return true;
}

void DemoSiteProcess::stop() {
    m_child.reset();
    m_port = 0;
}

std::string DemoSiteProcess::address() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace vantrel::test
