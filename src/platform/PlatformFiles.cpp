// Replacing a file whole: a temporary file in the same folder, flushed and
// renamed over the name, so that a failure leaves the old file as it was
// and a link of that name is replaced rather than followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace quorvane {

namespace {

std::atomic<uint32_t> TemporaryCount{0};

bool Fail(int error, std::string& reason) {
    reason = std::strerror(error);
    return false;
}

// Creates a new file of its own beside path: ".NAME.PID-COUNT"; fd -1 with
// errno set when none can be made.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof(suffix), ".%ld-%u", static_cast<long>(::getpid()),
                      TemporaryCount.fetch_add(1, std::memory_order_relaxed));
        temporary = folder + "." + name + suffix;
        // O_EXCL with O_NOFOLLOW: a name that exists in any form, a link
        // included, is never opened; O_NONBLOCK so that nothing can wait.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool PlatformReplaceFile(const char* path, const void* bytes, size_t size, std::string& reason) {
    // What the name is now: only a regular file or a link is replaced.
    struct stat old {};
    const bool exists = ::lstat(path, &old) == 0;
    if (!exists && errno != ENOENT) {
        return Fail(errno, reason);
    }
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            return Fail(EISDIR, reason);
        }
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
            reason = "not a regular file";
            return false;
        }
        // A file that may not be written stays as it is, as it would with a
        // write in place.
        if (S_ISREG(old.st_mode) && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
            return Fail(errno, reason);
        }
    }
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        return Fail(errno, reason);
    }
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Fail(error, reason);
    };
    struct stat created {};
    if (::fstat(fd, &created) != 0) {
        return abandon(errno);
    }
    if (!S_ISREG(created.st_mode)) {
        return abandon(EEXIST);
    }
    // The replaced file's permissions carry over.
    if (exists && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 0777);
    }
    const char* at = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon(errno);
        }
        if (n == 0) {
            return abandon(ENOSPC);
        }
        at += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return abandon(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Fail(error, reason);
    }
    if (::rename(temporary.c_str(), path) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Fail(error, reason);
    }
    return true;
}

}  // namespace quorvane
