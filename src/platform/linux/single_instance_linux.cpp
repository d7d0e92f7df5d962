#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/single_instance.h"

namespace corvale::platform {

SingleInstanceResult acquire_single_instance(const std::filesystem::path& fallback_dir) {
    // The runtime folder is per user; without it the data folder is the next best per-user place.
    std::filesystem::path folder = fallback_dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        folder = runtime;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path lock_path = folder / "Mossgrove.Corvale.Companion.lock";

    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return {SingleInstanceStatus::not_created, std::strerror(errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return {SingleInstanceStatus::already_running, {}};
        return {SingleInstanceStatus::check_failed, std::strerror(error)};
    }
    // Kept open for the life of the process; the kernel drops the lock when the process ends.
    return {SingleInstanceStatus::acquired, {}};
}

}  // namespace corvale::platform
