// Replacing a file whole: the bytes go to a temporary file in the same
// folder, flushed and renamed over the name, so that a failure leaves the
// old file as it was and a link of that name is replaced rather than
// followed. Where the file system allows it the temporary file has no name
// until it is complete: a save killed while it writes leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

struct TemporaryName {
    std::string Folder;  // "" or ending in '/'
    std::string Name;    // the replaced file's name in it
};

TemporaryName SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ".NAME.PID-COUNT" beside the file: the name of a temporary file of this
// process, new at every call.
std::string NextTemporary(const TemporaryName& file) {
    char suffix[40];
    std::snprintf(suffix, sizeof(suffix), ".%ld-%u", static_cast<long>(::getpid()),
                  TemporaryCount.fetch_add(1, std::memory_order_relaxed));
    return file.Folder + "." + file.Name + suffix;
}

// The process number of entry when it is a temporary file of name
// (".NAME.PID-COUNT"), else 0.
long TemporaryOwner(const char* entry, const std::string& name) {
    if (entry[0] != '.' || std::strncmp(entry + 1, name.c_str(), name.size()) != 0 || entry[name.size() + 1] != '.') {
        return 0;
    }
    const char* at = entry + name.size() + 2;
    long owner = 0;
    const char* digits = at;
    for (; *at >= '0' && *at <= '9' && owner < 100000000; ++at) owner = owner * 10 + (*at - '0');
    if (at == digits || *at != '-' || at[1] == 0) {
        return 0;
    }
    for (++at; *at != 0; ++at) {
        if (*at < '0' || *at > '9') return 0;
    }
    return owner;
}

// A save holds the lock on its temporary file from before the file has a
// name until it is renamed: a temporary whose lock is free and whose process
// has ended is what a save killed between naming and renaming left.
bool Stale(const std::string& path, long owner) {
    if (owner == ::getpid() || ::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
        // Still the file that was locked under that name.
        struct stat named {};
        stale = ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    }
    if (stale) {
        ::unlink(path.c_str());
    }
    ::close(fd);
    return stale;
}

// Removes the stale temporary files of file's name from its folder.
void RemoveStaleTemporaries(const TemporaryName& file) {
    DIR* folder = ::opendir(file.Folder.empty() ? "." : file.Folder.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const long owner = TemporaryOwner(entry->d_name, file.Name);
        if (owner > 0) {
            Stale(file.Folder + entry->d_name, owner);
        }
    }
    ::closedir(folder);
}

// A file of no name in the folder, locked; -1 with errno set where the file
// system cannot make one.
int CreateUnnamed(const TemporaryName& file) {
    const int fd = ::open(file.Folder.empty() ? "." : file.Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        (void)::flock(fd, LOCK_EX);
    }
    return fd;
}

// Creates a new named file of its own beside the file, locked: fd -1 with
// errno set when none can be made.
int CreateNamed(const TemporaryName& file, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = NextTemporary(file);
        // O_EXCL with O_NOFOLLOW: a name that exists in any form, a link
        // included, is never opened; O_NONBLOCK so that nothing can wait.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX);
        }
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file fd a temporary name beside the file.
bool NameUnnamed(int fd, const TemporaryName& file, std::string& temporary) {
    char self[64];
    std::snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = NextTemporary(file);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// Writes all size bytes and flushes them to the disk; false with errno set.
bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        at += n;
        left -= static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// One attempt at the replacement through a temporary file, unnamed when
// unnamed is set. False with errno set; fallBack is set when the unnamed
// way failed before writing (no O_TMPFILE here, no /proc, or any other
// reason) and the named way should be tried instead.
bool ReplaceThrough(bool unnamed, const char* path, const struct stat* old, const void* bytes, size_t size,
                    bool& fallBack) {
    fallBack = false;
    const TemporaryName file = SplitPath(path);
    std::string temporary;
    const int fd = unnamed ? CreateUnnamed(file) : CreateNamed(file, temporary);
    if (fd < 0) {
        // The file systems that cannot make one say so in several ways (and
        // a folder that is gone says EPERM): the named way gives the reason.
        fallBack = unnamed;
        return false;
    }
    const auto abandon = [&](int error) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        ::close(fd);
        errno = error;
        return false;
    };
    struct stat created {};
    if (::fstat(fd, &created) != 0) {
        return abandon(errno);
    }
    if (!S_ISREG(created.st_mode)) {
        return abandon(EEXIST);
    }
    // The replaced file's permissions carry over.
    if (old != nullptr && S_ISREG(old->st_mode)) {
        (void)::fchmod(fd, old->st_mode & 0777);
    }
    if (!WriteAll(fd, bytes, size)) {
        return abandon(errno);
    }
    if (unnamed && !NameUnnamed(fd, file, temporary)) {
        const int error = errno;
        temporary.clear();
        fallBack = error == ENOENT;  // no /proc to name it through
        return abandon(error);
    }
    // From here to the rename the file has a name; its lock, held until the
    // close, tells other saves that it is not litter.
    if (::rename(temporary.c_str(), path) != 0) {
        return abandon(errno);
    }
    // The bytes were flushed before the rename: the file is replaced
    // whatever the close says.
    ::close(fd);
    return true;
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
    // Whatever an earlier save of this name that was killed left behind.
    RemoveStaleTemporaries(SplitPath(path));
    bool fallBack = false;
    if (ReplaceThrough(true, path, exists ? &old : nullptr, bytes, size, fallBack)) {
        return true;
    }
    if (fallBack && ReplaceThrough(false, path, exists ? &old : nullptr, bytes, size, fallBack)) {
        return true;
    }
    return Fail(errno, reason);
}

}  // namespace quorvane
