/*
 * Sends questions to the answer service and turns the text that comes back into wiki page JSON.
 * plan_wiki, expand_wiki, write_page and revise_page each go through ask_codex and, if that
 * reports no error, pass the AskResult to the matching result function. Those functions share one
 * order: service error, parse_codex_reply, extraction of pages or sections, then a failure message
 * if nothing usable was extracted. A malformed page, section or fact is skipped on its own, so the
 * rest of the reply still counts.
 */
#include "core/codex/codex_client.h"

#include <unordered_set>

#include "core/app/json_parse.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_text.h"
#include "core/services/ai_client.h"
#include "core/services/service_result.h"

namespace corvale::codex {

namespace {

CodexResult failed(std::string message) {
    return {std::nullopt, std::move(message)};
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Drops "```lang" and its whitespace at the start, and "```" plus whitespace at the end.
std::string_view strip_fence(std::string_view text) {
    // The caller must have checked that the text starts with the three backticks, because
    // remove_prefix past the end is undefined. A fenced reply with the tag json around {"a":1}
    // comes out as {"a":1}.
    text.remove_prefix(3);
    while (!text.empty() && is_ascii_letter(text.front()))
        text.remove_prefix(1);
    text = trim(text);  // whitespace after the opening fence (and at the end)
    // The closing fence is optional, so a reply that ends without one still yields its content.
    if (text.size() >= 3 && text.substr(text.size() - 3) == "```")
        text.remove_suffix(3);
    return trim(text);
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string parser_message(const std::exception& e) {
    std::string message = e.what();
    if (message.starts_with("[json.exception.")) {
        // Cuts up to and including the "] " that closes the prefix; if that is not found, the
        // message is kept whole.
        const size_t end = message.find("] ");
        if (end != std::string::npos)
            message.erase(0, end + 2);
    }
    return message;
}

// Any JSON value as plain text: strings as they are, everything else written out.
std::string as_text(const json& value) {
    return value.is_string() ? value.get<std::string>() : json_text(value);
}

// The caller supplies both status words, and an empty source list selects the second. Only the
// titles of the sources are recorded here; write_result stores their age and url separately in
// refs.
json validation_record(const AskResult& result, std::string_view with_sources,
                       std::string_view without_sources) {
    json titles = json::array();
    for (const Source& source : result.sources)
        titles.push_back(source.title);
    json validation = json::object();
    validation["status"] = std::string(result.sources.empty() ? without_sources : with_sources);
    validation["sources"] = std::move(titles);
    validation["checked_at"] = now_seconds();
    return validation;
}

// Outlined pages of a planning reply, skipping entries whose slug `taken` already holds (when
// given) and adding accepted slugs to it.
json planned_pages(const json& data, const AskResult& result,
                   std::unordered_set<std::string>* taken) {
    json pages = json::array();
    // Built once, so the pages of one reply share the same sources and check time.
    const json validation = validation_record(result, "sources_checked", "no_api_match");
    for (const json& entry : array_field(data, "pages")) {
        if (!entry.is_object())
            continue;
        const std::string title(trim(text_field(entry, "title")));
        if (title.empty())
            continue;
        // insert reports false for a slug that is already in the set, so this one test drops both
        // pages the wiki has and repeats within the reply. Without a set, as in plan_result,
        // repeated titles are kept.
        if (taken != nullptr && !taken->insert(slugify(title)).second)
            continue;
        const json* headings = field(entry, "headings");
        json page =
            new_page(title, text_field(entry, "kind", "lore"), trim(text_field(entry, "hatnote")),
                     headings != nullptr ? *headings : json::array());
        page["validation"] = validation;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Keeps a section only if it has a non-blank heading and at least one non-blank text paragraph. An
// empty array therefore means the reply had no usable content, which write_result and
// revise_result treat as failure.
json parsed_sections(const json& data) {
    json sections = json::array();
    for (const json& entry : array_field(data, "sections")) {
        if (!entry.is_object())
            continue;
        const std::string heading(trim(text_field(entry, "heading")));
        if (heading.empty())
            continue;
        json paragraphs = json::array();
        for (const json& paragraph : array_field(entry, "paragraphs")) {
            if (!paragraph.is_string())
                continue;
            const std::string_view text = trim(paragraph.get_ref<const std::string&>());
            if (!text.empty())
                paragraphs.push_back(std::string(text));
        }
        if (paragraphs.empty())
            continue;
        const json* grounded = field(entry, "grounded");
        json section = json::object();
        section["heading"] = heading;
        section["paragraphs"] = std::move(paragraphs);
        // A section that does not say whether it is grounded counts as not grounded.
        section["grounded"] = grounded != nullptr && json_truthy(*grounded);
        // These three fields get fixed starting values and are not read from the reply, so the
        // model cannot set them.
        section["mine"] = false;
        section["summary_of"] = nullptr;
        section["outline"] = "";
        sections.push_back(std::move(section));
    }
    return sections;
}

// Labels and values need not be strings: a value given as the number 3 is stored as the text "3".
// Entries lacking either part are skipped, and an empty result is not an error.
json parsed_facts(const json& data) {
    json facts = json::array();
    for (const json& entry : array_field(data, "facts")) {
        const json* label = field(entry, "label");
        const json* value = field(entry, "value");
        if (label == nullptr || value == nullptr || !json_truthy(*label) || !json_truthy(*value))
            continue;
        const std::string label_text(trim(as_text(*label)));
        const std::string value_text(trim(as_text(*value)));
        // Trimming can leave nothing of a text that held only white space, so emptiness is tested
        // again here.
        if (label_text.empty() || value_text.empty())
            continue;
        facts.push_back({{"label", label_text}, {"value", value_text}});
    }
    return facts;
}

// The reply's hatnote, trimmed, when it is non-empty text.
std::optional<std::string> reply_hatnote(const json& data) {
    const std::string hatnote(trim(text_field(data, "hatnote")));
    if (hatnote.empty())
        return std::nullopt;
    return std::string(hatnote);
}

// Assigning by key to a JSON array, string or number throws, so a page that is not an object is
// replaced by an empty one before the callers set fields on it.
json page_copy(const json& page) {
    return page.is_object() ? page : json::object();
}

// Fills `result` and returns a CodexResult used only as a signal. On success it holds neither
// value nor error, an exception to the usual exactly-one rule, so callers must test `error` and
// not ok().
CodexResult ask_codex(std::string question, const char* mode, std::string_view game_name,
                      bool use_search, ApiContext& ctx, AskResult& result) {
    ai_client::AskParams params;
    params.question = std::move(question);
    params.mode = mode;
    params.game_name = std::string(game_name);
    params.use_search = use_search;
    result = ai_client::ask(params, ctx);
    if (result.error)
        return failed(*result.error);
    return {};
}

}  // namespace

ParsedReply parse_codex_reply(const std::optional<std::string>& answer) {
    ParsedReply parsed;
    // The view points into the caller's answer, which has to outlive the parsing below.
    std::string_view text = answer ? trim(*answer) : std::string_view();
    if (text.empty()) {
        parsed.error = "The AI returned an empty response.";
        return parsed;
    }
    if (text.starts_with("```"))
        text = strip_fence(text);
    // The nesting is measured on the raw text, before a json value of that depth is built.
    if (!json_depth_within(text)) {
        parsed.error = "The AI's response wasn't valid (nested too deeply) - try again.";
        return parsed;
    }
    try {
        // Parsing succeeds for any JSON value, not only for an object, so callers still have to
        // check that pages or sections came out of it.
        parsed.data = json::parse(text);
    } catch (const std::exception& e) {
        parsed.error = "The AI's response wasn't valid (" + parser_message(e) + ") - try again.";
    }
    return parsed;
}

CodexResult plan_result(const AskResult& result) {
    if (result.error)
        return failed(*result.error);
    const ParsedReply reply = parse_codex_reply(result.answer);
    if (reply.error)
        return failed(*reply.error);
    // There is no existing wiki to compare with, so no set of taken slugs is passed.
    json pages = planned_pages(reply.data, result, nullptr);
    if (pages.empty()) {
        return failed(
            "Couldn't come up with real pages for that game/focus - try a more "
            "specific game name.");
    }
    return {std::move(pages), std::nullopt};
}

CodexResult expand_result(const AskResult& result, const std::vector<std::string>& existing) {
    if (result.error)
        return failed(*result.error);
    const ParsedReply reply = parse_codex_reply(result.answer);
    if (reply.error)
        return failed(*reply.error);
    // Titles are compared by slug, so a new title that differs in spelling but gives the same slug
    // as an existing page is dropped.
    std::unordered_set<std::string> taken;
    for (const std::string& title : existing)
        taken.insert(slugify(title));
    json pages = planned_pages(reply.data, result, &taken);
    if (pages.empty())
        return failed("Ondrel didn't find any new pages that aren't already in this Codex.");
    return {std::move(pages), std::nullopt};
}

CodexResult write_result(const AskResult& result, const json& page) {
    if (result.error)
        return failed(*result.error);
    const ParsedReply reply = parse_codex_reply(result.answer);
    if (reply.error)
        return failed(*reply.error);
    json sections = parsed_sections(reply.data);
    if (sections.empty())
        return failed("The AI didn't return any real section content for this page - try again.");

    // Starting from a copy keeps the fields that are not set below. Facts, sections and refs are
    // replaced outright, so an empty facts list in the reply clears the old facts, unlike in
    // revise_result.
    json written = page_copy(page);
    // The reply's hatnote wins; if it is blank, the page's own hatnote is kept, trimmed.
    written["hatnote"] =
        reply_hatnote(reply.data).value_or(std::string(trim(text_field(page, "hatnote"))));
    written["facts"] = parsed_facts(reply.data);
    written["sections"] = std::move(sections);
    json refs = json::array();
    for (const Source& source : result.sources)
        refs.push_back({{"title", source.title}, {"age", source.age}, {"url", source.url}});
    written["refs"] = std::move(refs);
    written["validation"] = validation_record(result, "api_grounded", "no_api_match");
    written["written"] = true;
    written["updated"] = now_seconds();
    return {std::move(written), std::nullopt};
}

CodexResult revise_result(const AskResult& result, const json& page) {
    if (result.error)
        return failed(*result.error);
    const ParsedReply reply = parse_codex_reply(result.answer);
    if (reply.error)
        return failed(*reply.error);
    const json sections = parsed_sections(reply.data);
    if (sections.empty())
        return failed("Ondrel didn't return any content for that request - try rephrasing it.");

    // Refs and validation are not touched in a revision, which fits revise_page asking without
    // search. The hatnote changes only if the reply has a non-blank one.
    json revised = page_copy(page);
    revised["sections"] = merge_revised_sections(array_field(page, "sections"), sections);
    if (auto hatnote = reply_hatnote(reply.data))
        revised["hatnote"] = *hatnote;
    const json new_facts = parsed_facts(reply.data);
    if (!new_facts.empty()) {
        json facts = array_field(page, "facts");
        std::unordered_set<std::string> labels;
        for (const json& fact : facts) {
            if (const json* label = field(fact, "label"))
                labels.insert(as_text(*label));
        }
        for (const json& fact : new_facts) {
            // An existing fact wins over a new one with the same label, so a revision can add
            // facts but not change them. The comparison is exact: with "Role" on the page, a new
            // "Role" is dropped and a new "role" is appended.
            if (!labels.contains(fact["label"].get<std::string>()))
                facts.push_back(fact);
        }
        revised["facts"] = std::move(facts);
    }
    revised["updated"] = now_seconds();
    return {std::move(revised), std::nullopt};
}

CodexResult plan_wiki(std::string_view game_name, std::string_view focus, std::string_view angle,
                      ApiContext& ctx) {
    AskResult result;
    if (CodexResult sent = ask_codex(plan_question(game_name, focus, angle), "codex_plan",
                                     game_name, true, ctx, result);
        sent.error)
        return sent;
    return plan_result(result);
}

CodexResult expand_wiki(std::string_view game_name, const std::vector<std::string>& existing_titles,
                        std::string_view instruction, ApiContext& ctx) {
    // A blank instruction is refused before a request is made.
    if (trim(instruction).empty())
        return failed("Tell Ondrel what you want added to this Codex.");
    AskResult result;
    if (CodexResult sent = ask_codex(expand_question(game_name, existing_titles, instruction),
                                     "codex_plan", game_name, true, ctx, result);
        sent.error)
        return sent;
    // The titles were already part of the question, but the reply may still repeat one, so they
    // are also used to filter it.
    return expand_result(result, existing_titles);
}

CodexResult write_page(std::string_view game_name, const json& page,
                       const std::vector<std::string>& other_titles, ApiContext& ctx) {
    AskResult result;
    if (CodexResult sent = ask_codex(write_question(game_name, page, other_titles), "codex_write",
                                     game_name, true, ctx, result);
        sent.error)
        return sent;
    // The page shapes the question and is also the base that the written content is laid over.
    return write_result(result, page);
}

CodexResult revise_page(std::string_view game_name, const json& page, std::string_view instruction,
                        const std::vector<std::string>& other_titles, ApiContext& ctx) {
    AskResult result;
    // Search stays off so every existing citation number keeps pointing at the same ref.
    if (CodexResult sent = ask_codex(revise_question(game_name, page, instruction, other_titles),
                                     "codex_revise", game_name, false, ctx, result);
        sent.error)
        return sent;
    return revise_result(result, page);
}

// Needs three things at once: the game name contains "rainbow six", the instruction contains
// "operator", and one of its words is "all", "each" or "every". Case is folded first, so "Add ALL
// operators" qualifies.
bool is_bulk_operator_request(std::string_view game_name, std::string_view instruction) {
    if (casefold(game_name).find("rainbow six") == std::string::npos)
        return false;
    const std::string folded = casefold(instruction);
    if (folded.find("operator") == std::string::npos)
        return false;
    // Whole words are compared here, so the "all" inside "wall" does not count, whereas "operator"
    // above is a substring test that also accepts "operators".
    for (std::string_view word : split_words(folded)) {
        if (word == "all" || word == "each" || word == "every")
            return true;
    }
    return false;
}

}  // namespace corvale::codex
