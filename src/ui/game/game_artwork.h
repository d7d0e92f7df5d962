#pragma once
// The controller's current game artwork: which name it is for, the image and its attribution.
// Each request fetches and decodes on its own worker; a result that arrives after another game
// was asked for is dropped by comparing names on the main thread, and a result that arrives after
// the artwork is gone is dropped by its owner link.

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/dispatch.h"
#include "core/game/game_thumbnail.h"

namespace corvale {

// Largest cover we decode; anything bigger is not a cover.
inline constexpr long long MAX_ARTWORK_PIXELS = 4096LL * 4096LL;

class GameArtwork {
  public:
    using Lookup = std::function<std::optional<GameThumbnail>(const std::string& game_name)>;

    // `lookup` defaults to get_game_thumbnail with the program's environment. It runs on
    // workers, possibly after the artwork is gone, so it must hold what it uses by value.
    explicit GameArtwork(Lookup lookup = {});
    GameArtwork(const GameArtwork&) = delete;
    GameArtwork& operator=(const GameArtwork&) = delete;

    // Main thread: makes `game_name` current, drops the image and starts fetching.
    void _request_game_thumbnail(const std::string& game_name);

    const std::string& _current_game_thumbnail_name() const { return current_name_; }
    const QImage& current_image() const { return current_image_; }
    const std::string& current_attribution_url() const { return current_attribution_; }

    // Runs on the main thread whenever the current image changes (set or dropped).
    void set_on_artwork_changed(std::function<void()> fn) { on_changed_ = std::move(fn); }

  private:
    void _store(const std::string& game_name, const QImage& image, const std::string& url);

    OwnerToken<GameArtwork> owner_;
    Lookup lookup_;
    std::string current_name_;
    QImage current_image_;
    std::string current_attribution_;
    std::function<void()> on_changed_;
};

// Opens a cached image file as RGB; a null image (and `error` set) when it cannot be decoded or
// is implausibly large.
QImage open_artwork_image(const std::string& path, std::string* error);

}  // namespace corvale
