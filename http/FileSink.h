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

    // Creates the file, or truncates one that holds something. A Local failure, with the system's reason,
    // when it cannot be created, is not a regular file (a symlink, a FIFO, a directory: nothing is written
    // through it), or another holder has it locked. On ext4 a file truncated to zero is written back to disk
    // as a whole at its close: that costs the page file ("youtube.0", a few KiB, kept from the last job)
    // little, and a scratch file only when an interrupted download left it behind.
    HttpResult open(const std::string& path);
    // A Local failure with the system's reason ("No space left on device") when the bytes cannot be written.
    HttpResult write(const char* data, std::size_t size) override;
    // Empties the open file, and writes start again at its beginning.
    HttpResult truncate();
    // Closes the file; a Local failure when buffered data could not be flushed.
    HttpResult close();

private:
    int m_fd = -1;
};

} // namespace vantrel
