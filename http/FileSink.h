#pragma once

#include "http/ByteSink.h"

#include <string>

namespace vantrel {

// A regular file created (or truncated) for writing and held for exclusive use until closed.
class FileSink : public ByteSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates the file, or truncates one that holds something. False (errno says why) when it cannot be
    // created, is not a regular file (a symlink, a FIFO, a directory: nothing is written through it), or
    // another holder has it locked. On ext4 a file truncated to zero is written back to disk as a whole at
    // its close: that costs the page file ("youtube.0", a few KiB, kept from the last job) little, and a
    // scratch file only when an interrupted download left it behind.
    bool open(const std::string& path);
    bool write(const char* data, std::size_t size) override;
    // Closes the file; false when buffered data could not be flushed.
    bool close();

private:
    int m_fd = -1;
};

} // namespace vantrel
