#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/console.h"

namespace corvale::platform {

namespace {

bool fd_writable(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

bool standard_streams_available() {
    return fd_writable(STDOUT_FILENO) && fd_writable(STDERR_FILENO);
}

std::optional<std::string> redirect_standard_streams(const std::filesystem::path& log_file) {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    // Never through a symbolic link: the log would land wherever the link points.
    int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno == ELOOP ? std::string("the log file is a symbolic link")
                              : std::string(std::strerror(errno));
    // With the standard descriptors closed the file lands on one of them; closing it after the
    // dup2 calls would close standard output itself. Move it above them first.
    if (fd <= STDERR_FILENO) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int dup_errno = errno;
        ::close(fd);
        if (high < 0)
            return std::string(std::strerror(dup_errno));
        fd = high;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
        const std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    ::close(fd);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    return std::nullopt;
}

}  // namespace corvale::platform
