#include "core/app/array_store.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/app/json_store.h"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// Moves the file to "{file}.unreadable" (or "-2", "-3" ... when taken). Returns the error text.
std::optional<std::string> keep_aside(const fs::path& file, const char* what) {
    std::error_code ec;
    const std::string base = path_to_utf8(file) + ".unreadable";
    fs::path target = path_from_utf8(base);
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

}  // namespace

StoredArray read_store_array(const fs::path& file) {
    StoredArray stored;
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec)
        return stored;
    if (std::optional<json> parsed = read_json_file(file); parsed && parsed->is_array()) {
        stored.entries = std::move(*parsed);
        return stored;
    }
    // An empty file holds nothing worth keeping.
    const auto size = fs::file_size(file, ec);
    stored.unreadable = ec || size > 0;
    return stored;
}

void write_store_array(const fs::path& file, const StoredArray& before, const json& entries,
                       const char* what) {
    std::optional<std::string> error;
    if (before.unreadable)
        error = keep_aside(file, what);
    if (!error)
        error = atomic_write_json(file, entries, 2);
    if (error) {
        std::printf("[WARNING] Could not save %s: %s\n", what, error->c_str());
        std::fflush(stdout);
    }
}

double unix_time_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace corvale
