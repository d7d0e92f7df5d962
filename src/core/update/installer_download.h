#pragma once
// Downloading the release installer and deciding whether it may be started.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvale {

inline constexpr size_t UPDATE_DOWNLOAD_CHUNK = 262144;
inline constexpr std::uint64_t MIN_INSTALLER_BYTES = 20971520;
inline constexpr long UPDATE_DOWNLOAD_TIMEOUT_S = 60;
// A reply that never ends is cut here (no release comes near it).
inline constexpr std::uint64_t MAX_INSTALLER_BYTES = 512ull * 1024 * 1024;
inline constexpr const char* UPDATE_DOWNLOAD_NAME = "CorvaleSetup_update.exe";
// The status line while no percentage is known, and its prefix when one is.
inline constexpr const char* DOWNLOADING_TEXT = "Downloading update...";

struct InstallerDownload {
    std::string website_url;
    std::filesystem::path target;  // overwritten each time
    // The manifest's digest; without one the installer is never started.
    std::optional<std::string> expected_sha256;
    // The manifest's `size`: the download must be exactly this long. Without it the floor of
    // MIN_INSTALLER_BYTES stands.
    std::optional<std::uint64_t> expected_size;
    long timeout_s = UPDATE_DOWNLOAD_TIMEOUT_S;
    // Unix time for the query when there is no digest; the system clock when empty.
    std::function<long long()> now_seconds;
};

struct InstallerDownloadResult {
    bool ok = false;
    std::string failure;  // why not, for the log
    std::uint64_t bytes = 0;
    std::string sha256;  // computed, lower case
};

// The installer's address: the digest (or the time) in the query keeps caches honest.
std::string installer_url(const InstallerDownload& download);

// Streams the installer to download.target in chunks of UPDATE_DOWNLOAD_CHUNK bytes, hashing as
// it goes, and checks completeness, size and digest. `status` gets the status-line text after
// each chunk (and at least every `progress_interval_ms` while bytes arrive). Blocking; call on a
// worker. A rejected file stays on disk, to be overwritten by the next attempt.
InstallerDownloadResult download_installer(const InstallerDownload& download,
                                           const std::function<void(const std::string&)>& status,
                                           int progress_interval_ms = 250);

}  // namespace corvale
