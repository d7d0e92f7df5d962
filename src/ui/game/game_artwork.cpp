#include "ui/game/game_artwork.h"

#include <QImageReader>
#include <cstdio>

#include "core/app/config.h"
#include "ui/app/qt_dispatcher.h"

namespace corvale {

QImage open_artwork_image(const std::string& path, std::string* error) {
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (size.isValid() &&
        static_cast<long long>(size.width()) * size.height() > MAX_ARTWORK_PIXELS) {
        *error = "image too large";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *error = reader.errorString().toStdString();
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

namespace {

// What a worker hands back: the decoded picture and its attribution.
struct FoundArtwork {
    QImage image;
    std::string attribution_url;
};

}  // namespace

GameArtwork::GameArtwork(Lookup lookup)
    : owner_(this, qt_main_loop()),
      lookup_(std::move(lookup)),
      current_attribution_(DEFAULT_ARTWORK_ATTRIBUTION_URL) {
    if (!lookup_)
        lookup_ = [](const std::string& name) { return get_game_thumbnail(name); };
}

void GameArtwork::_request_game_thumbnail(const std::string& game_name) {
    current_name_ = game_name;
    const bool had_image = !current_image_.isNull();
    current_image_ = QImage();
    if (had_image && on_changed_)
        on_changed_();
    run_then(
        owner_.link(), "game-thumbnail",
        [lookup = lookup_, game_name]() -> std::optional<FoundArtwork> {
            const std::optional<GameThumbnail> found = lookup(game_name);
            if (!found)
                return std::nullopt;
            const std::string path = path_to_utf8(found->image_path);
            std::string error;
            QImage image = open_artwork_image(path, &error);
            if (image.isNull()) {
                std::printf("[WARNING] Could not open cached game thumbnail %s: %s\n", path.c_str(),
                            error.c_str());
                std::fflush(stdout);
                return std::nullopt;
            }
            return FoundArtwork{std::move(image), found->attribution_url};
        },
        [game_name](GameArtwork& artwork, std::optional<FoundArtwork> found) {
            if (found)
                artwork._store(game_name, found->image, found->attribution_url);
        });
}

void GameArtwork::_store(const std::string& game_name, const QImage& image,
                         const std::string& url) {
    // Another game was asked for meanwhile: this picture belongs to the old one.
    if (game_name != current_name_)
        return;
    current_image_ = image;
    current_attribution_ = url;
    if (on_changed_)
        on_changed_();
}

}  // namespace corvale
