/*
 * Works out what an instruction adds to or changes in a wiki, lists the places where pages can go,
 * and writes pending pages into the stored wiki. run_expansion chooses between the operator
 * roster, a revision of a named page and a planning call, and returns the resulting pages without
 * saving them. populate_pages does save, one page at a time, so pages already finished survive a
 * later failure or cancellation. Pages are identified by slug throughout, except where an
 * instruction is searched for their titles.
 */
#include "core/codex/codex_growth.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <set>

#include "core/codex/codex_client.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_store.h"
#include "core/codex/codex_text.h"
#include "core/codex/codex_topics.h"
#include "core/codex/wiki_update.h"

namespace corvale::codex {

namespace fs = std::filesystem;

// Finds a page whose title occurs in the instruction, ignoring case. The first in page order wins:
// if "Ash" is stored before "Ash Guide", the text "extend Ash Guide" selects "Ash".
std::optional<size_t> named_page_index(const json& wiki, std::string_view instruction) {
    const std::string folded = casefold(instruction);
    const json& pages = array_field(wiki, "pages");
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string title = text_field(pages[i], "title");
        // An empty title has to be excluded because find locates an empty string in any text.
        if (!title.empty() && folded.find(casefold(title)) != std::string::npos)
            return i;
    }
    return std::nullopt;
}

namespace {

// Each word with its first letter in capitals and the rest small ("ATTACKER" gives "Attacker").
std::string title_case(std::string_view text) {
    std::string out;
    bool start = true;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A hyphen starts a new word as well, so "x-ray UNIT" becomes "X-Ray Unit".
        if (c == ' ' || c == '\t' || c == '-') {
            start = true;
            out += c;
            continue;
        }
        // Bytes of multi-byte UTF-8 characters are copied unchanged, since changing them one by
        // one could break the character.
        if (u < 0x80)
            out += static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        else
            out += c;
        start = false;
    }
    return out;
}

}  // namespace

json roster_page(std::string_view title, std::string_view side, std::string_view game,
                 std::string_view source) {
    // Without a side the sentence starts with "Operator in"; with "Attacker" it reads "Attacker
    // operator in", followed by the game.
    const std::string hatnote = side.empty()
                                    ? "Operator in " + std::string(game) + "."
                                    : std::string(side) + " operator in " + std::string(game) + ".";
    const json sections = json::array({
        {{"heading", "Overview"}, {"outline", "Role, background, and team function."}},
        {{"heading", "Unique gadget"}, {"outline", "How the operator's signature gadget works."}},
        {{"heading", "Loadout"}, {"outline", "Available weapons and secondary gadgets."}},
        {{"heading", "Strategy"}, {"outline", "Practical usage, counters, and team synergy."}},
    });
    json page = new_page(title, "reference", hatnote, sections);
    // There is no AskResult for a roster page, so the record is put together here with the same
    // three fields that planned pages carry.
    page["validation"] = {{"status", "sources_checked"},
                          {"sources", json::array({std::string(source)})},
                          {"checked_at", now_seconds()}};
    return page;
}

ExpansionOutcome run_expansion(std::string_view game, const json& wiki,
                               std::string_view instruction, ApiContext& ctx) {
    // An exception from any of the three routes becomes an outcome with no pages and a general
    // message for the user; its details go to the log line only.
    try {
        ExpansionOutcome out;
        // Tested before the search for a named page, so a bulk request goes to the roster even if
        // it also mentions an existing title.
        if (is_bulk_operator_request(game, instruction)) {
            const ai_client::CodexTopics roster = ai_client::codex_topics(game, "operators", ctx);
            // Starts with the slugs of the wiki's pages and grows with each accepted item, so an
            // operator listed twice in the roster gives one page.
            std::set<std::string> taken;
            for (const json& page : array_field(wiki, "pages"))
                taken.insert(page_slug(page));
            for (const json& item : roster.items) {
                const std::string title(trim(text_field(item, "title")));
                if (title.empty() || taken.contains(slugify(title)))
                    continue;
                taken.insert(slugify(title));
                const std::string side = title_case(trim(text_field(item, "side")));
                out.pages.push_back(roster_page(title, side, game, roster.source));
            }
            out.error = roster.error;
            if (out.error.empty() && out.pages.empty())
                out.error = "Every operator already has a Codex page.";
            // Pages gathered before a roster error are dropped, so the caller gets either pages or
            // an error on this route.
            if (!out.error.empty())
                out.pages.clear();
            return out;
        }
        const std::vector<std::string> titles = all_titles(wiki);
        // Only a page that is already written is revised. Naming one that is still an outline
        // falls through to the planning call below.
        if (const auto named = named_page_index(wiki, instruction);
            named && is_written(array_field(wiki, "pages")[*named])) {
            const json& page = array_field(wiki, "pages")[*named];
            std::vector<std::string> others;
            for (const std::string& t : titles)
                if (t != text_field(page, "title"))
                    others.push_back(t);
            const CodexResult revised = revise_page(game, page, instruction, others, ctx);
            // Set before the result is examined, so a failed revision is still reported as a
            // revision.
            out.revision = true;
            if (revised.ok())
                out.pages.push_back(*revised.value);
            else
                out.error = revised.error.value_or("");
            return out;
        }
        const CodexResult planned = expand_wiki(game, titles, instruction, ctx);
        if (planned.ok() && planned.value->is_array())
            for (const json& page : *planned.value)
                out.pages.push_back(page);
        else
            out.error = planned.error.value_or("");
        return out;
    } catch (const std::exception& e) {
        std::printf("[WARNING] Codex expansion failed: %s\n", e.what());
        std::fflush(stdout);
        return {{}, "Ondrel couldn't finish that Codex request. Please try again.", false};
    }
}

// Lists the start of Uncategorized first, then the start of each category, then a place after each
// page, in stored order.
std::vector<Placement> placement_options(const json& wiki) {
    std::vector<Placement> options;
    std::map<std::string, size_t> at;
    auto add = [&](Placement p) {
        // Labels stay unique: a repeated label replaces the earlier option but keeps its position.
        // Two pages titled "Ash" give one "After: Ash", which points to the later page.
        if (const auto seen = at.find(p.label); seen != at.end()) {
            options[seen->second] = std::move(p);
            return;
        }
        // The label is recorded before the move below, which would leave p without it.
        at.emplace(p.label, options.size());
        options.push_back(std::move(p));
    };
    add({"Start of Uncategorized", std::nullopt, std::nullopt});
    std::set<std::string> ids;
    for (const json& category : array_field(wiki, "categories")) {
        const std::string id = text_field(category, "id");
        if (id.empty())
            continue;
        ids.insert(id);
        add({"Start of " + text_field(category, "name"), id, std::nullopt});
    }
    for (const json& page : array_field(wiki, "pages")) {
        if (!page.is_object())
            continue;
        const std::string category = text_field(page, "category_id");
        std::optional<std::string> id;
        // A page whose category id matches no listed category is treated as uncategorized.
        if (ids.contains(category))
            id = category;
        add({"After: " + text_field(page, "title"), id, page_slug(page)});
    }
    return options;
}

// No id and an id that matches no category both give "Uncategorized".
std::string category_name(const json& wiki, const std::optional<std::string>& category_id) {
    if (category_id)
        for (const json& category : array_field(wiki, "categories"))
            if (text_field(category, "id") == *category_id)
                return text_field(category, "name");
    return "Uncategorized";
}

PopulationOutcome populate_pages(std::string_view game, const fs::path& folder,
                                 const std::vector<json>& pending, const std::atomic<bool>& cancel,
                                 std::atomic<int>& completed,
                                 const std::function<void(int)>& progress, ApiContext& ctx) {
    static const std::string gone = "The Codex is no longer available.";
    for (const json& wanted : pending) {
        // Cancellation is noticed only between pages; a page whose write has begun is still
        // finished and saved.
        if (cancel.load())
            return {true, ""};
        // Loaded again for each page, because the wiki may have changed during the previous write.
        // The `page` pointer below refers into this copy and is valid for this round only.
        const std::optional<json> wiki = load_wiki(game, folder);
        if (!wiki)
            return {false, gone};
        const std::string slug = page_slug(wanted);
        const json* page = nullptr;
        for (const json& candidate : array_field(*wiki, "pages"))
            if (page_slug(candidate) == slug)
                page = &candidate;
        // A page that was removed or written in the meantime counts as completed, but the progress
        // callback is not called for it.
        if (page == nullptr || is_written(*page)) {
            ++completed;
            continue;
        }
        std::vector<std::string> others;
        for (const json& other : array_field(*wiki, "pages"))
            if (&other != page && !text_field(other, "title").empty())
                others.push_back(text_field(other, "title"));
        const CodexResult written = write_page(game, *page, others, ctx);
        if (!written.ok())
            return {false, written.error.value_or("The page could not be written.")};
        // Saved into the wiki as it stands now, so changes made during the write stay.
        bool saved = false;
        // `saved` carries the outcome out of the callback: it stays false if the wiki disappeared
        // while the page was being written, and the run then ends with an error.
        update_wiki(game, folder, [&](std::optional<json>& stored) {
            if (!stored)
                return false;
            upsert_page(*stored, *written.value);
            saved = true;
            return true;
        });
        if (!saved)
            return {false, gone};
        // Called after the save, so the number reported covers only pages that are stored or were
        // skipped.
        progress(++completed);
    }
    return {};
}

}  // namespace corvale::codex
