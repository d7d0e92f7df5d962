// The plain-English questions of the four Codex operations, one line per part.
#include "core/codex/codex_client.h"
#include "core/codex/codex_json.h"
#include "core/codex/codex_model.h"
#include "core/codex/codex_text.h"

namespace corvale::codex {

namespace {

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Newlines go only between lines, so the question has no trailing newline and an empty entry comes
// out as a blank line, which revise_question uses to set the request apart from the page's
// sections.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

// Each kept title is a trimmed copy, since trim returns a view into its argument. Order and
// duplicates are kept; a title of only whitespace is dropped, so an empty result means there is
// nothing to name.
std::vector<std::string> clean_titles(const std::vector<std::string>& titles) {
    std::vector<std::string> out;
    for (const std::string& title : titles) {
        std::string_view trimmed = trim(title);
        if (!trimmed.empty())
            out.emplace_back(trimmed);
    }
    return out;
}

// "<title>" (<Kind> page) for the game "<game>"
std::string page_and_game(std::string_view game_name, const json& page) {
    // The label comes from kind_label, so a kind outside KINDS still reads as "Lore page".
    return in_quotes(text_field(page, "title")) + " (" +
           std::string(kind_label(text_field(page, "kind"))) + " page) for the game " +
           in_quotes(game_name);
}

std::string links_line(const std::vector<std::string>& other_titles) {
    // The emptiness test has to follow the cleaning: a list holding only blank titles must give
    // the no-links sentence, not an offer of links with no names after it.
    const std::vector<std::string> titles = clean_titles(other_titles);
    if (titles.empty())
        return "No other pages exist yet, so do not add any [[links]].";
    return "Link to these other existing pages by their exact name with [[double square "
           "brackets]] wherever the prose genuinely mentions them, and never invent a link to "
           "any other title: " +
           join(titles, ", ");
}

}  // namespace

std::string plan_question(std::string_view game_name, std::string_view focus,
                          std::string_view angle) {
    std::vector<std::string> lines;
    lines.push_back("Plan an initial batch of Codex wiki pages for the game " +
                    in_quotes(game_name) + ".");
    // The values must match exactly, case included. Anything else, the empty string too, falls
    // through to the neutral wording, so an unknown focus still yields a usable question.
    if (focus == "lore") {
        lines.push_back(
            "Focus on lore: world-building, characters, factions, locations and story events.");
    } else if (focus == "guides") {
        lines.push_back(
            "Focus on how-tos: mechanics, systems and strategy guides a player would "
            "actually look up.");
    } else if (focus == "both") {
        lines.push_back(
            "Cover both lore (world-building, characters, factions, story) and "
            "how-tos (mechanics, systems, strategy) across the set.");
    } else {
        lines.push_back("Cover whatever mix of lore and how-to topics best represents the game.");
    }
    // A whitespace-only angle adds no line. The view points into the caller's text, which outlives
    // it here.
    const std::string_view trimmed_angle = trim(angle);
    if (!trimmed_angle.empty()) {
        lines.push_back("The player also asked to angle this batch toward: " +
                        std::string(trimmed_angle));
    }
    lines.push_back("Propose 5 to 9 real, specific pages that would naturally link to each other.");
    return join_lines(lines);
}

std::string expand_question(std::string_view game_name,
                            const std::vector<std::string>& existing_titles,
                            std::string_view instruction) {
    // Cleaning comes first so that blank titles alone also give "(none)" rather than an empty
    // list. With "Keep" and " Harbor " the line ends in "Keep, Harbor".
    const std::vector<std::string> titles = clean_titles(existing_titles);
    return join_lines({
        "Expand the existing Codex wiki for the game " + in_quotes(game_name) + ".",
        "What the player wants: " + std::string(trim(instruction)),
        "Pages already in the Codex: " + (titles.empty() ? "(none)" : join(titles, ", ")),
        "Propose 1 to 6 new, specific pages that satisfy the request. Do not return, rename or "
        "replace any existing page title.",
    });
}

std::string write_question(std::string_view game_name, const json& page,
                           const std::vector<std::string>& other_titles) {
    std::vector<std::string> lines;
    lines.push_back("Write the Codex wiki page " + page_and_game(game_name, page) + ".");
    std::vector<std::string> headings;
    for (const json& section : array_field(page, "sections")) {
        // trim returns a view into its argument, so the heading is copied into a string within the
        // same statement; holding only the view would tie it to the lifetime of whatever
        // text_field returned.
        const std::string heading(trim(text_field(section, "heading")));
        if (!heading.empty())
            headings.emplace_back(heading);
    }
    // Sections without a usable heading were skipped and the rest keep page order: "History", " "
    // and "Factions" give "History, Factions". If none is left, the question asks for invented
    // sections instead.
    if (!headings.empty()) {
        lines.push_back("Write these sections in this order: " + join(headings, ", "));
    } else {
        lines.push_back(
            "No sections have been planned yet; invent 3 to 6 sensible ones for "
            "this topic.");
    }
    const std::string hatnote(trim(text_field(page, "hatnote")));
    if (!hatnote.empty())
        lines.push_back("Planned one-line summary: " + std::string(hatnote));
    lines.push_back(links_line(other_titles));
    lines.push_back(
        "Cite web search snippets by their position number, like [1], where a "
        "sentence actually draws from one.");
    return join_lines(lines);
}

std::string revise_question(std::string_view game_name, const json& page,
                            std::string_view instruction,
                            const std::vector<std::string>& other_titles) {
    std::vector<std::string> lines;
    lines.push_back("Revise the Codex wiki page " + page_and_game(game_name, page) +
                    " according to the player's request: " + in_quotes(trim(instruction)));
    lines.push_back("");
    // Only revisable sections are quoted, so the text of the player's own sections and of split
    // stubs is not part of the question.
    const json revisable = revisable_sections(array_field(page, "sections"));
    if (!revisable.empty()) {
        lines.push_back("The page's current sections:");
        for (const json& section : revisable) {
            std::vector<std::string> paragraphs;
            for (const json& paragraph : array_field(section, "paragraphs")) {
                // Entries that are not strings are skipped, because get<std::string>() throws on
                // another type. A section "Origins" holding "A.", 5 and "B." becomes - "Origins":
                // A. B.
                if (paragraph.is_string())
                    paragraphs.push_back(paragraph.get<std::string>());
            }
            lines.push_back("- " + in_quotes(text_field(section, "heading")) + ": " +
                            join(paragraphs, " "));
        }
    } else {
        lines.push_back("The page has no sections yet; write new ones for the request.");
    }
    lines.push_back(links_line(other_titles));
    return join_lines(lines);
}

}  // namespace corvale::codex
