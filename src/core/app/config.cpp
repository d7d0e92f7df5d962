/*
 * Builds the record of endpoints and data paths that the rest of the program reads, holds the
 * default settings document, and formats colours and hotkeys for display. On the first call,
 * config() takes each endpoint from the environment or its built-in default, passes them with the
 * data folder to make_config, then creates some of the folders. The record and the settings
 * defaults are function-local statics: each is built once, even when several threads ask first at
 * the same time, and is handed out as a const reference. Changing an environment variable after
 * that first call therefore has no effect on the record.
 */
#include "core/app/config.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/process_info.h"

namespace corvale {

namespace {

// Hosted defaults; every development and test run points these at the local backend.
constexpr const char* DEFAULT_API_BASE_URL = "https://api.corvale.app";
constexpr const char* DEFAULT_WEBSITE_URL = "https://corvale.app";
constexpr const char* DEFAULT_SUPPORT_TICKET_URL = "https://corvale.app/support/ticket";

// Copies the value into a string at once, because the storage getenv points to may change when the
// environment does.
std::string env_or(const char* name, const char* fallback) {
    // A variable that is set, even to an empty string, replaces the default.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string(fallback);
}

// Returns 0 to 15, or -1 for any other character; 0 can't signal an error because it is a valid
// digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

const json& DEFAULT_SETTINGS() {
    // The json type is ordered_json, so the order of these assignments is the order of the keys
    // when the document is serialised.
    static const json defaults = [] {
        json d = json::object();
        d["accent"] = "#8B6BFF";
        d["alpha"] = 0.93;
        d["font_size"] = 13;
        d["default_include_screen"] = false;
        // A literal of its own, like the accent above: it matches DEFAULT_HOTKEY in the header but
        // isn't derived from it, so a new default has to be entered in both places.
        d["hotkey"] = "<ctrl>+<alt>+g";
        d["tts_enabled"] = false;
        d["voice_wake_enabled"] = false;
        d["voice_wake_phrase"] = "hey ondrel";
        d["system_overlay_enabled"] = false;
        d["auto_detect_game_enabled"] = true;
        d["default_panel_view"] = "compact";
        d["expanded_sidebar_collapsed"] = false;
        d["expanded_context_collapsed"] = false;
        d["capture_monitor"] = "auto";
        d["has_seen_welcome"] = false;
        d["has_completed_product_tour"] = false;
        d["product_tour_version"] = 0;
        d["ondrel_onboarding_deferred_until"] = 0;
        d["has_created_shortcut_corvale"] = false;
        d["preferred_browser"] = "System default";
        d["floating_pill_enabled"] = true;
        // Null keeps the key in the document without a value, so a reader must test for null
        // before converting it to a number.
        d["pill_x"] = nullptr;
        d["pill_y"] = nullptr;
        d["pill_style"] = "ondra_rune";
        d["pill_anchor"] = nullptr;
        d["pill_monitor"] = nullptr;
        return d;
    }();
    return defaults;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // Going through u8string marks the bytes as UTF-8; a path built from plain char text would be
    // read in the native narrow encoding, which on Windows is usually a code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::filesystem::path data_dir_from_environment() {
    const char* appdata = std::getenv("APPDATA");
    std::filesystem::path base;
    if (appdata != nullptr) {
        base = path_from_utf8(appdata);
    } else {
        const std::filesystem::path home = platform::home_folder();
        // With no home folder either, the result is relative: Corvale under the current working
        // directory.
        base = home.empty() ? std::filesystem::path(".") : home;
    }
    return base / "Corvale";
}

Config make_config(const std::string& api_base_url, const std::string& website_url,
                   const std::string& support_ticket_url, const std::filesystem::path& data_dir) {
    Config c;
    c.API_BASE_URL = api_base_url;
    c.WEBSITE_URL = website_url;
    c.SUPPORT_TICKET_URL = support_ticket_url;
    c.DATA_DIR = data_dir;
    // Every path below hangs off data_dir, so a caller that passes a temporary folder keeps all of
    // its files inside it.
    c.SETTINGS_FILE = data_dir / "companion_settings.json";
    c.AUTH_TOKEN_FILE = data_dir / "auth_token.json";
    c.GAME_PROFILES_FILE = data_dir / "game_profiles.json";
    c.HISTORY_FILE = data_dir / "history.json";
    c.BOOKMARKS_FILE = data_dir / "bookmarks.json";
    c.SAVED_BUILDS_FILE = data_dir / "saved_builds.json";
    c.LOADOUT_IMAGES_CACHE_DIR = data_dir / "loadout-images";
    c.GAME_ART_CACHE_DIR = data_dir / "game-art";
    c.CODEX_DIR = data_dir / "codex";
    c.VOICE_CACHE_DIR = data_dir / "voice-cache";
    c.LOG_FILE = data_dir / "companion.log";
    c.FREEZE_LOG_FILE = data_dir / "freeze_diagnostic.log";
    c.EXPANDED_PAGE_ERROR_LOG = data_dir / "expanded_page_error.log";
    return c;
}

const Config& config() {
    static const Config loaded = [] {
        Config c = make_config(env_or("COMPANION_API_URL", DEFAULT_API_BASE_URL),
                               env_or("COMPANION_WEBSITE_URL", DEFAULT_WEBSITE_URL),
                               env_or("QUARROW_SUPPORT_TICKET_URL", DEFAULT_SUPPORT_TICKET_URL),
                               data_dir_from_environment());
        // The error_code overloads report failure through ec instead of throwing, so an unwritable
        // disk still yields a usable record. Code that writes into these folders must handle their
        // absence.
        std::error_code ec;
        std::filesystem::create_directories(c.DATA_DIR, ec);
        std::filesystem::create_directories(c.CODEX_DIR, ec);
        std::filesystem::create_directories(c.LOADOUT_IMAGES_CACHE_DIR, ec);
        return c;
    }();
    return loaded;
}

// Scales each channel and drops the fraction. With factor 0.8, #8B6BFF has channels 139, 107 and
// 255, which become 111, 85 and 204, giving #6f55cc in lowercase.
std::string _darken_hex(std::string_view hex_color, double factor) {
    if (!hex_color.empty() && hex_color.front() == '#')
        hex_color.remove_prefix(1);
    int channels[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        int hi = 0;
        int lo = 0;
        // Channel i needs 2 * i + 2 characters; when they are missing, hi and lo stay 0 and the
        // channel comes out as 0. Characters after the sixth are ignored.
        if (hex_color.size() >= static_cast<size_t>(2 * i + 2)) {
            hi = hex_digit(hex_color[2 * i]);
            lo = hex_digit(hex_color[2 * i + 1]);
        }
        // One bad digit zeroes its whole channel and leaves the others alone.
        const int value = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
        int scaled = static_cast<int>(std::trunc(value * factor));
        // Clamping to 0 to 255 keeps each channel at two hex digits, so the text always fits the
        // eight bytes of out, terminator included.
        if (scaled < 0)
            scaled = 0;
        if (scaled > 255)
            scaled = 255;
        channels[i] = scaled;
    }
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
    return out;
}

// Drops the angle brackets, then capitalises each part between plus signs: <ctrl>+<alt>+<f9>
// becomes Ctrl+Alt+F9.
std::string format_hotkey_display(std::string_view combo) {
    std::string stripped;
    for (char c : combo) {
        if (c != '<' && c != '>')
            stripped += c;
    }
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t plus = stripped.find('+', start);
        std::string part =
            stripped.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (part.size() == 1) {
            // The cast to unsigned char matters because toupper is undefined for negative values
            // other than EOF, which a plain char can hold.
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        } else if (!part.empty()) {
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            for (size_t i = 1; i < part.size(); ++i) {
                part[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(part[i])));
            }
        }
        out += part;
        if (plus == std::string::npos)
            break;
        out += '+';
        // After a trailing plus, start equals the length, which substr accepts; the last part is
        // then empty and the plus stays in the output.
        start = plus + 1;
    }
    return out;
}

}  // namespace corvale
