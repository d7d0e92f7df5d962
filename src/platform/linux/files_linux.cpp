/*
 * Reads the metadata that tells one regular file from another, and creates files that must not
 * exist yet.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace corvale::platform {

std::optional<FileIdentity> file_identity(const std::filesystem::path& file) {
    struct stat status {};
    // stat follows symbolic links, so a link yields the identity of its target.
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.size = static_cast<std::uintmax_t>(status.st_size);
    identity.modified_ticks = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    identity.modified_nanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file_number = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

std::FILE* create_new_file(const std::filesystem::path& path) {
    // O_EXCL makes the check and the creation one step: an existing path, even a dangling link,
    // fails with EEXIST.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // close may overwrite errno, and the caller should see why fdopen failed.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace corvale::platform
