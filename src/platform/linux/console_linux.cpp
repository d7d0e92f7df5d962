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
    int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::string(std::strerror(errno));
    // With a standard stream closed the file takes its number, and closing the file below would
    // close that stream again: move it above them first.
    if (fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int saved_errno = errno;
        ::close(fd);
        if (moved < 0)
            return std::string(std::strerror(saved_errno));
        fd = moved;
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
