#pragma once
// The wiki document and the plain functions that create and change it in memory. A wiki is a
// JSON value read defensively: a missing key, or one holding the wrong type, takes its default.
// Nothing here does input or output, starts threads or throws.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale::codex {

struct PageKind {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<PageKind, 5> KINDS{{
    {"lore", "Lore"},
    {"guide", "Guide"},
    {"reference", "Reference"},
    {"hub", "Hub"},
    {"log", "Log"},
}};

inline constexpr int SPLIT_WORD_THRESHOLD = 1800;

// The two markup patterns of paragraph text. find_links and find_citations scan exactly these
// (without a regex engine, which is far too slow for long pages).
inline constexpr std::string_view LINK_RE = R"(\[\[([^\[\]]+)\]\])";
inline constexpr std::string_view CITATION_RE = R"(\[([0-9]+)\])";

struct MarkupMatch {
    size_t begin = 0;        // offset of the opening bracket
    size_t end = 0;          // offset just past the closing bracket
    std::string_view inner;  // the title as written, or the digits
};
std::vector<MarkupMatch> find_links(std::string_view text);
std::vector<MarkupMatch> find_citations(std::string_view text);

bool is_kind(std::string_view key);
// The display label of a kind; "Lore" for anything that is not a KINDS key.
std::string_view kind_label(std::string_view key);

// Seconds since the Unix epoch with a fractional part.
double now_seconds();

std::string slugify(std::string_view title);
std::string slugify(const json& title);  // anything but a string counts as empty
inline std::string slugify(const char* title) {
    return slugify(std::string_view(title == nullptr ? "" : title));
}
inline std::string slugify(const std::string& title) {
    return slugify(std::string_view(title));
}

// The page's identity: its stored non-empty `slug`, else slugify(`title`).
std::string page_slug(const json& page);

// `headings` entries are heading texts or records with `heading` and `outline`.
json new_page(std::string_view title, std::string_view kind = "lore", std::string_view hatnote = "",
              const json& headings = json::array());
json new_wiki(std::string_view game);

// A copy of the new category, or nothing when the name is empty or already taken.
std::optional<json> add_category(json& wiki, std::string_view name);
// `category_id` absent or empty moves the page to Uncategorized.
bool assign_page_category(json& wiki, std::string_view page_slug,
                          std::optional<std::string_view> category_id);
bool rename_category(json& wiki, std::string_view category_id, std::string_view new_name);
bool delete_category(json& wiki, std::string_view category_id);
bool delete_page(json& wiki, std::string_view page_slug);
// `direction` is -1 (up) or +1 (down), within the page's own category.
bool move_page(json& wiki, std::string_view page_slug, int direction);
bool insert_page(json& wiki, json page, std::optional<std::string_view> category_id = {},
                 std::optional<std::string_view> after_slug = {});
// Compares slugify(title) with the stored `slug` only. The pointer stays valid until the wiki's
// pages change.
json* find_page(json& wiki, std::string_view title);
const json* find_page(const json& wiki, std::string_view title);
void upsert_page(json& wiki, json page);

bool is_written(const json* page);
bool is_written(const json& page);
int page_word_count(const json& page);
std::string strip_markup(std::string_view text);
bool collapse_all_categories(json& wiki);
std::vector<std::string> extract_link_titles(const json& page);
std::vector<std::string> all_titles(const json& wiki);

json new_mine_section(std::string_view heading, const json& paragraphs);
std::string summarize_paragraphs(const json& paragraphs, int max_sentences = 2);
bool needs_split_offer(const json& page);

// Moves section `section_index` of `source_page` to a new page and leaves a summary stub in its
// place. Refused (nothing, no change) when the index is out of range or the new title's slug is
// already used by a page of the wiki, the source included. `source_page` may be an element of
// the wiki's pages: it is changed before the new page is appended, so a reference to it must
// not be used afterwards.
std::optional<json> split_page(json& wiki, json& source_page, size_t section_index,
                               std::optional<std::string_view> new_title = {});

// Sections that are neither the user's own nor a split stub, in order.
json revisable_sections(const json& sections);
json merge_revised_sections(const json& full_sections, const json& revised_sections);

}  // namespace corvale::codex
