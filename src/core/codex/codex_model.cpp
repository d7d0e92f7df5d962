/*
 * Builds and edits a wiki held as one JSON record with an array of pages and an array of
 * categories, and reads the light markup inside its paragraphs. A page belongs to a category
 * through its category_id, and a page without that key counts as uncategorized. Pages are
 * identified by slug, so the title-to-slug conversion underlies lookup, insertion, deletion and
 * splitting. Edits check their input first, change the record in place, then stamp updated_at.
 * Splitting turns a section into a page of its own and leaves a summary stub, which the revision
 * helpers later keep in place along with the user's own sections.
 */
#include "core/codex/codex_model.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "core/codex/codex_json.h"
#include "core/codex/codex_text.h"

namespace corvale::codex {

namespace {

// ASCII only: each byte of a multi-byte UTF-8 letter fails this test, so slugify treats it as a
// separator.
bool is_slug_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Goes through page_slug, so a page with no stored slug still matches by the slug its title gives.
// find_page and upsert_page compare the stored slug alone.
bool slug_matches(const json& page, std::string_view slug) {
    return page.is_object() && page_slug(page) == slug;
}

// A stored string under `key` equal to `value`.
bool text_equals(const json& record, std::string_view key, std::string_view value) {
    const json* stored = field(record, key);
    return stored != nullptr && stored->is_string() &&
           stored->get_ref<const std::string&>() == value;
}

bool has_category(const json& wiki, std::string_view id) {
    const json& categories = array_field(wiki, "categories");
    return std::any_of(categories.begin(), categories.end(),
                       [&](const json& category) { return text_equals(category, "id", id); });
}

// A name taken by a category other than `except_id` (absent: any category), ignoring case.
bool name_taken(const json& wiki, std::string_view cleaned,
                std::optional<std::string_view> except_id) {
    const std::string folded = casefold(cleaned);
    for (const json& category : array_field(wiki, "categories")) {
        const json* name = field(category, "name");
        if (name == nullptr || !name->is_string())
            continue;
        // Skipping the category being renamed lets it take its own name again with different
        // capitals.
        if (except_id && text_equals(category, "id", *except_id))
            continue;
        if (casefold(name->get_ref<const std::string&>()) == folded)
            return true;
    }
    return false;
}

// Called after an edit has gone in, so a call that was refused leaves the old time standing.
void touch(json& wiki) {
    wiki["updated_at"] = now_seconds();
}

// The mutable pages array, or nullptr when the wiki has none worth changing.
json* pages_of(json& wiki) {
    if (!wiki.is_object())
        return nullptr;
    auto it = wiki.find("pages");
    if (it == wiki.end() || !it->is_array())
        return nullptr;
    return &*it;
}

// Sections that an automatic revision must not rewrite: the user's own, and stubs whose summary_of
// holds the slug of the page that split_page moved their text to. A null or empty summary_of does
// not count.
bool is_preserved(const json& section) {
    return flag_field(section, "mine") || !text_field(section, "summary_of").empty();
}

// summary_of is passed as JSON because it is either null or the slug of the page the section
// summarizes.
json make_section(std::string heading, json paragraphs, bool grounded, bool mine, json summary_of,
                  std::string outline) {
    json section = json::object();
    section["heading"] = std::move(heading);
    section["paragraphs"] = std::move(paragraphs);
    section["grounded"] = grounded;
    section["mine"] = mine;
    section["summary_of"] = std::move(summary_of);
    section["outline"] = std::move(outline);
    return section;
}

// Replaces each match of `find` with what `replace` returns for it.
template <typename Find, typename Replace>
std::string replace_matches(std::string_view text, Find find, Replace replace) {
    // The matches have to be in text order and must not overlap, since each copy runs from the end
    // of the last match to the start of the next. Both finders deliver them that way.
    std::string out;
    out.reserve(text.size());
    size_t last = 0;
    for (const MarkupMatch& match : find(text)) {
        out.append(text.substr(last, match.begin - last));
        out.append(replace(match));
        last = match.end;
    }
    out.append(text.substr(last));
    return out;
}

}  // namespace

// Finds [[title]] links from left to right. For "[[Keep]]" the match spans 0 to 8 and inner is
// "Keep".
std::vector<MarkupMatch> find_links(std::string_view text) {
    std::vector<MarkupMatch> matches;
    size_t pos = 0;
    while (pos + 1 < text.size()) {
        if (text[pos] != '[' || text[pos + 1] != '[') {
            ++pos;
            continue;
        }
        size_t inner_end = pos + 2;
        // Stopping at either kind of bracket means link text cannot contain one. In "[[a[[b]]" the
        // first attempt stops at the third bracket, and the scan goes on to find "[[b]]".
        while (inner_end < text.size() && text[inner_end] != '[' && text[inner_end] != ']')
            ++inner_end;
        if (inner_end > pos + 2 && inner_end + 1 < text.size() && text[inner_end] == ']' &&
            text[inner_end + 1] == ']') {
            matches.push_back({pos, inner_end + 2, text.substr(pos + 2, inner_end - pos - 2)});
            pos = inner_end + 2;
        } else {
            // Moves on by one character, not two, so that "[[[a]]" still yields the link that
            // starts at its second bracket.
            ++pos;
        }
    }
    return matches;
}

// Finds citation marks, which are one or more digits in single brackets. "[12]" matches with inner
// "12", while "[]", "[a]" and an unclosed "[1" do not.
std::vector<MarkupMatch> find_citations(std::string_view text) {
    std::vector<MarkupMatch> matches;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '[') {
            ++pos;
            continue;
        }
        size_t digits_end = pos + 1;
        while (digits_end < text.size() && is_digit(text[digits_end]))
            ++digits_end;
        if (digits_end > pos + 1 && digits_end < text.size() && text[digits_end] == ']') {
            matches.push_back({pos, digits_end + 1, text.substr(pos + 1, digits_end - pos - 1)});
            pos = digits_end + 1;
        } else {
            ++pos;
        }
    }
    return matches;
}

bool is_kind(std::string_view key) {
    return std::any_of(KINDS.begin(), KINDS.end(),
                       [&](const PageKind& kind) { return kind.key == key; });
}

// An unknown key reads as lore, in line with new_page and split_page, which store "lore" for a
// kind they do not know.
std::string_view kind_label(std::string_view key) {
    for (const PageKind& kind : KINDS) {
        if (kind.key == key)
            return kind.label;
    }
    return "Lore";
}

// Wall-clock seconds since the epoch with a fractional part. The value can step backwards when the
// system clock is set, so it is no measure of elapsed time.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Each run of other characters becomes one hyphen, written only when another kept character
// follows. That drops separators at both ends: " Iron & Salt! " gives "iron-salt".
std::string slugify(std::string_view title) {
    // Lower-casing first matters for the few non-ASCII letters whose lower case is ASCII.
    const std::string lowered = to_lower(title);
    std::string slug;
    slug.reserve(lowered.size());
    bool pending_hyphen = false;
    for (char c : lowered) {
        if (is_slug_char(c)) {
            if (pending_hyphen && !slug.empty())
                slug += '-';
            pending_hyphen = false;
            slug += c;
        } else {
            pending_hyphen = true;
        }
    }
    // A title with no usable character still needs a slug, so the result is never empty.
    return slug.empty() ? "untitled" : slug;
}

// A title of the wrong type is handled as an empty one and gives "untitled".
std::string slugify(const json& title) {
    if (!title.is_string())
        return slugify(std::string_view());
    return slugify(std::string_view(title.get_ref<const std::string&>()));
}

// The stored slug wins, so a page whose title was changed keeps its identity. The title is used
// only when the stored slug is missing, empty or not a string.
std::string page_slug(const json& page) {
    const std::string stored = text_field(page, "slug");
    if (!stored.empty())
        return stored;
    const json* title = field(page, "title");
    return title == nullptr ? slugify(std::string_view()) : slugify(*title);
}

// Builds a planned page without adding it to a wiki. An entry of `headings` is either a plain
// string or an object with "heading" and an optional "outline"; entries of other types and blank
// headings are dropped.
json new_page(std::string_view title, std::string_view kind, std::string_view hatnote,
              const json& headings) {
    json sections = json::array();
    if (headings.is_array()) {
        for (const json& entry : headings) {
            std::string heading;
            std::string outline;
            if (entry.is_string()) {
                heading = std::string(trim(entry.get_ref<const std::string&>()));
            } else if (entry.is_object()) {
                heading = std::string(trim(text_field(entry, "heading")));
                outline = std::string(trim(text_field(entry, "outline")));
            } else {
                continue;
            }
            if (heading.empty())
                continue;
            sections.push_back(make_section(std::move(heading), json::array(), false, false,
                                            nullptr, std::move(outline)));
        }
    }
    json page = json::object();
    page["title"] = std::string(title);
    page["slug"] = slugify(title);
    page["kind"] = is_kind(kind) ? std::string(kind) : std::string("lore");
    page["hatnote"] = std::string(hatnote);
    page["facts"] = json::array();
    page["sections"] = std::move(sections);
    page["refs"] = json::array();
    // With this flag false, is_written reports the page as unwritten even though it already has
    // sections.
    page["written"] = false;
    page["updated"] = nullptr;
    return page;
}

json new_wiki(std::string_view game) {
    // Read once so that both timestamps of a new wiki are equal.
    const double now = now_seconds();
    json wiki = json::object();
    wiki["game"] = std::string(game);
    wiki["pages"] = json::array();
    wiki["categories"] = json::array();
    wiki["created_at"] = now;
    wiki["updated_at"] = now;
    return wiki;
}

// Returns a copy of the stored category, or nothing when the name is blank or already in use.
// Changing the returned value does not change the wiki.
std::optional<json> add_category(json& wiki, std::string_view name) {
    if (!wiki.is_object())
        return std::nullopt;
    const std::string cleaned = collapse_whitespace(name);
    if (cleaned.empty() || name_taken(wiki, cleaned, std::nullopt))
        return std::nullopt;
    const std::string base = slugify(cleaned);
    std::string id = base;
    // Different names can share a slug: "Old Towns" and "Old-Towns" both give "old-towns". The
    // second then gets "old-towns-2", the next "old-towns-3".
    for (int n = 2; has_category(wiki, id); ++n)
        id = base + "-" + std::to_string(n);
    json category = json::object();
    category["id"] = id;
    category["name"] = cleaned;
    category["collapsed"] = false;
    ensure_array(wiki, "categories").push_back(category);
    touch(wiki);
    return category;
}

// An absent or empty id takes the page out of its category. An unknown id is refused before
// anything changes, so a page is not pointed at a category that does not exist.
bool assign_page_category(json& wiki, std::string_view slug,
                          std::optional<std::string_view> category_id) {
    const bool given = category_id && !category_id->empty();
    if (given && !has_category(wiki, *category_id))
        return false;
    json* pages = pages_of(wiki);
    if (pages == nullptr)
        return false;
    for (json& page : *pages) {
        if (!slug_matches(page, slug))
            continue;
        // slug_matches has already established that the page is an object, which both the
        // assignment and the erase need.
        if (given)
            page["category_id"] = std::string(*category_id);
        else
            page.erase("category_id");
        touch(wiki);
        return true;
    }
    return false;
}

// Only the name changes. The id stays, even though it came from the old name, because pages refer
// to the category by it.
bool rename_category(json& wiki, std::string_view category_id, std::string_view new_name) {
    const std::string cleaned = collapse_whitespace(new_name);
    if (cleaned.empty() || !wiki.is_object() || name_taken(wiki, cleaned, category_id))
        return false;
    auto it = wiki.find("categories");
    if (it == wiki.end() || !it->is_array())
        return false;
    for (json& category : *it) {
        if (text_equals(category, "id", category_id)) {
            category["name"] = cleaned;
            touch(wiki);
            return true;
        }
    }
    return false;
}

bool delete_category(json& wiki, std::string_view category_id) {
    if (!wiki.is_object())
        return false;
    auto it = wiki.find("categories");
    if (it == wiki.end() || !it->is_array())
        return false;
    // This has to come before the loop below, which moves the entries out of the array.
    if (!has_category(wiki, category_id))
        return false;
    json kept = json::array();
    for (json& category : *it) {
        if (!text_equals(category, "id", category_id))
            kept.push_back(std::move(category));
    }
    *it = std::move(kept);
    // Pages of the deleted category are kept and become uncategorized, so none is left with an id
    // that leads nowhere.
    if (json* pages = pages_of(wiki)) {
        for (json& page : *pages) {
            if (text_equals(page, "category_id", category_id))
                page.erase("category_id");
        }
    }
    touch(wiki);
    return true;
}

// Removes each page with this slug and keeps the order of the rest. Links and summary_of values in
// other pages that point to it are left as they are.
bool delete_page(json& wiki, std::string_view slug) {
    json* pages = pages_of(wiki);
    if (pages == nullptr)
        return false;
    json kept = json::array();
    bool removed = false;
    for (json& page : *pages) {
        if (slug_matches(page, slug))
            removed = true;
        else
            kept.push_back(std::move(page));
    }
    *pages = std::move(kept);
    // The array is rebuilt even when nothing matched, but then it holds the same pages and the
    // wiki does not count as changed.
    if (removed)
        touch(wiki);
    return removed;
}

// Moves a page one step up (-1) or down (1) among the pages of its own category, not in the whole
// array. With A and C in one category and B outside it, moving C up in A, B, C gives C, B, A, and
// B keeps its place.
bool move_page(json& wiki, std::string_view slug, int direction) {
    if (direction != -1 && direction != 1)
        return false;
    json* pages = pages_of(wiki);
    if (pages == nullptr)
        return false;
    auto group_of = [](const json& page) -> std::optional<json> {
        const json* id = field(page, "category_id");
        return id == nullptr ? std::nullopt : std::optional<json>(*id);
    };
    std::optional<size_t> position;
    for (size_t i = 0; i < pages->size(); ++i) {
        if (slug_matches((*pages)[i], slug)) {
            position = i;
            break;
        }
    }
    if (!position)
        return false;
    const std::optional<json> group = group_of((*pages)[*position]);
    // Array positions of the pages in the same group. own_index is the moved page's place in this
    // list, so its neighbour there may lie several positions away in the array.
    std::vector<size_t> siblings;
    size_t own_index = 0;
    for (size_t i = 0; i < pages->size(); ++i) {
        const json& page = (*pages)[i];
        if (!page.is_object() || group_of(page) != group)
            continue;
        if (i == *position)
            own_index = siblings.size();
        siblings.push_back(i);
    }
    const long target = static_cast<long>(own_index) + direction;
    // The first page of a group cannot go up and the last cannot go down. The signed type lets the
    // target reach -1 here instead of wrapping round.
    if (target < 0 || target >= static_cast<long>(siblings.size()))
        return false;
    std::swap((*pages)[*position], (*pages)[siblings[static_cast<size_t>(target)]]);
    touch(wiki);
    return true;
}

// Places a new page right after `after_slug`, or without one at the start of its category. A slug
// that is already present is refused; upsert_page is the call that replaces.
bool insert_page(json& wiki, json page, std::optional<std::string_view> category_id,
                 std::optional<std::string_view> after_slug) {
    if (!wiki.is_object() || !page.is_object())
        return false;
    const bool given = category_id && !category_id->empty();
    if (given && !has_category(wiki, *category_id))
        return false;
    const std::string slug = page_slug(page);
    const json& existing = array_field(wiki, "pages");
    if (std::any_of(existing.begin(), existing.end(),
                    [&](const json& other) { return slug_matches(other, slug); }))
        return false;
    // Storing the slug matters when it was derived from the title, because find_page looks only at
    // stored slugs.
    page["slug"] = slug;
    // The argument decides the category. A category_id that the page brought along is overwritten
    // or removed.
    if (given)
        page["category_id"] = std::string(*category_id);
    else
        page.erase("category_id");

    json& pages = ensure_array(wiki, "pages");
    // The end of the array is the fallback when no page of the category exists yet.
    size_t at = pages.size();
    if (after_slug && !after_slug->empty()) {
        auto anchor = std::find_if(pages.begin(), pages.end(), [&](const json& other) {
            return slug_matches(other, *after_slug);
        });
        if (anchor == pages.end())
            return false;
        // The anchor's own category is not compared with the new page's, so the two may differ.
        at = static_cast<size_t>(anchor - pages.begin()) + 1;
    } else {
        // The start of a category is the position of its first page in the array. With pages in
        // categories x, none, y, a new page for y goes in at index 2, just before the present one.
        for (size_t i = 0; i < pages.size(); ++i) {
            const json& other = pages[i];
            if (!other.is_object())
                continue;
            const bool same = given ? text_equals(other, "category_id", *category_id)
                                    : field(other, "category_id") == nullptr;
            if (same) {
                at = i;
                break;
            }
        }
    }
    pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(page));
    touch(wiki);
    return true;
}

// Compares slugs, so capitals and punctuation in the title make no difference. The pointer leads
// into the wiki's own array and must not be used after pages are added, removed or reordered.
const json* find_page(const json& wiki, std::string_view title) {
    const std::string slug = slugify(title);
    for (const json& page : array_field(wiki, "pages")) {
        if (text_equals(page, "slug", slug))
            return &page;
    }
    return nullptr;
}

// Dropping const is valid because this overload received the wiki as mutable.
json* find_page(json& wiki, std::string_view title) {
    return const_cast<json*>(find_page(static_cast<const json&>(wiki), title));
}

// A page with the same stored slug is replaced whole but keeps its position. Nothing is merged, so
// a category_id survives only if the incoming page carries it. A new slug goes to the end.
void upsert_page(json& wiki, json page) {
    if (!wiki.is_object() || !page.is_object())
        return;
    const std::string slug = page_slug(page);
    page["slug"] = slug;
    json& pages = ensure_array(wiki, "pages");
    auto same = std::find_if(pages.begin(), pages.end(),
                             [&](const json& other) { return text_equals(other, "slug", slug); });
    if (same != pages.end())
        *same = std::move(page);
    else
        pages.push_back(std::move(page));
    touch(wiki);
}

// Accepts null so that the result of find_page can be passed straight in.
bool is_written(const json* page) {
    return page != nullptr && is_written(*page);
}

// The flag alone is not enough: a page marked written but without sections counts as unwritten.
bool is_written(const json& page) {
    return flag_field(page, "written") && !array_field(page, "sections").empty();
}

// Counts paragraph text only, not headings or facts. Link titles count as words, citation marks do
// not.
int page_word_count(const json& page) {
    int words = 0;
    for (const json& section : array_field(page, "sections")) {
        for (const json& paragraph : array_field(section, "paragraphs")) {
            if (paragraph.is_string())
                words += static_cast<int>(
                    split_words(strip_markup(paragraph.get_ref<const std::string&>())).size());
        }
    }
    return words;
}

// Links become their inner text and citations vanish: "[[Iron Keep]] fell[2]." gives "Iron Keep
// fell." Links must go first, since removing the citation from "[[7]]" first would leave "[]"
// instead of "7".
std::string strip_markup(std::string_view text) {
    const std::string unlinked =
        replace_matches(text, find_links, [](const MarkupMatch& m) { return m.inner; });
    return replace_matches(unlinked, find_citations,
                           [](const MarkupMatch&) { return std::string_view(); });
}

// Returns whether any category was open, so a caller can tell if there is something to save.
// updated_at is not changed.
bool collapse_all_categories(json& wiki) {
    if (!wiki.is_object())
        return false;
    auto it = wiki.find("categories");
    if (it == wiki.end() || !it->is_array())
        return false;
    bool changed = false;
    for (json& category : *it) {
        if (category.is_object() && !flag_field(category, "collapsed")) {
            category["collapsed"] = true;
            changed = true;
        }
    }
    return changed;
}

// Titles come in order of first appearance. Duplicates are dropped by exact text after trimming,
// so "Iron Keep" and "iron keep" are both returned.
std::vector<std::string> extract_link_titles(const json& page) {
    std::vector<std::string> titles;
    std::unordered_set<std::string> seen;
    for (const json& section : array_field(page, "sections")) {
        for (const json& paragraph : array_field(section, "paragraphs")) {
            if (!paragraph.is_string())
                continue;
            for (const MarkupMatch& link : find_links(paragraph.get_ref<const std::string&>())) {
                std::string title(trim(link.inner));
                if (!title.empty() && seen.insert(title).second)
                    titles.push_back(std::move(title));
            }
        }
    }
    return titles;
}

// Pages without a title are skipped, so an index into this list is not a page index.
std::vector<std::string> all_titles(const json& wiki) {
    std::vector<std::string> titles;
    for (const json& page : array_field(wiki, "pages")) {
        std::string title = text_field(page, "title");
        if (!title.empty())
            titles.push_back(std::move(title));
    }
    return titles;
}

// The mine flag makes is_preserved true, which keeps the section out of revisions.
json new_mine_section(std::string_view heading, const json& paragraphs) {
    return make_section(std::string(heading), paragraphs.is_array() ? paragraphs : json::array(),
                        false, true, nullptr, "");
}

std::string summarize_paragraphs(const json& paragraphs, int max_sentences) {
    std::string joined;
    if (paragraphs.is_array()) {
        for (const json& paragraph : paragraphs) {
            if (!paragraph.is_string() || trim(paragraph.get_ref<const std::string&>()).empty())
                continue;
            const std::string plain = strip_markup(paragraph.get_ref<const std::string&>());
            if (!joined.empty())
                joined += ' ';
            joined += trim(plain);
        }
    }
    // Taking out a citation can leave two spaces, as in "gold [3] ring". The sentence scan below
    // relies on single spaces.
    const std::string text = collapse_whitespace(joined);
    if (text.empty() || max_sentences <= 0)
        return "";
    // After collapsing, every gap is one space, so a sentence ends at a space after . ! or ?
    std::string summary;
    int sentences = 0;
    size_t start = 0;
    // Runs one past the last character so that closing text without an end mark still counts as a
    // sentence. In "A fell. B rose." the first boundary is at 7, which gives "A fell.", and the
    // next sentence starts at 8.
    for (size_t i = 1; i <= text.size(); ++i) {
        const bool boundary =
            i == text.size() ||
            (text[i] == ' ' && (text[i - 1] == '.' || text[i - 1] == '!' || text[i - 1] == '?'));
        if (!boundary)
            continue;
        if (!summary.empty())
            summary += ' ';
        summary.append(text, start, i - start);
        start = i + 1;
        if (++sentences == max_sentences)
            break;
    }
    return summary;
}

// A page that reaches the threshold exactly already gets the offer.
bool needs_split_offer(const json& page) {
    return is_written(page) && page_word_count(page) >= SPLIT_WORD_THRESHOLD;
}

// Moves one section to a new page and puts a short summary with a link in its place. All refusals
// come before the first change, so a failed call leaves both the wiki and the source page
// untouched. The new page has no category_id, and only that page is stored in the wiki here;
// source_page is edited through the caller's reference.
std::optional<json> split_page(json& wiki, json& source_page, size_t section_index,
                               std::optional<std::string_view> new_title) {
    if (!wiki.is_object() || !source_page.is_object())
        return std::nullopt;
    const json& sections = array_field(source_page, "sections");
    if (section_index >= sections.size())
        return std::nullopt;
    // This has to be a copy: moved_paragraphs refers into it, and the section in the source page
    // is overwritten further down.
    const json moved = sections[section_index];
    const std::string heading = text_field(moved, "heading");

    std::string title;
    if (new_title && !new_title->empty())
        title = std::string(trim(*new_title));
    else if (!heading.empty())
        title = std::string(trim(heading));
    else
        title = "Untitled";
    // A title made only of spaces is empty after trimming.
    if (title.empty())
        title = "Untitled";
    const std::string slug = slugify(title);

    // Never replace an existing page, the source included.
    if (page_slug(source_page) == slug)
        return std::nullopt;
    for (const json& page : array_field(wiki, "pages")) {
        if (slug_matches(page, slug))
            return std::nullopt;
    }

    const bool grounded = flag_field(moved, "grounded");
    const bool mine = flag_field(moved, "mine");
    const json& moved_paragraphs = array_field(moved, "paragraphs");
    const std::string kind = text_field(source_page, "kind");
    const std::string section_heading = heading.empty() ? title : heading;

    json page = json::object();
    page["title"] = title;
    page["slug"] = slug;
    page["kind"] = is_kind(kind) ? kind : std::string("lore");
    page["hatnote"] = "";
    page["facts"] = json::array();
    page["sections"] =
        json::array({make_section(section_heading, moved_paragraphs, grounded, mine, nullptr, "")});
    // The full reference list goes along, so citation numbers in the moved text keep the list they
    // were written against.
    page["refs"] = array_field(source_page, "refs");
    page["written"] = true;
    page["updated"] = now_seconds();

    json stub_paragraphs = json::array();
    const std::string summary = summarize_paragraphs(moved_paragraphs);
    if (!summary.empty())
        stub_paragraphs.push_back(summary);
    stub_paragraphs.push_back("Main article: [[" + title + "]]");
    // The heading stays, and summary_of gets the new page's slug. That marks the section as a
    // stub, which is_preserved then protects from revision.
    source_page["sections"][section_index] =
        make_section(section_heading, std::move(stub_paragraphs), grounded, mine, slug, "");
    source_page["updated"] = now_seconds();

    // Must come after the edits to source_page. If that page is an element of this wiki's array,
    // adding a page may reallocate the array and leave the reference dangling, for the caller too.
    upsert_page(wiki, page);
    return page;
}

// The sections that may be rewritten, in page order. merge_revised_sections puts the others back
// around the result.
json revisable_sections(const json& sections) {
    json out = json::array();
    if (!sections.is_array())
        return out;
    for (const json& section : sections) {
        if (section.is_object() && !is_preserved(section))
            out.push_back(section);
    }
    return out;
}

// Puts preserved sections back among the revised ones, each after as many revised sections as it
// followed before. Say the page was A, M, B, S with M and S preserved, and the revision returns
// A2, B2, C2: the result is A2, M, B2, S, C2.
json merge_revised_sections(const json& full_sections, const json& revised_sections) {
    // Each preserved section with the number of revisable sections before it. The pointers lead
    // into full_sections, which is not modified here.
    std::vector<std::pair<const json*, size_t>> preserved;
    size_t revisable_before = 0;
    if (full_sections.is_array()) {
        for (const json& section : full_sections) {
            if (!section.is_object())
                continue;
            if (is_preserved(section))
                preserved.emplace_back(&section, revisable_before);
            else
                ++revisable_before;
        }
    }
    json merged = revised_sections.is_array() ? revised_sections : json::array();
    for (size_t k = 0; k < preserved.size(); ++k) {
        // Adding k allows for the preserved sections already inserted ahead of this one. In the
        // example S has 2 before it and k is 1, so it goes to index 3. The limit puts it at the
        // end when the revision returned fewer sections.
        const size_t at = std::min(preserved[k].second + k, merged.size());
        merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), *preserved[k].first);
    }
    return merged;
}

}  // namespace corvale::codex
