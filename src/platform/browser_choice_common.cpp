/*
 * Opens a web link by trying an ordered list of browser executables and falling back to the system
 * default. The link is checked first, so a refused one reaches no launcher at all. The preference
 * is then reduced to a lower-case key, and the system object turns that key into candidate paths.
 * The Windows and Linux candidate builders here only produce paths in order of preference; whether
 * a path exists and starts is settled later, one candidate at a time. Apart from a constant table,
 * nothing is kept between calls.
 */
#include "platform/browser_choice.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace corvale::platform {

namespace {

// The views point at string literals in the table below, so they stay valid for the whole run;
// text from a temporary string would dangle.
struct LinuxBrowser {
    std::string_view key;
    std::vector<std::string_view> executables;
    std::vector<std::string_view> desktop_entries;
};

// Built once, on the first call. The order inside each row is the order in which the programs are
// tried.
const std::vector<LinuxBrowser>& linux_browsers() {
    static const std::vector<LinuxBrowser> table = {
        {"chrome",
         {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"},
         {"google-chrome.desktop", "chromium.desktop"}},
        {"firefox", {"firefox", "firefox-esr"}, {"firefox.desktop", "firefox-esr.desktop"}},
        {"edge",
         {"microsoft-edge", "microsoft-edge-stable"},
         {"microsoft-edge.desktop", "microsoft-edge-stable.desktop"}},
    };
    return table;
}

// The program of a desktop entry's Exec line (its first word, quotes removed).
std::string desktop_exec_program(const std::filesystem::path& entry) {
    // A file that cannot be opened makes the first getline fail, so the result is empty and the
    // caller skips the entry.
    std::ifstream in(entry);
    std::string line;
    bool in_main_group = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // Other groups, such as "[Desktop Action new-window]", may have Exec lines of their
            // own; only the main group's line starts the browser normally.
            in_main_group = line.rfind("[Desktop Entry]", 0) == 0;
            continue;
        }
        if (!in_main_group || line.rfind("Exec=", 0) != 0)
            continue;
        std::string rest = line.substr(5);
        // A quoted program may contain spaces: "/opt/my browser/run" %U gives /opt/my browser/run.
        // Without a closing quote the result is empty.
        if (!rest.empty() && rest[0] == '"') {
            const std::size_t close = rest.find('"', 1);
            return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
        }
        // For "/usr/bin/firefox %u" this keeps "/usr/bin/firefox"; with no space, find gives npos
        // and the whole text is kept.
        return rest.substr(0, rest.find(' '));
    }
    return {};
}

}  // namespace

// " Chrome " becomes "chrome", the form the candidate tables compare with. The casts to unsigned
// char are needed because isspace and tolower are undefined for negative values.
std::string normalize_browser_preference(std::string_view preferred_browser) {
    std::size_t begin = 0;
    std::size_t end = preferred_browser.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(preferred_browser[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(preferred_browser[end - 1])))
        --end;
    std::string key(preferred_browser.substr(begin, end - begin));
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key == "system default" ? std::string() : key;
}

bool is_openable_web_url(std::string_view url) {
    std::size_t scheme_end = 0;
    // Only the URL side is lower-cased, so the prefix passed in must already be lower case.
    auto lower_starts = [&](std::string_view prefix) {
        if (url.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    if (lower_starts("https://"))
        scheme_end = 8;
    else if (lower_starts("http://"))
        scheme_end = 7;
    else
        return false;
    for (char c : url) {
        // Unsigned, so that bytes of 0x80 and above do not turn negative and count as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        // Spaces, quotes and control characters could split or reinterpret a command line.
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '`')
            return false;
    }
    const std::size_t host_end = url.find_first_of("/?#", scheme_end);
    const std::string_view authority = url.substr(scheme_end, host_end - scheme_end);
    const std::size_t at = authority.rfind('@');
    const std::string_view host =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

std::vector<std::filesystem::path> windows_browser_candidates(const std::string& key,
                                                              const std::string& local_app_data) {
    std::vector<std::string> texts;
    if (key == "chrome") {
        texts.emplace_back(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)");
        texts.emplace_back(R"(C:\Program Files (x86)\Google\Chrome\Application\chrome.exe)");
        if (!local_app_data.empty())
            texts.emplace_back(local_app_data + R"(\Google\Chrome\Application\chrome.exe)");
    } else if (key == "firefox") {
        texts.emplace_back(R"(C:\Program Files\Mozilla Firefox\firefox.exe)");
        texts.emplace_back(R"(C:\Program Files (x86)\Mozilla Firefox\firefox.exe)");
    } else if (key == "edge") {
        texts.emplace_back(R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)");
        texts.emplace_back(R"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)");
    }
    // UTF-8 on every OS (the per-user folder may hold any character).
    std::vector<std::filesystem::path> out;
    for (const auto& t : texts)
        out.emplace_back(std::u8string(t.begin(), t.end()));
    return out;
}

std::vector<std::filesystem::path> split_search_path(const std::string& list) {
    std::vector<std::filesystem::path> out;
    std::size_t start = 0;
    // "<=" lets a trailing colon put start at list.size(), where substr still gives a valid empty
    // part.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string part =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry traditionally means the current directory; skipping it keeps that
        // folder out of the browser search.
        if (!part.empty())
            out.emplace_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::vector<std::filesystem::path> linux_browser_candidates(
    const std::string& key, const std::string& path_env,
    const std::vector<std::filesystem::path>& data_dirs,
    const std::function<bool(const std::filesystem::path&)>& file_exists) {
    std::vector<std::filesystem::path> out;
    const LinuxBrowser* browser = nullptr;
    for (const auto& b : linux_browsers())
        if (b.key == key)
            browser = &b;
    // An unknown key gives an empty list, which sends open_url_with straight to the system
    // default.
    if (browser == nullptr)
        return out;
    const std::vector<std::filesystem::path> dirs = split_search_path(path_env);
    // The first folder holding the name wins, as in a shell; an empty path means not found.
    auto on_path = [&](const std::string& name) {
        for (const auto& dir : dirs) {
            const std::filesystem::path candidate = dir / name;
            if (file_exists(candidate))
                return candidate;
        }
        return std::filesystem::path();
    };
    for (std::string_view exe : browser->executables)
        if (auto found = on_path(std::string(exe)); !found.empty())
            out.push_back(found);
    for (const auto& data_dir : data_dirs) {
        for (std::string_view entry : browser->desktop_entries) {
            const std::filesystem::path file = data_dir / "applications" / std::string(entry);
            if (!file_exists(file))
                continue;
            const std::string program = desktop_exec_program(file);
            if (program.empty())
                continue;
            // A program with a slash is taken as written, its existence being checked only by
            // open_url_with; a bare name is looked up on PATH. The same program may therefore be
            // listed twice.
            std::filesystem::path resolved = program.find('/') != std::string::npos
                                                 ? std::filesystem::path(program)
                                                 : on_path(program);
            if (!resolved.empty())
                out.push_back(resolved);
        }
    }
    return out;
}

OpenedWith open_url_with(const BrowserSystem& system, const std::string& url,
                         const std::string& preferred_browser, std::filesystem::path* started) {
    if (!is_openable_web_url(url)) {
        std::printf("[WARNING] Refused to open a link that is not a web address: %.200s\n",
                    url.c_str());
        std::fflush(stdout);
        return OpenedWith::refused;
    }
    const std::string key = normalize_browser_preference(preferred_browser);
    // An empty key means the system default, so no candidates are asked for.
    if (!key.empty() && system.candidates) {
        for (const auto& candidate : system.candidates(key)) {
            if (!system.file_exists(candidate))
                continue;
            // A browser that exists but fails to start does not end the search; the next candidate
            // gets its turn. `started` is written only on success.
            if (system.start(candidate, url)) {
                if (started != nullptr)
                    *started = candidate;
                return OpenedWith::browser;
            }
        }
    }
    return system.open_default(url) ? OpenedWith::system_default : OpenedWith::failed;
}

void open_url(const std::string& url, const std::string& preferred_browser) {
    (void)open_url_with(native_browser_system(), url, preferred_browser);
}

}  // namespace corvale::platform
