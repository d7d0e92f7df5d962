/*
 * Edits a stored wiki in one locked step and merges one editor's changes into a wiki that others
 * have saved since. update_wiki holds the file's mutex while it loads through load_wiki_checked,
 * runs the callback and saves, so two edits of one wiki cannot overlap. merge_wiki_changes is a
 * three-way merge that matches pages by slug. It takes no lock and saves nothing, so its result
 * stays current only if it is computed and saved inside an update_wiki callback.
 */
#include "core/codex/wiki_update.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app/json_store.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"

namespace corvale::codex {

namespace fs = std::filesystem;

// `guard` protects only the map, and the returned mutex is not yet locked. The map is never freed,
// so a worker still holding a lock at exit keeps a valid mutex. Paths are compared as text after
// normalising: "a/./b" and "a/b" share a lock, while a relative and an absolute path to one file
// do not.
std::mutex& wiki_lock(const fs::path& file) {
    static std::mutex guard;
    static auto* locks = new std::map<fs::path, std::unique_ptr<std::mutex>>();
    std::lock_guard<std::mutex> hold(guard);
    std::unique_ptr<std::mutex>& lock = (*locks)[file.lexically_normal()];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

CheckedWiki load_wiki_checked(std::string_view game, const fs::path& folder) {
    CheckedWiki out;
    const fs::path path = wiki_path(game, folder);
    std::error_code ec;
    // Asked before the load, because a load that fails sets the file aside and a later check could
    // no longer tell a bad file from none.
    const bool there = fs::exists(path, ec);
    out.wiki = load_wiki(game, folder);
    if (out.wiki) {
        const std::string stored = text_field(*out.wiki, "game");
        // save_wiki is given only the document and the folder, so the name inside the document
        // decides where a save lands. It must lead back to the path just read.
        if (wiki_path(stored, folder) != path) {
            out.problem = "Error: This game's Codex file holds the Codex of \"" + stored +
                          "\"; it was left as it is.";
            out.wiki.reset();
        }
    } else if (there) {
        if (fs::is_directory(path, ec))
            out.problem = "Error: A folder named " + path_to_utf8(path.filename()) +
                          " stands where this Codex is kept.";
        else
            out.problem = "Error: This game's Codex file could not be read; it was set aside.";
    }
    // With both members empty there is simply no stored wiki yet, and update_wiki then lets the
    // callback create one.
    return out;
}

std::optional<json> update_wiki(std::string_view game, const fs::path& folder,
                                const std::function<bool(std::optional<json>& wiki)>& change) {
    // The mutex is not recursive: `change` must not call update_wiki for the same wiki.
    std::lock_guard<std::mutex> hold(wiki_lock(wiki_path(game, folder)));
    CheckedWiki checked = load_wiki_checked(game, folder);
    if (!checked.problem.empty())
        return std::nullopt;
    // From here the callback owns the only copy. If it edits the wiki but returns false, the
    // caller still gets those edits back although they were not saved.
    std::optional<json> wiki = std::move(checked.wiki);
    // The queued save is what the next load serves, so the lock covers the whole change.
    if (change(wiki) && wiki)
        save_wiki(*wiki, folder);
    return wiki;
}

namespace {

// The values point into `wiki`, which must outlive the map and stay unchanged. Of several pages
// with one slug, the first is kept.
std::map<std::string, const json*> pages_by_slug(const json& wiki) {
    std::map<std::string, const json*> pages;
    for (const json& page : array_field(wiki, "pages"))
        if (page.is_object())
            pages.emplace(page_slug(page), &page);
    return pages;
}

std::vector<std::string> slug_order(const json& wiki) {
    std::vector<std::string> order;
    for (const json& page : array_field(wiki, "pages"))
        if (page.is_object())
            order.push_back(page_slug(page));
    return order;
}

}  // namespace

json merge_wiki_changes(const json& base, const json& mine, const json& stored) {
    // With nothing stored to merge into, mine is taken whole.
    if (!stored.is_object())
        return mine;
    json merged = stored;
    // Keys other than the pages: mine where I changed them.
    if (mine.is_object())
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            if (it.key() == "pages")
                continue;
            // A key equal to its base value was not touched by me, so the stored value stays even
            // if someone else changed it.
            const json* before = field(base, it.key());
            if (before == nullptr || *before != it.value())
                merged[it.key()] = it.value();
        }
    if (base.is_object())
        for (auto it = base.begin(); it != base.end(); ++it)
            if (it.key() != "pages" && field(mine, it.key()) == nullptr)
                merged.erase(it.key());

    const auto base_pages = pages_by_slug(base);
    const auto my_pages = pages_by_slug(mine);
    // `removed` and `changed` describe only my edits against base; a new page counts as changed.
    std::set<std::string> removed, changed;
    for (const auto& [slug, page] : base_pages)
        if (!my_pages.contains(slug))
            removed.insert(slug);
    for (const auto& [slug, page] : my_pages) {
        const auto before = base_pages.find(slug);
        if (before == base_pages.end() || *before->second != *page)
            changed.insert(slug);
    }
    json pages = json::array();
    // Adding or removing a page also makes the two lists differ, so the first branch runs only
    // when mine holds the same slugs in the same order as base.
    const bool reordered = slug_order(base) != slug_order(mine);
    if (!reordered) {
        // Stored order; my changed pages in place, my new ones after their predecessor in mine.
        std::set<std::string> placed;
        for (const json& page : array_field(stored, "pages")) {
            if (!page.is_object())
                continue;
            const std::string slug = page_slug(page);
            if (removed.contains(slug))
                continue;
            const auto mine_page = my_pages.find(slug);
            pages.push_back(changed.contains(slug) ? *mine_page->second : page);
            placed.insert(slug);
        }
        const std::vector<std::string> order = slug_order(mine);
        for (size_t i = 0; i < order.size(); ++i) {
            // A page only I still have that I did not change was removed by someone else.
            if (placed.contains(order[i]) || !changed.contains(order[i]))
                continue;
            // Directly after the nearest earlier page of mine that is placed, else first.
            size_t at = 0;
            for (size_t j = i; j-- > 0;) {
                bool found = false;
                for (size_t k = 0; k < pages.size(); ++k)
                    if (page_slug(pages[k]) == order[j]) {
                        at = k + 1;
                        found = true;
                        break;
                    }
                if (found)
                    break;
            }
            pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), *my_pages.at(order[i]));
            placed.insert(order[i]);
        }
    } else {
        // My order; stored pages I never had follow their stored predecessor.
        const auto stored_pages = pages_by_slug(stored);
        for (const std::string& slug : slug_order(mine)) {
            const auto kept = stored_pages.find(slug);
            // Missing from stored and unchanged by me means that someone else removed it.
            if (kept == stored_pages.end() && !changed.contains(slug))
                continue;
            pages.push_back(changed.contains(slug) || kept == stored_pages.end()
                                ? *my_pages.at(slug)
                                : *kept->second);
        }
        // With base A B, mine A B C and stored A B D, the loop above gives A B C, and D then goes
        // in after B: A B D C. A page whose stored predecessor is not in the result goes first.
        std::string previous;
        for (const json& page : array_field(stored, "pages")) {
            if (!page.is_object())
                continue;
            const std::string slug = page_slug(page);
            if (!my_pages.contains(slug) && !removed.contains(slug)) {
                size_t at = 0;
                for (size_t k = 0; k < pages.size(); ++k)
                    if (page_slug(pages[k]) == previous)
                        at = k + 1;
                pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(at), page);
            }
            previous = slug;
        }
    }
    merged["pages"] = std::move(pages);
    return merged;
}

}  // namespace corvale::codex
