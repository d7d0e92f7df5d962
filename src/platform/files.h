#pragma once
// The file facts and the creation mode the JSON stores need beyond std::filesystem.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace corvale::platform {

// What tells one version of a file from another without reading it. The last-write time alone is
// not enough: the file system stamps it from a coarse clock, so two versions of the same size
// written within one tick look alike unless the file's own number (inode, file index) tells them
// apart. Fields the OS does not report stay zero.
struct FileIdentity {
    std::uintmax_t size = 0;
    std::int64_t modified_ticks = 0;
    std::int64_t modified_nanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t file_number = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Absent when the file is missing, is not a regular file or cannot be examined.
std::optional<FileIdentity> file_identity(const std::filesystem::path& file);

// Creates `path` for binary writing only if nothing exists there yet, so two writers never share
// a file; not inherited by child programs. Null with errno set when it cannot.
std::FILE* create_new_file(const std::filesystem::path& path);

}  // namespace corvale::platform
