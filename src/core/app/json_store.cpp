#include "core/app/json_store.h"

#include "core/app/json_parse.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace corvale {

namespace fs = std::filesystem;

namespace {

std::string random_part() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(10, 'x');
    for (char& c : out)
        c = digits[rng() % (sizeof digits - 1)];
    return out;
}

}  // namespace

std::string temporary_file_name(const fs::path& target, const std::string& random) {
    return "." + path_to_utf8(target.filename()) + "." + random + ".tmp";
}

std::optional<std::string> atomic_write_json(const fs::path& path, const json& value,
                                             std::optional<int> indent) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return ec.message();
    const fs::path folder = absolute.parent_path();
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return "cannot create folder " + path_to_utf8(folder) + ": " + ec.message();
    }

    std::string text;
    try {
        // Invalid UTF-8 inside a string is replaced rather than failing the whole save.
        text = value.dump(indent.value_or(-1), ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return e.what();
    }

    // A unique name in the target's folder, so the final rename stays on one filesystem.
    fs::path temp;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temp = folder / path_from_utf8(temporary_file_name(absolute, random_part()));
        file = platform::create_new_file(temp);
    }
    if (file == nullptr) {
        return "cannot create temporary file in " + path_to_utf8(folder) + ": " +
               std::generic_category().message(errno);
    }

    auto fail = [&](const std::string& message) -> std::optional<std::string> {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return message;
    };

    const size_t written = std::fwrite(text.data(), 1, text.size(), file);
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written != text.size()) {
        return fail("cannot write " + path_to_utf8(temp) + ": " +
                    std::generic_category().message(write_errno));
    }
    if (!closed)
        return fail("cannot close " + path_to_utf8(temp));

    fs::rename(temp, absolute, ec);
    if (ec)
        return fail("cannot replace " + path_to_utf8(absolute) + ": " + ec.message());
    return std::nullopt;
}

std::optional<json> read_json_file(const fs::path& path, std::uintmax_t max_bytes) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > max_bytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read what the opened file holds, not what the size said: a writer may have renamed a new
    // document over the path in between, and the opened file is always one whole document.
    std::string text;
    text.reserve(static_cast<size_t>(size));
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > max_bytes)
            return std::nullopt;
    }
    json parsed = parse_json(text);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

}  // namespace corvale
