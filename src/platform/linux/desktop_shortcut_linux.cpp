// An XDG desktop entry in the folder `xdg-user-dir DESKTOP` names (the user's own, possibly
// translated, desktop folder), else the home folder's "Desktop".

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/desktop_shortcut.h"
#include "platform/process_info.h"

namespace corvale::platform {

namespace {

constexpr const char* SHORTCUT_NAME = "Corvale.desktop";
constexpr const char* OLD_SHORTCUT_NAME = "Questmate.desktop";

std::filesystem::path real_desktop_folder() {
    std::string found;
    // A fixed command line: nothing of ours is passed to the shell.
    if (std::FILE* pipe = ::popen("xdg-user-dir DESKTOP 2>/dev/null", "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            found += buffer;
        const int status = ::pclose(pipe);
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
            found.pop_back();
        std::error_code ec;
        if (status == 0 && !found.empty() && std::filesystem::is_directory(found, ec))
            return found;
    }
    std::printf(
        "[WARNING] Could not read real Desktop path from xdg-user-dir, falling back: '%s'\n",
        found.c_str());
    return home_folder() / "Desktop";
}

// An argument of Exec: quoted, with the characters the desktop entry format reserves escaped;
// "%" is doubled since it starts a field code.
std::string exec_argument(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Escaped once for the argument and once more for the string value holding it.
        if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            out += std::string("\\\\") + c;
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

// A string value: backslashes escaped (the format's own escape character).
std::string entry_value(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

void remove_old_shortcut(const std::filesystem::path& desktop) {
    const std::filesystem::path old = desktop / OLD_SHORTCUT_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(old, ec)))
        return;
    if (std::filesystem::remove(old, ec) && !ec) {
        std::printf("Removed old shortcut: %s\n", old.c_str());
    } else {
        std::printf("[WARNING] Could not remove old shortcut %s: %s\n", old.c_str(),
                    ec.message().c_str());
    }
}

// The error text, or "" when the entry was written.
std::string write_entry(const std::filesystem::path& entry_path,
                        const std::filesystem::path& executable) {
    const std::string exe = executable.string();
    const std::string folder = executable.parent_path().string();
    // A line break would end the value and start a key of its own.
    if (exe.find_first_of("\r\n") != std::string::npos)
        return "the program's path holds a line break";
    std::ofstream out(entry_path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot write " + entry_path.string();
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Corvale\n"
        << "Exec=" << exec_argument(exe) << "\n"
        << "Path=" << entry_value(folder) << "\n";
    std::error_code ec;
    const std::filesystem::path icon = executable.parent_path() / "corvale.png";
    if (std::filesystem::is_regular_file(icon, ec))
        out << "Icon=" << entry_value(icon.string()) << "\n";
    out << "Terminal=false\n";
    out.close();
    if (!out)
        return "cannot write " + entry_path.string();
    // File managers start only launchers marked executable.
    ::chmod(entry_path.c_str(), 0755);
    return "";
}

}  // namespace

bool create_desktop_shortcut(const std::filesystem::path& executable,
                             const std::filesystem::path& desktop_folder) {
    if (!is_installed_build(executable))
        return false;
    try {
        const std::filesystem::path desktop =
            desktop_folder.empty() ? real_desktop_folder() : desktop_folder;
        std::error_code ec;
        if (!std::filesystem::is_directory(desktop, ec)) {
            std::printf("[WARNING] Desktop path does not exist, skipping shortcut: %s\n",
                        desktop.c_str());
            return false;
        }
        remove_old_shortcut(desktop);
        const std::filesystem::path entry_path = desktop / SHORTCUT_NAME;
        if (const std::string error = write_entry(entry_path, executable); !error.empty()) {
            std::printf("[WARNING] Could not create desktop shortcut: %s\n", error.c_str());
            return false;
        }
        std::printf("Desktop shortcut created at: %s\n", entry_path.c_str());
        return true;
    } catch (const std::exception& e) {
        std::printf("[WARNING] Could not create desktop shortcut: %s\n", e.what());
        return false;
    }
}

}  // namespace corvale::platform
