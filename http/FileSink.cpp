#include "http/FileSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The failure of the last system call, with the system's reason.
HttpResult systemFailure(int error) {
    return HttpResult::failed(Failure::Local, std::strerror(error));
}

} // namespace

FileSink::~FileSink() {
    // An owner that needs the outcome closes the file itself first: here nobody is left to hear of it.
    static_cast<void>(close());
}

HttpResult FileSink::open(const std::string& path) {
    // A file still open from before is given up on: its owner has moved on to this one.
    static_cast<void>(close());
    // A file, not whatever is planted under its name: a symlink in the last part of the path fails (ELOOP),
    // a directory too (EISDIR), a FIFO does not block the open, and anything but a regular file fails
    // (EINVAL) before a byte is written. O_NONBLOCK does nothing to a regular file's writes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return systemFailure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return systemFailure(EINVAL);
    }
    // Lock before truncating, so a file another download is writing is not cut short under it; and truncate
    // only a file that holds something: on ext4 a truncate to zero, even of an empty file, makes the close
    // push the whole new file out to disk ("replace via truncate"), 0.3 s for a GiB. The size read before
    // the lock is enough: a file that another holder is still writing fails the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (info.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        return systemFailure(error);
    }
    m_fd = fd;
    return HttpResult::done();
}

HttpResult FileSink::write(const char* data, std::size_t size) {
    if (m_fd < 0)
        return systemFailure(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return HttpResult::done();
}

HttpResult FileSink::truncate() {
    if (m_fd < 0)
        return systemFailure(EBADF);
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return systemFailure(errno);
    return HttpResult::done();
}

HttpResult FileSink::close() {
    if (m_fd < 0)
        return HttpResult::done();
    const int closed = ::close(m_fd);
    const int error = errno;
    m_fd = -1;
    return closed == 0 ? HttpResult::done() : systemFailure(error);
}

} // namespace vantrel
