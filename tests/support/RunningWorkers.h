#pragma once

// The download workers' threads as the system shows them: header-only, for the suites and benchmarks that
// link the worker layer.
#include "worker/TGetPage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vantrel::test {

// How many threads of this process carry `name` (/proc/self/task/*/comm, what `ps -L` and a debugger show)
// and are not ending: a thread that a join has seen end may still be listed for a moment, with the kernel's
// PF_EXITING among its flags (the ninth field of its stat).
inline int ThreadsNamed(const std::string& name) {
    constexpr unsigned long kExiting = 0x4;
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name)
            continue;
        std::ifstream statFile(task.path() / "stat");
        std::stringstream stat;
        stat << statFile.rdbuf();
        const std::string text = stat.str();
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue; // gone while read
        // After the name: the state (field 3), then fields 4 to 8, then the flags (field 9).
        std::istringstream fields(text.substr(close + 1));
        std::string field;
        for (int i = 3; i < 9 && fields >> field; ++i) {
        }
        unsigned long flags = 0;
        if (fields >> flags && !(flags & kExiting))
            ++count;
    }
    return count;
}

// How many download workers' threads are running in this process right now.
inline int RunningWorkers() {
    return ThreadsNamed(TGetPage::kThreadName);
}

} // namespace vantrel::test
