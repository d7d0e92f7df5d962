/*
 * Supplies the Linux table of functions for finding and starting a web browser, built on the first
 * request and shared afterwards. Opening a link walks PATH for xdg-open and hands it to the same
 * double-fork launcher that starts a named browser. Listing candidates reads PATH and the data
 * folders from the environment at each call, so later changes to them are seen, and leaves the
 * matching to linux_browser_candidates.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/browser_choice.h"

namespace corvale::platform {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Starts `program url` detached from this process (a grandchild, so nothing is left to reap)
// and without a shell; true once the program image is running.
bool spawn_detached(const std::filesystem::path& program, const std::string& url) {
    // Everything the children touch is made before fork: only async-signal-safe calls follow.
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>(url.c_str()),
                            nullptr};
    int report[2];
    // Close-on-exec turns a successful execv into end of file for the reader. Without it the
    // started program would inherit the write end and the parent's read would block for as long as
    // that program held it.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An empty pipe alone does not prove success: if the second fork fails, nothing is written
    // either. The child's exit status of 1 tells that case apart.
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Nothing read: exec succeeded and closed the pipe.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::vector<std::filesystem::path> data_dirs() {
    std::vector<std::filesystem::path> dirs;
    // An empty variable counts as unset. With both XDG variables unset and HOME=/home/u, the list
    // starts with /home/u/.local/share, followed by the folders split from the default below.
    if (std::string home = env_text("XDG_DATA_HOME"); !home.empty())
        dirs.emplace_back(home);
    else if (std::string h = env_text("HOME"); !h.empty())
        dirs.emplace_back(std::filesystem::path(h) / ".local/share");
    std::string shared = env_text("XDG_DATA_DIRS");
    if (shared.empty())
        shared = "/usr/local/share:/usr/share";
    for (auto& dir : split_search_path(shared))
        dirs.push_back(std::move(dir));
    return dirs;
}

bool plain_file_exists(const std::filesystem::path& path) {
    // The error code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

const BrowserSystem& native_browser_system() {
    static const BrowserSystem system = [] {
        BrowserSystem s;
        s.file_exists = plain_file_exists;
        s.start = spawn_detached;
        s.open_default = [](const std::string& url) {
            // xdg-open where PATH finds it; no shell in between.
            for (const auto& dir : split_search_path(env_text("PATH"))) {
                const std::filesystem::path candidate = dir / "xdg-open";
                // Only the first executable match is tried; if it fails to start, the result is
                // false and later folders are not searched.
                if (is_executable_file(candidate))
                    return spawn_detached(candidate, url);
            }
            std::printf("[WARNING] No xdg-open to open a link with.\n");
            std::fflush(stdout);
            return false;
        };
        s.candidates = [](const std::string& key) {
            return linux_browser_candidates(
                key, env_text("PATH"), data_dirs(),
                [](const std::filesystem::path& p) { return plain_file_exists(p); });
        };
        return s;
    }();
    return system;
}

}  // namespace corvale::platform
