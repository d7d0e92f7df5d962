#pragma once
// One running copy per signed-in user. Windows: a named mutex in the per-logon namespace.
// Linux: an advisory lock on a file in $XDG_RUNTIME_DIR, else in the given fallback folder.

#include <filesystem>
#include <string>

namespace corvale::platform {

inline constexpr const char* SINGLE_INSTANCE_NAME = "Local\\Mossgrove.Corvale.Companion";

enum class SingleInstanceStatus {
    acquired,         // this is the only copy; the handle is kept for the life of the process
    already_running,  // another copy holds it (Windows: last error 183)
    not_created,      // no handle came back
    check_failed,     // the calls could not be made; `error` says why
};

struct SingleInstanceResult {
    SingleInstanceStatus status = SingleInstanceStatus::acquired;
    std::string error;
};

SingleInstanceResult acquire_single_instance(const std::filesystem::path& fallback_dir);

}  // namespace corvale::platform
