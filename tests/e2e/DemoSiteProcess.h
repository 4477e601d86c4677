#pragma once

#include <string>
#include <sys/types.h>

namespace vantrel::test {

// The demo-site program as a child process on a free loopback port. Stopped (SIGTERM, then SIGKILL) when
// destroyed.
class DemoSiteProcess {
public:
    DemoSiteProcess() = default;
    ~DemoSiteProcess();
    DemoSiteProcess(const DemoSiteProcess&) = delete;
    DemoSiteProcess& operator=(const DemoSiteProcess&) = delete;

    // Starts `program` and waits, at most `timeoutMs`, for its "listening 127.0.0.1:PORT" line. False, with
    // `error` saying why, when it does not come.
    bool start(const std::string& program, int timeoutMs, std::string& error);
    void stop();

    unsigned short port() const { return m_port; }
    // "http://127.0.0.1:PORT", as the site writes it into its links.
    std::string address() const;

private:
    pid_t m_pid = -1;
    int m_output = -1;
    unsigned short m_port = 0;
};

} // namespace vantrel::test
