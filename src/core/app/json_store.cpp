/*
 * Saves a document by writing it to a temporary file beside the target and renaming that over the
 * target, and reads documents back within a size limit. Reading tells a damaged file from one that
 * is merely absent, so that a caller can move the damaged one away with keep_aside before saving
 * again. The sweep for leftovers recognises files purely by the shape of their names, so
 * temporary_file_name, random_part and remove_stale_temporary_files have to change together.
 */
#include "core/app/json_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/app/json_parse.h"
#include "platform/files.h"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// Each thread has its own generator, seeded on first use, so no lock is needed.
std::string random_part() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(10, 'x');
    // sizeof counts the terminating null as well; taking 1 off leaves the 36 usable characters.
    for (char& c : out)
        c = digits[rng() % (sizeof digits - 1)];
    return out;
}

}  // namespace

// For "data/a.json" and "abcdefghij" this gives ".a.json.abcdefghij.tmp"; the folder is left out.
std::string temporary_file_name(const fs::path& target, const std::string& random) {
    return "." + path_to_utf8(target.filename()) + "." + random + ".tmp";
}

std::optional<std::string> atomic_write_json(const fs::path& path, const json& value,
                                             std::optional<int> indent) {
    // The whole text is made before any file is touched, so a failing dump leaves the target as it
    // was. An absent indent becomes -1, which the JSON library prints on one line.
    std::string text;
    try {
        // Invalid UTF-8 inside a string is replaced rather than failing the whole save.
        text = value.dump(indent.value_or(-1), ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return e.what();
    }
    return atomic_write_text(path, text);
}

std::optional<std::string> atomic_write_text(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // A bare name such as "a.json" has an empty parent path; the absolute form gives a real folder
    // for the temporary file.
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return ec.message();
    const fs::path folder = absolute.parent_path();
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return "cannot create folder " + path_to_utf8(folder) + ": " + ec.message();
    }

    // A unique name in the target's folder, so the final rename stays on one filesystem.
    fs::path temp;
    std::FILE* file = nullptr;
    // Each try draws a new random part; after 16 failures the save is given up.
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temp = folder / path_from_utf8(temporary_file_name(absolute, random_part()));
        file = platform::create_new_file(temp);
    }
    if (file == nullptr) {
        return "cannot create temporary file in " + path_to_utf8(folder) + ": " +
               std::generic_category().message(errno);
    }

    // For failures once the temporary file exists: removes it and passes the message on. The file
    // must be closed first, as Windows may refuse to delete an open one.
    auto fail = [&](const std::string& message) -> std::optional<std::string> {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return message;
    };

    const size_t written = std::fwrite(text.data(), 1, text.size(), file);
    // Kept now because fclose may change errno.
    const int write_errno = errno;
    // Closing flushes buffered bytes, so a full disk may show up only here. It happens before
    // either check, so both failure paths find the file closed.
    const bool closed = std::fclose(file) == 0;
    if (written != text.size()) {
        return fail("cannot write " + path_to_utf8(temp) + ": " +
                    std::generic_category().message(write_errno));
    }
    if (!closed)
        return fail("cannot close " + path_to_utf8(temp));

    // Until this step the target still holds its old content.
    fs::rename(temp, absolute, ec);
    if (ec)
        return fail("cannot replace " + path_to_utf8(absolute) + ": " + ec.message());
    return std::nullopt;
}

JsonDocument read_json_document(const fs::path& path, std::uintmax_t max_bytes) {
    JsonDocument found;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return found;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return found;
    // A file of exactly max_bytes is still accepted.
    if (size > max_bytes) {
        found.damaged = true;
        return found;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return found;
    // Read what the opened file holds, not what the size said: a writer may have renamed a new
    // document over the path in between, and the opened file is always one whole document.
    std::string text;
    text.reserve(static_cast<size_t>(size));
    char chunk[64 * 1024];
    // The last, short read fails the stream but still delivers bytes, hence the gcount test. A
    // file of 100000 bytes comes as 65536, then 34464, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > max_bytes) {
            found.damaged = true;
            return found;
        }
    }
    // An empty file is not JSON, so it ends up as damaged; so does one nested deeper than
    // parse_json allows.
    json parsed = parse_json(text);
    if (parsed.is_discarded())
        found.damaged = true;
    else
        found.value = std::move(parsed);
    return found;
}

// Drops the damaged flag, so a missing file and a corrupt one look the same to the caller.
std::optional<json> read_json_file(const fs::path& path, std::uintmax_t max_bytes) {
    return read_json_document(path, max_bytes).value;
}

std::optional<std::string> keep_aside(const fs::path& file, const char* what) {
    std::error_code ec;
    const std::string base = path_to_utf8(file) + ".unreadable";
    fs::path target = path_from_utf8(base);
    // An error from exists also enters the body, where it ends the search. If "a.json.unreadable"
    // is taken, "a.json.unreadable-2" is tried next.
    for (int n = 2; fs::exists(target, ec) || ec; ++n) {
        if (ec)
            return ec.message();
        target = path_from_utf8(base + "-" + std::to_string(n));
    }
    fs::rename(file, target, ec);
    if (ec)
        return "cannot keep the unreadable file " + path_to_utf8(file) + ": " + ec.message();
    std::printf("[WARNING] The %s file was unreadable; kept it as %s\n", what,
                path_to_utf8(target).c_str());
    std::fflush(stdout);
    return std::nullopt;
}

int remove_stale_temporary_files(const fs::path& folder, std::chrono::seconds min_age) {
    int removed = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        // ".{name}.{10 random characters}.tmp", as temporary_file_name makes them.
        constexpr size_t random_length = 10;
        // The shortest match has 1 + 1 + 1 + 10 + 4 = 17 characters, as in ".a.abcdefghij.tmp",
        // whose second full stop is at 17 - 4 - 10 - 1 = 2. The length test comes first so that
        // these subtractions cannot wrap below zero.
        if (name.size() < 1 + 1 + 1 + random_length + 4 || name.front() != '.' ||
            !name.ends_with(".tmp") || name[name.size() - 4 - random_length - 1] != '.')
            continue;
        const std::string_view random =
            std::string_view(name).substr(name.size() - 4 - random_length, random_length);
        if (!std::all_of(random.begin(), random.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
            continue;
        // A separate error code per file, so that one unreadable entry does not end the loop.
        std::error_code file_ec;
        if (!it->is_regular_file(file_ec) || file_ec)
            continue;
        const auto written = it->last_write_time(file_ec);
        // A recent file may belong to a save still in progress, perhaps in another process.
        if (file_ec || now - written < min_age)
            continue;
        if (fs::remove(it->path(), file_ec))
            ++removed;
    }
    return removed;
}

}  // namespace corvale
