#include "core/app/array_store.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/app/json_store.h"
#include "core/app/store_writer.h"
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

// Eight bytes at a time: every save looks at all the text it holds (30 MB for a history of long
// answers), so this runs on the main loop once per byte saved.
bool is_ascii(std::string_view text) {
    std::uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        seen |= word;
    }
    for (; i < text.size(); ++i)
        seen |= static_cast<unsigned char>(text[i]);
    return (seen & 0x8080808080808080ull) == 0;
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

// Each written file's entries and their texts, so that a save rewrites only the entries that
// changed (a history save typically changes one of hundreds). The entries are the writer's own
// copies, never the saved document: holding that would make the next take_entries() copy it on
// the main loop.
class EntryTexts {
  public:
    std::string compose(const CacheKey& key, const json& document) {
        std::lock_guard lock(mutex_);
        Written& last = files_[key];
        std::unordered_map<std::string_view, size_t> by_id;
        for (size_t i = 0; i < last.entries.size(); ++i) {
            if (const std::string* id = entry_id(last.entries[i]))
                by_id.emplace(*id, i);
        }
        Written next;
        next.entries.reserve(document.size());
        next.texts.reserve(document.size());
        // Two entries may share an id; each old text is handed on once.
        std::vector<bool> used(last.entries.size(), false);
        std::vector<std::optional<size_t>> kept(document.size());
        size_t total = 2;
        for (size_t i = 0; i < document.size(); ++i) {
            const json& entry = document[i];
            std::optional<size_t> before;
            if (const std::string* id = entry_id(entry)) {
                if (const auto found = by_id.find(*id); found != by_id.end())
                    before = found->second;
            } else if (i < last.entries.size()) {
                before = i;
            }
            if (before && !used[*before] && last.entries[*before] == entry) {
                used[*before] = true;
                kept[i] = before;
                next.texts.push_back(std::move(last.texts[*before]));
            } else {
                next.texts.push_back(entry.dump(-1, ' ', false, json::error_handler_t::replace));
            }
            total += next.texts.back().size() + 1;
        }
        // Only changed entries are copied; by_id is not used past this point.
        for (size_t i = 0; i < document.size(); ++i)
            next.entries.push_back(kept[i] ? std::move(last.entries[*kept[i]]) : document[i]);
        std::string text;
        text.reserve(total);
        text += '[';
        for (size_t i = 0; i < next.texts.size(); ++i) {
            if (i > 0)
                text += ',';
            text += next.texts[i];
        }
        text += ']';
        last = std::move(next);
        return text;
    }

    void forget(const CacheKey& key) {
        std::lock_guard lock(mutex_);
        files_.erase(key);
    }

  private:
    static const std::string* entry_id(const json& entry) {
        if (!entry.is_object())
            return nullptr;
        const auto id = entry.find("id");
        return id != entry.end() && id->is_string() ? &id->get_ref<const std::string&>() : nullptr;
    }

    struct Written {
        std::vector<json> entries;
        std::vector<std::string> texts;
    };
    std::mutex mutex_;
    std::unordered_map<CacheKey, Written> files_;
};

EntryTexts& entry_texts() {
    static auto* texts = new EntryTexts();
    return *texts;
}

// Writes a compact array file (earlier files were indented; the reader takes both) and keeps
// what was written as the file's parsed content. `document` holds `entries` when it was settled.
void write_array_file(const fs::path& file, const CacheKey& key,
                      const std::shared_ptr<const json>& document, const json& entries,
                      const char* what) {
    std::lock_guard writing(parsed_files().writing());
    std::optional<std::string> error;
    if (document)
        error = atomic_write_text(file, entry_texts().compose(key, *document));
    else
        error = atomic_write_json(file, entries, std::nullopt);
    if (error) {
        parsed_files().forget(key);
        entry_texts().forget(key);
        std::printf("[WARNING] Could not save %s: %s\n", what, error->c_str());
        std::fflush(stdout);
        return;
    }
    if (!document)
        entry_texts().forget(key);
    // Keep what we wrote under the identity the written file has now, rather than only dropping
    // the old copy: a file replaced by someone else with the same size within one clock tick is
    // the one change identity cannot see, and recording our own result means that can never
    // happen between our own writes and reads. The program runs once per user and our own writes
    // take turns, so nobody else writes between the rename and this look.
    const std::optional<FileIdentity> identity = platform::file_identity(file);
    if (document && identity && identity->size <= MAX_JSON_FILE_BYTES)
        parsed_files().remember(key, *identity, document);
    else
        parsed_files().forget(key);
}

}  // namespace

StoredArray read_store_array(const fs::path& file) {
    // A save still on its way to the disk is what the file is about to hold.
    if (std::shared_ptr<const json> pending = store_writer().pending(file))
        return StoredArray{std::move(pending), false};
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
    // Moved aside now, before the save is queued: the pending document replaces what it held.
    if (before.unreadable) {
        std::lock_guard writing(parsed_files().writing());
        if (const std::optional<std::string> error = keep_aside(file, what)) {
            parsed_files().forget(key);
            std::printf("[WARNING] Could not save %s: %s\n", what, error->c_str());
            std::fflush(stdout);
            return;
        }
    }
    // Served from memory until written, so it must read as the file will.
    if (!settle_as_parsed(entries)) {
        store_writer().cancel(file);
        write_array_file(file, key, nullptr, entries, what);
        return;
    }
    std::shared_ptr<const json> document = share(std::move(entries));
    store_writer().schedule(file, document,
                            [file, key, document, what = std::string(what)](const json&) {
                                write_array_file(file, key, document, *document, what.c_str());
                            });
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
