#include "core/app/array_store.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/app/json_store.h"
#include "platform/files.h"

namespace corvale {

namespace fs = std::filesystem;

namespace {

using platform::FileIdentity;

using CacheKey = fs::path::string_type;

CacheKey cache_key(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return (ec ? file : absolute).lexically_normal().native();
}

// The last parsed (or written) array of each store file with the identity it had then.
class ParsedFiles {
  public:
    std::shared_ptr<const json> find(const CacheKey& key, const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(key);
        if (found == files_.end())
            return nullptr;
        if (found->second.identity == identity)
            return found->second.document;
        files_.erase(found);
        return nullptr;
    }

    void remember(const CacheKey& key, const FileIdentity& identity,
                  std::shared_ptr<const json> document) {
        std::lock_guard lock(mutex_);
        files_[key] = Entry{identity, std::move(document)};
    }

    void forget(const CacheKey& key) {
        std::lock_guard lock(mutex_);
        files_.erase(key);
    }

    // Forgets the file only while it still holds `document`.
    void release(const CacheKey& key, const std::shared_ptr<const json>& document) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(key);
        if (found != files_.end() && found->second.document == document)
            files_.erase(found);
    }

    // Held across a write and the look at its result, so that two threads saving one file
    // cannot record one's identity with the other's document.
    std::mutex& writing() { return writing_; }

  private:
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const json> document;
    };
    std::mutex mutex_;
    std::mutex writing_;
    std::unordered_map<CacheKey, Entry> files_;
};

ParsedFiles& parsed_files() {
    // Never destroyed: a worker may still read a store while the process ends.
    static auto* files = new ParsedFiles();
    return *files;
}

// Created mutable so that take_entries() may move out of a document it owns alone.
std::shared_ptr<const json> share(json value) {
    return std::make_shared<json>(std::move(value));
}

bool is_ascii(std::string_view text) {
    unsigned char seen = 0;
    for (const char c : text)
        seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool is_valid_text(const std::string& text) {
    return is_ascii(text) || is_valid_utf8(text);
}

// Brings a written document to the exact value that parsing the written file gives, so that
// serving it from memory reads the same as reading the file. False when that cannot be had here
// (text that the writer replaces, numbers written as null, binary values): the file is then read.
bool settle_as_parsed(json& value) {
    switch (value.type()) {
        case json::value_t::object:
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!is_valid_text(it.key()) || !settle_as_parsed(it.value()))
                    return false;
            }
            return true;
        case json::value_t::array:
            for (json& element : value) {
                if (!settle_as_parsed(element))
                    return false;
            }
            return true;
        case json::value_t::string:
            return is_valid_text(value.get_ref<const std::string&>());
        case json::value_t::number_integer: {
            // The reader gives every non-negative integer as unsigned.
            const auto number = value.get<json::number_integer_t>();
            if (number >= 0)
                value = static_cast<json::number_unsigned_t>(number);
            return true;
        }
        case json::value_t::number_float:
            return std::isfinite(value.get<json::number_float_t>());
        case json::value_t::binary:
        case json::value_t::discarded:
            return false;
        default:
            return true;
    }
}

}  // namespace

StoredArray read_store_array(const fs::path& file) {
    const CacheKey key = cache_key(file);
    StoredArray stored;
    std::error_code ec;
    // A file replaced while we read it (a save on another thread) can read as a torn document;
    // its identity then differs from the one looked at first, and it is simply read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Examined before it is read: a change in between gives a newer identity than the one
        // kept with what was read, so the next call reads the file again rather than trusting it.
        const std::optional<FileIdentity> identity = platform::file_identity(file);
        if (identity) {
            if (std::shared_ptr<const json> cached = parsed_files().find(key, *identity))
                return StoredArray{std::move(cached), false};
        } else {
            parsed_files().forget(key);
        }
        if (!fs::exists(file, ec) && !ec) {
            stored.document = share(json::array());
            return stored;
        }
        if (std::optional<json> parsed = read_json_file(file); parsed && parsed->is_array()) {
            stored.document = share(std::move(*parsed));
            if (identity)
                parsed_files().remember(key, *identity, stored.document);
            return stored;
        }
        if (platform::file_identity(file) == identity)
            break;
    }
    stored.document = share(json::array());
    // An empty file holds nothing worth keeping.
    const auto size = fs::file_size(file, ec);
    stored.unreadable = ec || size > 0;
    return stored;
}

json take_entries(const fs::path& file, StoredArray& stored) {
    std::shared_ptr<const json> document = std::move(stored.document);
    if (!document)
        return json::array();
    parsed_files().release(cache_key(file), document);
    if (document.use_count() == 1) {
        // Out of the cache and held by no one else, so no other thread can reach it any more;
        // the fence orders our edits after the last reads of whoever let go of it.
        std::atomic_thread_fence(std::memory_order_acquire);
        return std::move(const_cast<json&>(*document));
    }
    return *document;
}

void write_store_array(const fs::path& file, const StoredArray& before, json entries,
                       const char* what) {
    const CacheKey key = cache_key(file);
    std::lock_guard writing(parsed_files().writing());
    std::optional<std::string> error;
    if (before.unreadable)
        error = keep_aside(file, what);
    if (!error)
        error = atomic_write_json(file, entries, 2);
    if (error) {
        parsed_files().forget(key);
        std::printf("[WARNING] Could not save %s: %s\n", what, error->c_str());
        std::fflush(stdout);
        return;
    }
    // Keep what we wrote under the identity the written file has now, rather than only dropping
    // the old copy: a file replaced by someone else with the same size within one clock tick is
    // the one change identity cannot see, and recording our own result means that can never
    // happen between our own writes and reads. The program runs once per user and our own writes
    // take turns, so nobody else writes between the rename and this look.
    const std::optional<FileIdentity> identity = platform::file_identity(file);
    if (identity && identity->size <= MAX_JSON_FILE_BYTES && settle_as_parsed(entries))
        parsed_files().remember(key, *identity, share(std::move(entries)));
    else
        parsed_files().forget(key);
}

double unix_time_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> known_game_names(const fs::path& file) {
    std::set<std::string> games;
    const StoredArray stored = read_store_array(file);
    for (const json& entry : stored.entries()) {
        if (!entry.is_object())
            continue;
        const auto game = entry.find("game_name");
        if (game != entry.end() && game->is_string() &&
            !game->get_ref<const std::string&>().empty())
            games.insert(game->get<std::string>());
    }
    return {games.begin(), games.end()};
}

}  // namespace corvale
