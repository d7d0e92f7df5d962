#pragma once
// Opens web links in the browser the player picked, falling back to the system's default
// browser whenever that one cannot be found or started. Only http and https addresses are ever
// handed on; anything else is refused with a log line, so a link from a server or a document can
// never start a local program.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::platform {

// The choices offered in Settings, in this order.
inline constexpr std::array<std::string_view, 4> BROWSER_OPTIONS{"System default", "Chrome",
                                                                 "Firefox", "Edge"};

// What opening a link needs of the OS; tests give a fake file system and fake launchers.
struct BrowserSystem {
    std::function<bool(const std::filesystem::path&)> file_exists;
    // Starts `program` with the URL as its single argument; false when it could not start.
    std::function<bool(const std::filesystem::path& program, const std::string& url)> start;
    // The system's default browser (ShellExecuteW "open" / xdg-open).
    std::function<bool(const std::string& url)> open_default;
    // The executables to try for a normalised browser key, in order.
    std::function<std::vector<std::filesystem::path>(const std::string& key)> candidates;
};

// Trimmed and lower-cased; "" stands for the system default.
std::string normalize_browser_preference(std::string_view preferred_browser);

// An absolute http or https address with a host, free of spaces, quotes and control
// characters (nothing a command line could split or reinterpret).
bool is_openable_web_url(std::string_view url);

// Windows install locations of `key` ("chrome", "firefox", "edge"); `local_app_data` is the
// per-user folder (LOCALAPPDATA), left out when empty. Unknown keys have none.
std::vector<std::filesystem::path> windows_browser_candidates(const std::string& key,
                                                              const std::string& local_app_data);

// The folders of a colon-separated list (PATH, XDG_DATA_DIRS), empty entries left out.
std::vector<std::filesystem::path> split_search_path(const std::string& list);

// Linux: the browser's executables found on `path_env` (a PATH value), then the programs named
// by the Exec line of its .desktop entries under `data_dirs` (each holding applications/).
std::vector<std::filesystem::path> linux_browser_candidates(
    const std::string& key, const std::string& path_env,
    const std::vector<std::filesystem::path>& data_dirs,
    const std::function<bool(const std::filesystem::path&)>& file_exists);

// How a link was opened, for tests and the log.
enum class OpenedWith { refused, browser, system_default, failed };

// The whole rule over a given system: refuse non-web addresses; try each candidate of the
// preference that exists; else the system default.
OpenedWith open_url_with(const BrowserSystem& system, const std::string& url,
                         const std::string& preferred_browser,
                         std::filesystem::path* started = nullptr);

// The OS's own file checks, launchers and browser locations.
const BrowserSystem& native_browser_system();

// Opens `url`; never reports an error to the caller.
void open_url(const std::string& url, const std::string& preferred_browser = "System default");

}  // namespace corvale::platform
