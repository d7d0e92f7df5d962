#include "core/codex/codex_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include "core/app/json_parse.h"
#include "core/app/json_store.h"
#include "core/app/store_writer.h"
#include "core/codex/codex_model.h"

namespace corvale::codex {

namespace fs = std::filesystem;

namespace {

void warn(const std::string& line) {
    std::printf("[WARNING] %s\n", line.c_str());
    std::fflush(stdout);
}

// Reads and parses one wiki file; the error text on failure, and `damaged` when the file is there
// but is not a wiki we could have written (too large, too deep, not JSON, not an object).
std::optional<json> read_wiki_file(const fs::path& path, std::string& error, bool& damaged) {
    damaged = false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    if (size > MAX_JSON_FILE_BYTES) {
        error = "the file is larger than " + std::to_string(MAX_JSON_FILE_BYTES >> 20) + " MB";
        damaged = true;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path_to_utf8(path);
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (!json_depth_within(text, MAX_WIKI_NESTING)) {
        error =
            "the document is nested more than " + std::to_string(MAX_WIKI_NESTING) + " levels deep";
        damaged = true;
        return std::nullopt;
    }
    try {
        json parsed = json::parse(text);
        if (!parsed.is_object()) {
            error = "the file does not hold a JSON object";
            damaged = true;
            return std::nullopt;
        }
        return parsed;
    } catch (const std::exception& e) {
        error = e.what();
        damaged = true;
        return std::nullopt;
    }
}

std::string text_of(const json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

fs::path wiki_path(std::string_view game, const fs::path& folder) {
    std::string slug = slugify(game);
    // Windows opens a device for these names whatever the extension, so they get a suffix.
    static const std::set<std::string> reserved = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    if (reserved.contains(slug))
        slug += "-codex";
    // File names end at 255 bytes: a long slug keeps its start and a digest of the whole (FNV-1a,
    // the same on every platform and build), so two long names stay apart.
    if (slug.size() > MAX_WIKI_SLUG_BYTES) {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (unsigned char c : slug)
            hash = (hash ^ c) * 0x100000001b3ull;
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
        slug = slug.substr(0, MAX_WIKI_SLUG_BYTES - 17);
        while (!slug.empty() && slug.back() == '-')
            slug.pop_back();
        slug += "-" + std::string(digest);
    }
    return folder / (slug + ".json");
}

std::optional<json> load_wiki(std::string_view game, const fs::path& folder) {
    const fs::path path = wiki_path(game, folder);
    if (const std::shared_ptr<const json> pending = store_writer().pending(path))
        return *pending;
    std::error_code ec;
    if (!fs::exists(path, ec))
        return std::nullopt;
    std::string error;
    bool damaged = false;
    std::optional<json> wiki = read_wiki_file(path, error, damaged);
    if (!wiki) {
        warn("Could not load Codex wiki for '" + std::string(game) + "': " + error);
        // Kept aside, so the game's next save cannot overwrite what the file held.
        if (damaged)
            if (auto aside_error = keep_aside(path, "Codex wiki"))
                warn(*aside_error);
    }
    return wiki;
}

std::optional<json> load_wiki(std::string_view game) {
    return load_wiki(game, config().CODEX_DIR);
}

void save_wiki(const json& wiki, const fs::path& folder) {
    const json* game = wiki.is_object() && wiki.contains("game") ? &wiki["game"] : nullptr;
    if (game == nullptr || !game->is_string() || game->get_ref<const std::string&>().empty())
        return;
    const std::string name = game->get<std::string>();
    const fs::path path = wiki_path(name, folder);
    store_writer().schedule(path, std::make_shared<const json>(wiki),
                            [path, name](const json& doc) {
                                if (auto error = atomic_write_json(path, doc, 2))
                                    warn("Could not save Codex wiki for '" + name + "': " + *error);
                            });
}

void save_wiki(const json& wiki) {
    save_wiki(wiki, config().CODEX_DIR);
}

bool delete_wiki(std::string_view game, const fs::path& folder) {
    const fs::path path = wiki_path(game, folder);
    // A save still waiting would bring the file back.
    const bool was_pending = store_writer().pending(path) != nullptr;
    store_writer().cancel(path);
    std::error_code ec;
    if (!fs::exists(path, ec))
        return was_pending;
    if (!fs::remove(path, ec) || ec) {
        warn("Could not delete Codex wiki for '" + std::string(game) +
             "': " + (ec ? ec.message() : std::string("the file could not be removed")));
        return false;
    }
    return true;
}

bool delete_wiki(std::string_view game) {
    return delete_wiki(game, config().CODEX_DIR);
}

namespace {

// Every readable stored wiki with a non-empty `game` and the file it came from, each read once.
std::vector<std::pair<fs::path, json>> read_all_wikis(const fs::path& folder) {
    std::vector<std::pair<fs::path, json>> found;
    // Saves not written yet count as the files they will be.
    std::set<std::string> pending_files;
    for (const auto& [path, wiki] : store_writer().pending_in(folder)) {
        pending_files.insert(path_to_utf8(path.filename()));
        if (wiki->is_object() && !text_of(*wiki, "game").empty())
            found.emplace_back(path, *wiki);
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (pending_files.contains(path_to_utf8(path.filename())))
            continue;
        std::error_code type_ec;
        // Temporary files of the atomic write end in ".tmp" and never match.
        if (!path_to_utf8(path.filename()).ends_with(".json") || !it->is_regular_file(type_ec))
            continue;
        std::string ignored;
        bool damaged = false;
        std::optional<json> wiki = read_wiki_file(path, ignored, damaged);
        if (wiki && !text_of(*wiki, "game").empty())
            found.emplace_back(path, std::move(*wiki));
    }
    if (ec)
        warn("Could not list Codex wikis: " + ec.message());
    // Byte order of UTF-8 is code-point order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return text_of(a.second, "game") < text_of(b.second, "game");
    });
    return found;
}

}  // namespace

std::vector<std::string> list_wiki_games(const fs::path& folder) {
    std::vector<std::string> games;
    for (const auto& [path, wiki] : read_all_wikis(folder))
        games.push_back(text_of(wiki, "game"));
    return games;
}

std::vector<json> list_wikis(const fs::path& folder) {
    std::vector<json> wikis;
    for (auto& [path, wiki] : read_all_wikis(folder))
        if (path.filename() == wiki_path(text_of(wiki, "game"), folder).filename())
            wikis.push_back(std::move(wiki));
    return wikis;
}

std::vector<std::string> list_wiki_games() {
    return list_wiki_games(config().CODEX_DIR);
}

}  // namespace corvale::codex
