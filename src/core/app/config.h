#pragma once
// Build constants, theme tokens, presets, the settings defaults and the data-folder paths.
// Endpoints and the data folder are read from the environment once, on first use of config().

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvale {

using json = nlohmann::ordered_json;

inline constexpr std::string_view APP_VERSION = "3.13.174";
inline constexpr int SCREENSHOT_MAX_DIM = 1024;
inline constexpr std::string_view DEFAULT_HOTKEY = "<ctrl>+<alt>+g";

// Theme colour tokens (dark theme).
inline constexpr std::string_view WINDOW_KEY = "#010204";
inline constexpr std::string_view BG_DARK = "#0B0912";
inline constexpr std::string_view CARD_BG = "#15121F";
inline constexpr std::string_view ANSWER_BG = "#1C1830";
inline constexpr std::string_view SURFACE_RAISED = "#241F34";
inline constexpr std::string_view BORDER_SUBTLE = "#302847";
inline constexpr std::string_view ACCENT = "#8B6BFF";
inline constexpr std::string_view ACCENT_HOVER = "#7454EA";
inline constexpr std::string_view ACCENT_LIGHT = "#C4B5FD";
inline constexpr std::string_view ACCENT_2 = "#00D4C8";
inline constexpr std::string_view TEXT_MAIN = "#EDEAF6";
inline constexpr std::string_view TEXT_DIM = "#9A93B0";
inline constexpr std::string_view TEXT_FAINT = "#6B6485";

inline constexpr int RADIUS_MD = 14;
inline constexpr int RADIUS_LG = 20;

struct Preset {
    std::string_view label;
    std::string_view value;
};

inline constexpr std::array<Preset, 7> ACCENT_PRESETS{{
    {"Violet", "#8B6BFF"},
    {"Teal", "#00D4C8"},
    {"Green", "#22C55E"},
    {"Pink", "#EC4899"},
    {"Orange", "#F97316"},
    {"Red", "#EF4444"},
    {"Blue", "#3EA6FF"},
}};

inline constexpr std::array<Preset, 4> HOTKEY_PRESETS{{
    {"Ctrl+Alt+G (default)", "<ctrl>+<alt>+g"},
    {"Ctrl+Alt+F9", "<ctrl>+<alt>+<f9>"},
    {"Ctrl+Shift+G", "<ctrl>+<shift>+g"},
    {"Ctrl+Alt+H", "<ctrl>+<alt>+h"},
}};

// The defaults of the settings document, in the order they are written.
const json& DEFAULT_SETTINGS();

// Endpoints and paths, fixed at first use.
struct Config {
    std::string API_BASE_URL;
    std::string WEBSITE_URL;
    std::string SUPPORT_TICKET_URL;
    std::filesystem::path DATA_DIR;
    std::filesystem::path SETTINGS_FILE;
    std::filesystem::path AUTH_TOKEN_FILE;
    std::filesystem::path GAME_PROFILES_FILE;
    std::filesystem::path HISTORY_FILE;
    std::filesystem::path BOOKMARKS_FILE;
    std::filesystem::path SAVED_BUILDS_FILE;
    std::filesystem::path LOADOUT_IMAGES_CACHE_DIR;
    std::filesystem::path GAME_ART_CACHE_DIR;
    std::filesystem::path CODEX_DIR;
    std::filesystem::path VOICE_CACHE_DIR;
    std::filesystem::path LOG_FILE;
    std::filesystem::path FREEZE_LOG_FILE;
    std::filesystem::path EXPANDED_PAGE_ERROR_LOG;
};

// Reads the environment and creates the data folder and its codex folder (errors ignored) the
// first time it is called; later calls return the same record.
const Config& config();

// Builds the record from explicit values without touching the disk (tests, tools).
Config make_config(const std::string& api_base_url, const std::string& website_url,
                   const std::string& support_ticket_url, const std::filesystem::path& data_dir);

// The data folder that the environment names: APPDATA, else the home folder, joined with
// "Corvale".
std::filesystem::path data_dir_from_environment();

std::string _darken_hex(std::string_view hex_color, double factor = 0.8);
std::string format_hotkey_display(std::string_view combo);

// UTF-8 text <-> filesystem paths, the same on every OS.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace corvale
