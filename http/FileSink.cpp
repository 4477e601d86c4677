#include "http/FileSink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

FileSink::~FileSink() {
    close();
}

bool FileSink::open(const std::string& path) {
    close();
    // A file, not whatever is planted under its name: a symlink in the last part of the path fails (ELOOP),
    // a directory too (EISDIR), a FIFO does not block the open, and anything but a regular file fails
    // (EINVAL) before a byte is written. O_NONBLOCK does nothing to a regular file's writes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    // Lock before truncating, so a file another download is writing is not cut short under it; and truncate
    // only a file that holds something: on ext4 a truncate to zero, even of an empty file, makes the close
    // push the whole new file out to disk ("replace via truncate"), 0.3 s for a GiB. The size read before
    // the lock is enough: a file that another holder is still writing fails the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (info.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileSink::write(const char* data, std::size_t size) {
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileSink::close() {
    if (m_fd < 0)
        return true;
    const bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    return ok;
}

} // namespace vantrel
