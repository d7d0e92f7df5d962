#pragma once
// The answer mode inferred from a question's wording, the web-search decision, and the label an
// answer bubble shows for its mode.

#include <string>
#include <string_view>

namespace corvale {

// "lore", "enemy_id", "build_loadout" or "general", decided on whole words of the case-folded
// question.
std::string _infer_qa_mode(std::string_view question);

// Whether the server should ground the answer in a web search.
bool _should_search_question(std::string_view question);

// "GENERAL", "BUILD / LOADOUT", "IDENTIFY" or "LORE"; any unknown mode reads "GENERAL".
std::string_view mode_label(std::string_view mode);

}  // namespace corvale
