// One damaged-file case of one local store, in a process of its own so its peak memory is its
// own: the store's file is replaced by a damaged shape, the program's own load and save run on
// it, and the folder is searched for the damaged bytes. A damaged file whose bytes are nowhere
// afterwards is data lost.
//   hostile_stores STORE SHAPE       (STORE: settings profiles history bookmarks builds codex;
//                                     SHAPE: truncated binary wrong-type over-cap deep twice)
// Prints one line: store, shape, lost (damaged documents not found), saved (the new value is in
// the store's file), peak memory (VmHWM) and the time of load and save.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/app/settings_store.h"
#include "core/app/store_writer.h"
#include "core/builds/saved_builds_store.h"
#include "core/codex/codex_store.h"
#include "core/conversation/bookmarks_store.h"
#include "core/conversation/history_store.h"
#include "core/game/game_profiles.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

struct Store {
    const char* name;
    bool is_array;  // the file's top level
    std::function<fs::path(const fs::path&)> file;
    std::function<void(const fs::path&)> load_and_save;  // as the program does on a change
    std::function<bool(const fs::path&)> saved;          // the new value reached the file
};

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Valid JSON of the right type, just over the cap, written in pieces so the figure of peak memory
// is the store's and not this program's.
void write_over_cap(const fs::path& p, bool is_array) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << (is_array ? "[\"" : "{\"game\": \"Bench\", \"x\": \"");
    const std::string piece(1 << 20, 'x');
    for (std::uintmax_t n = 0; n <= MAX_JSON_FILE_BYTES; n += piece.size())
        out << piece;
    out << (is_array ? "\"]" : "\"}");
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string bx(1 << 16, '\0'), by(1 << 16, '\0');
    while (x && y) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() || bx.compare(0, static_cast<size_t>(x.gcount()), by, 0,
                                                   static_cast<size_t>(y.gcount())) != 0)
            return false;
    }
    return true;
}

// A readable document of the store's kind, some kilobytes long.
std::string good_document(bool is_array) {
    json entries = json::array();
    for (int i = 0; i < 40; ++i)
        entries.push_back({{"id", "entry-" + std::to_string(i)},
                           {"question", "How do I beat the boss in phase " + std::to_string(i)},
                           {"answer", std::string(120, 'a')},
                           {"game_name", "Bench"}});
    if (is_array)
        return entries.dump(2);
    return json{{"game", "Bench"}, {"pages", entries}, {"has_seen_welcome", false}}.dump(2);
}

std::string damaged(const std::string& shape, bool is_array, int variant) {
    if (shape == "truncated") {
        const std::string good = good_document(is_array);
        return good.substr(0, good.size() / 2 + static_cast<size_t>(variant));
    }
    if (shape == "binary") {
        std::mt19937 rng(1234 + static_cast<unsigned>(variant));
        std::string bytes(4096, '\0');
        for (auto& c : bytes)
            c = static_cast<char>(rng() & 0xff);
        return bytes;
    }
    if (shape == "wrong-type")
        return is_array ? R"({"entries": [1, 2, 3]})" : R"([{"game": "Bench"}, 1, 2])";
    if (shape == "over-cap")  // written by write_over_cap, never held in memory
        return "over-cap";
    if (shape == "deep") {
        const int levels = 100000;
        std::string text = is_array ? "[" : "{\"game\": \"Bench\", \"x\": ";
        text.append(levels, '[');
        text.append(levels, ']');
        text += is_array ? "]" : "}";
        return text;
    }
    return {};
}

std::vector<Store> stores() {
    return {
        {"settings", false, [](const fs::path& d) { return d / "companion_settings.json"; },
         [](const fs::path& d) {
             json s = load_settings(d / "companion_settings.json");
             s["has_seen_welcome"] = true;
             save_settings(s, d / "companion_settings.json");
         },
         [](const fs::path& d) {
             auto v = read_json_file(d / "companion_settings.json");
             return v && v->is_object() && v->value("has_seen_welcome", false);
         }},
        {"profiles", false, [](const fs::path& d) { return d / "game_profiles.json"; },
         [](const fs::path& d) {
             json p = get_profile("Marker Game", d / "game_profiles.json");
             save_profile("Marker Game", p, d / "game_profiles.json");
         },
         [](const fs::path& d) {
             for (const auto& g : list_known_games(d / "game_profiles.json"))
                 if (g == "Marker Game")
                     return true;
             return false;
         }},
        {"history", true, [](const fs::path& d) { return d / "history.json"; },
         [](const fs::path& d) {
             json turns = json::array({{{"question", "marker"}, {"answer", "a"}}});
             history_store::save_conversation("", turns, "Marker Game", d / "history.json");
         },
         [](const fs::path& d) {
             return !history_store::list_entries("Marker Game", "", d / "history.json").empty();
         }},
        {"bookmarks", true, [](const fs::path& d) { return d / "bookmarks.json"; },
         [](const fs::path& d) {
             bookmarks_store::add_bookmark("marker", "a", "Marker Game", "general", json::array(),
                                           d / "bookmarks.json");
         },
         [](const fs::path& d) {
             return !bookmarks_store::list_bookmarks("Marker Game", d / "bookmarks.json").empty();
         }},
        {"builds", true, [](const fs::path& d) { return d / "saved_builds.json"; },
         [](const fs::path& d) {
             add_build("marker", "q", "a", "Marker Game", std::nullopt, std::nullopt, std::nullopt,
                       d / "saved_builds.json");
         },
         [](const fs::path& d) {
             return !list_builds("Marker Game", d / "saved_builds.json").empty();
         }},
        {"codex", false, [](const fs::path& d) { return codex::wiki_path("Bench", d); },
         [](const fs::path& d) {
             json wiki = codex::load_wiki("Bench", d).value_or(json{{"game", "Bench"}});
             wiki["marker"] = true;
             codex::save_wiki(wiki, d);
         },
         [](const fs::path& d) {
             auto v = codex::load_wiki("Bench", d);
             return v && v->value("marker", false);
         }},
    };
}

double peak_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_stores STORE SHAPE\n");
        return 2;
    }
    const std::string store_name = argv[1];
    const std::string shape = argv[2];
    const std::vector<Store> all = stores();
    const Store* store = nullptr;
    for (const auto& s : all)
        if (store_name == s.name)
            store = &s;
    const bool twice = shape == "twice";
    if (store == nullptr || (!twice && damaged(shape, true, 0).empty())) {
        std::fprintf(stderr, "unknown store or shape\n");
        return 2;
    }

    corvale::testing::TempDir dir;
    const fs::path data = dir / "data";
    const fs::path file = store->file(data);
    fs::create_directories(file.parent_path());
    // The store holds good data first, as a real folder does, then the file is damaged. A copy
    // of each damaged document is kept outside the data folder to look for afterwards.
    write_bytes(file, good_document(store->is_array));
    std::vector<fs::path> documents;
    double ms = 0;
    for (const std::string& s : twice ? std::vector<std::string>{"truncated", "binary"}
                                      : std::vector<std::string>{shape}) {
        const fs::path copy = dir / ("damaged-" + std::to_string(documents.size()));
        if (s == "over-cap")
            write_over_cap(copy, store->is_array);
        else
            write_bytes(copy, damaged(s, store->is_array, static_cast<int>(documents.size())));
        fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
        documents.push_back(copy);
        std::fflush(stdout);
        const auto started = std::chrono::steady_clock::now();
        store->load_and_save(data);
        // Saves go through the background writer: the file is looked at once they are written.
        store_writer().flush(std::chrono::seconds(30));
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                  .count();
    }
    const double peak = peak_mb();

    // Every damaged document must still be somewhere in the data folder, byte for byte.
    int lost = 0;
    for (const auto& doc : documents) {
        bool found = false;
        for (const auto& entry : fs::recursive_directory_iterator(data))
            if (entry.is_regular_file() && same_bytes(entry.path(), doc))
                found = true;
        lost += found ? 0 : 1;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), data).string());
    std::string listing;
    for (const auto& n : names)
        listing += (listing.empty() ? "" : ",") + n;
    std::printf(
        "RESULT store=%s shape=%s damaged=%zu lost=%d saved=%s peak_mb=%.1f ms=%.1f "
        "files=%s\n",
        store->name, shape.c_str(), documents.size(), lost, store->saved(data) ? "yes" : "no", peak,
        ms, listing.c_str());
    return 0;
}
