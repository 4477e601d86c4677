#pragma once

#include <thread>

namespace vantrel {

// Reads the system's font configuration on a thread of its own while the application starts: otherwise the
// window's first text control waits for it on the UI thread (tens of milliseconds of parsing and cache
// loading). Qt's own use of fontconfig later finds it read; fontconfig is thread-safe. The reading is
// joined, never left behind: it ends with the object.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace vantrel
