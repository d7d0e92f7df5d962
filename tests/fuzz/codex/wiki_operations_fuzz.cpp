// Loads arbitrary bytes as a stored wiki, runs the document operations the input picks, saves
// the result and lists the folder. Any crash, sanitizer report or escaping exception is a bug,
// as is a file written anywhere but the codex folder.
//
// Input: one byte N, then N operation bytes, then the file's content.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/store_writer.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"

namespace fs = std::filesystem;
using corvale::json;
using namespace corvale::codex;

namespace {

// Made once per process and shared by all inputs. mkdtemp fills in the X characters in place, so
// pattern holds the real path afterwards. The codex folder is the only entry allowed in it, which
// the end of each run checks.
const fs::path& scratch() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "corvale-fuzz-codex-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        fs::create_directories(fs::path(pattern) / "codex");
        return fs::path(pattern);
    }();
    return root;
}

// Names to act on: the document's own titles, slugs and category ids, plus a few fixed ones.
std::vector<std::string> candidate_names(const json& wiki) {
    // The fixed names cover an empty name, a path that climbs out of the folder and non-ASCII
    // letters. They also keep the list from ever being empty, which the modulo in run_operation
    // relies on.
    std::vector<std::string> names = {"", "Bosses", "boss fights", "untitled", "../x", "Straße"};
    for (const std::string& title : all_titles(wiki)) {
        names.push_back(title);
        names.push_back(slugify(title));
    }
    // The wiki can be any JSON value, so its shape is tested step by step; on a const value, []
    // with an absent key is not allowed.
    if (wiki.is_object() && wiki.contains("categories") && wiki["categories"].is_array()) {
        for (const json& category : wiki["categories"]) {
            if (category.is_object() && category.contains("id") && category["id"].is_string())
                names.push_back(category["id"].get<std::string>());
        }
    }
    return names;
}

// Wraps the index round the page list: index 7 with 3 pages gives page 1. The pointer leads into
// the wiki itself and may dangle once an operation changes the list. The page found can be any
// JSON type, hence the object checks in the cases below.
json* page_at(json& wiki, size_t index) {
    if (!wiki.is_object() || !wiki.contains("pages") || !wiki["pages"].is_array() ||
        wiki["pages"].empty())
        return nullptr;
    return &wiki["pages"][index % wiki["pages"].size()];
}

void run_operation(json& wiki, uint8_t op, uint8_t arg) {
    // The names are copies, so name and other stay valid while an operation changes the wiki. With
    // just the six fixed names, arg 10 picks index 4 ("../x") as name and 10 / 7 = 1 ("Bosses") as
    // other.
    const std::vector<std::string> names = candidate_names(wiki);
    const std::string& name = names[arg % names.size()];
    const std::string& other = names[(arg / 7u) % names.size()];
    json* page = page_at(wiki, arg);
    // Every byte maps to an operation: 45 gives case 5, and 19 falls to the default.
    switch (op % 20) {
        case 0:
            add_category(wiki, name);
            break;
        case 1:
            rename_category(wiki, name, other);
            break;
        case 2:
            delete_category(wiki, name);
            break;
        case 3:
            assign_page_category(wiki, name, other);
            break;
        case 4:
            assign_page_category(wiki, name, std::nullopt);
            break;
        case 5:
            delete_page(wiki, name);
            break;
        case 6:
            move_page(wiki, name, (arg & 1) ? 1 : -1);
            break;
        case 7:
            insert_page(wiki, new_page(name, other, other, page ? (*page)["sections"] : json()),
                        other, (arg & 2) ? std::optional<std::string_view>(name) : std::nullopt);
            break;
        case 8:
            upsert_page(wiki, page ? *page : new_page(name));
            break;
        case 9:
            find_page(wiki, name);
            break;
        case 10:
            if (page) {
                // Splits a detached copy, while case 11 passes a page that the call may move or
                // overwrite as it works.
                json copy = *page;
                split_page(wiki, copy, arg % 4,
                           (arg & 8) ? std::optional<std::string_view>(name) : std::nullopt);
            }
            break;
        case 11:
            if (page)
                split_page(wiki, *page, arg % 3, other);  // a page inside the wiki itself
            break;
        case 12:
            if (page && page->is_object()) {
                // A copy, because the statement below replaces the member it was read from. A page
                // without sections gives null here.
                const json sections = page->value("sections", json());
                (*page)["sections"] =
                    merge_revised_sections(sections, revisable_sections(sections));
            }
            break;
        case 13:
            if (page) {
                page_word_count(*page);
                needs_split_offer(*page);
                is_written(*page);
                for (const std::string& title : extract_link_titles(*page))
                    strip_markup(title);
            }
            break;
        case 14:
            if (page && page->is_object() && page->contains("sections") &&
                (*page)["sections"].is_array()) {
                for (const json& section : (*page)["sections"]) {
                    if (section.is_object() && section.contains("paragraphs"))
                        summarize_paragraphs(section["paragraphs"], arg % 4);
                }
            }
            break;
        case 15:
            collapse_all_categories(wiki);
            break;
        case 16:
            if (page && page->is_object())
                (*page)["sections"].push_back(new_mine_section(name, json::array({other})));
            break;
        case 17:
            slugify(name);
            break;
        case 18:
            // The sections are two bare strings instead of objects, so later operations meet a
            // malformed page.
            upsert_page(wiki, new_page(name, other, "", json::array({other, name})));
            break;
        default:
            all_titles(wiki);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Limited to the bytes that are there: a first byte of 37 asks for 37 % 32 = 5 operation
    // bytes, but an input of 4 bytes has only 3 left, and the content is then empty. The
    // subtraction for the text's length therefore cannot wrap.
    const size_t op_count = std::min<size_t>(data[0] % 32, size - 1);
    const uint8_t* ops = data + 1;
    const std::string text(reinterpret_cast<const char*>(data + 1 + op_count), size - 1 - op_count);

    const fs::path codex = scratch() / "codex";
    std::error_code ec;
    // Files left by the previous input would make the result depend on run order. That run flushed
    // the background writer before it returned, so none of its saves can land after this.
    for (const auto& entry : fs::directory_iterator(codex, ec))
        fs::remove_all(entry.path(), ec);

    {
        std::FILE* file = std::fopen((codex / "fuzz.json").c_str(), "wb");
        if (file == nullptr)
            std::abort();
        std::fwrite(text.data(), 1, text.size(), file);
        // Closing writes out the buffered bytes, which must happen before load_wiki reads the
        // file.
        std::fclose(file);
    }
    std::optional<json> loaded = load_wiki("Fuzz", codex);
    // Refused files still get their operations run on whatever they parse to.
    json wiki = loaded ? *loaded : json::parse(text, nullptr, false);
    // With exceptions off, a syntax error yields a discarded value; null replaces it so that the
    // operations get an ordinary JSON value.
    if (wiki.is_discarded())
        wiki = nullptr;

    // Bytes are used in pairs of operation and argument. With 5 bytes, two operations run and the
    // last byte is ignored.
    for (size_t i = 0; i + 1 < op_count; i += 2)
        run_operation(wiki, ops[i], ops[i + 1]);

    list_wiki_games(codex);
    save_wiki(wiki, codex);
    if (wiki.is_object() && wiki.contains("game") && wiki["game"].is_string()) {
        // The name comes from the input or an operation, so loading and deleting are tried with
        // arbitrary text as well.
        const std::string game = wiki["game"].get<std::string>();
        std::optional<json> again = load_wiki(game, codex);
        // Finding no wiki is fine here, but one that is returned must be an object.
        if (again && !again->is_object())
            std::abort();
        delete_wiki(game, codex);
    }

    // Saves are written by the background writer.
    if (!corvale::store_writer().flush(std::chrono::seconds(30)))
        std::abort();
    // Nothing may be written beside the codex folder, and nothing inside it but wiki files and
    // damaged ones kept aside ("fuzz.json.unreadable", "-2", ...).
    for (const auto& entry : fs::directory_iterator(scratch()))
        if (entry.path() != codex)
            std::abort();
    for (const auto& entry : fs::directory_iterator(codex)) {
        const std::string name = entry.path().filename().string();
        // A kept file may end in a suffix such as "-2", which becomes part of its extension, so
        // the name is searched for the marker instead.
        if (entry.path().extension() != ".json" &&
            name.find(".json.unreadable") == std::string::npos)
            std::abort();
    }
    return 0;
}
