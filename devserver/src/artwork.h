#pragma once
// Generated artwork: loadout template images (character silhouettes and weapon shapes) and
// game cover thumbnails. Everything is drawn here; no outside images.

#include <optional>
#include <string>
#include <vector>

namespace devserver {

// PNG bytes of a built-in template, or nothing for an unknown id.
std::optional<std::string> template_png(const std::string& template_id);
std::vector<std::string> template_ids();
// A cover for a game name: colours and motif derived from the name, 460 by 215.
std::string cover_png(const std::string& game_name);

}  // namespace devserver
