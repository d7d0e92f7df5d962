/*
 * Turns text into WAV bytes with an espeak-ng child process joined by two pipes. synthesize_wav
 * writes all the text first, then hands each block read to on_data until end of file, and judges
 * success by the exit status. A piped WAV header can't hold final sizes, so a caller that has
 * gathered the whole output can pass it to fix_wav_sizes.
 */
#include "speech.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace devserver {

namespace {

// Bounds the whole read loop, not each block; the clock starts once the text has been written.
constexpr int kTimeoutMs = 30000;

// Lowest byte first, as RIFF requires: 300 (0x12C) is stored as 2C 01 00 00.
void put_le32(std::string& wav, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Leaves anything shorter than 44 bytes or without the RIFF/WAVE marks untouched. With 1044 bytes
// and "data" at offset 36, the RIFF size becomes 1036 and the data size 1000.
void fix_wav_sizes(std::string& wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
        return;
    put_le32(wav, 4, static_cast<uint32_t>(wav.size() - 8));
    // Walk the chunks to the data chunk; espeak-ng writes it right after "fmt ".
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size = static_cast<uint8_t>(wav[at + 4]) | static_cast<uint8_t>(wav[at + 5]) << 8 |
                        static_cast<uint8_t>(wav[at + 6]) << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 7])) << 24;
        if (wav.compare(at, 4, "data") == 0) {
            put_le32(wav, at + 4, static_cast<uint32_t>(wav.size() - at - 8));
            return;
        }
        at += 8 + size;
    }
}

bool synthesize_wav(const std::string& text, const std::function<bool(const std::string&)>& on_data,
                    std::string& error) {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the original ends; a stray copy of in[1] there
    // would stop it seeing end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char prog[] = "espeak-ng";
    char a1[] = "--stdin", a2[] = "--stdout", a3[] = "-v", a4[] = "en-us";
    char* argv[] = {prog, a1, a2, a3, a4, nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of out[1], or read would never report end of file.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        error = std::string("could not start espeak-ng: ") + std::strerror(rc);
        return false;
    }
    // Text is small (bounded by the route), so it fits the pipe without blocking.
    std::string input = text + "\n";
    size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // Closing the pipe is what tells espeak-ng that the text is complete.
    close(in[1]);

    bool ok = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    char buffer[16384];
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) {
            error = "espeak-ng took too long";
            ok = false;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll timeout returns 0 and goes back to the deadline check, which sets the error.
        if (ready <= 0)
            continue;
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (!on_data(std::string(buffer, static_cast<size_t>(n)))) {
            error = "stopped";
            ok = false;
            break;
        }
    }
    close(out[0]);
    if (!ok)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status counts only when nothing failed earlier, so "stopped" and the timeout
    // message survive the kill.
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        error = "espeak-ng failed";
        ok = false;
    }
    return ok;
}

}  // namespace devserver
