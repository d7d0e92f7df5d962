#pragma once
// The loadout diagram under an answer: a placeholder at once, the template images fetched on a
// worker, then the silhouette with its callouts, the weapon cards and the extras tiles.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/diagrams/loadout_layout.h"

namespace corvale {

// Opens a template PNG, refusing one larger than the cache allows before decoding, converted
// to RGBA and shrunk (Lanczos-3, never enlarged) to fit max_w x max_h. Null with `error` set on
// failure.
QImage load_template_image(const std::filesystem::path& path, int max_w, int max_h,
                           std::string& error);

// The painted 600 x 340 canvas: the template image and its callouts. Where the column is
// narrower (the compact transcript), the whole canvas is drawn smaller, never cut off.
class LoadoutCanvas : public QWidget {
    Q_OBJECT

  public:
    LoadoutCanvas(QWidget* parent, QImage image, std::vector<loadout::Callout> callouts,
                  double scale = 1.0);
    const std::vector<loadout::Callout>& callouts() const { return callouts_; }
    const QImage& image() const { return image_; }
    double scale() const { return scale_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    std::vector<loadout::Callout> callouts_;
    double scale_;
};

// The drawing scale of a 600-pixel canvas in a column `available` pixels wide: 1 when it fits
// or the width is unknown (0 or less), else the fraction that fits, at least 0.5.
double loadout_scale_for(int available);

// The 130 x 130 weapon art with its slot badge and, when known, its name strip.
class WeaponArt : public QWidget {
    Q_OBJECT

  public:
    WeaponArt(QWidget* parent, QImage image, QString slot_label, QString item_name, QColor accent);
    const QString& item_name() const { return item_; }
    // The slot badge's width: 14 + 6 per character, or wider when the text needs it.
    int badge_width() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    QString badge_, item_;
    QColor accent_;
};

QWidget* _build_weapon_hero_panel(QWidget* parent, const std::string& slot_label,
                                  const std::filesystem::path& image_path,
                                  const std::optional<std::string>& item_name,
                                  const std::string& accent);
QWidget* _build_extras_tiles(QWidget* parent,
                             const std::vector<std::vector<loadout::ExtraTile>>& rows,
                             const std::string& accent);
// A CARD_BG strip with one wrapped line of text.
QWidget* provenance_strip(QWidget* parent, const std::string& text, const std::string& color,
                          bool italic, const std::string& extra_bold_line = {});

class LoadoutDiagramRenderer : public QObject {
  public:
    using Fetch = std::function<std::filesystem::path(const std::string& template_id)>;

    // `fetch` blocks (it runs on workers); by default the template image cache.
    explicit LoadoutDiagramRenderer(std::function<std::string()> accent, Fetch fetch = {});

    void _render_loadout_diagram(QWidget* frame, const std::optional<json>& diagram);
    // The width the frame's content may take (0: as wide as it needs); a narrower column gets a
    // smaller canvas and placeholder and the weapon cards under the canvas instead of beside it.
    void set_available_width(int width) { available_width_ = width; }
    // A chat surface made a new diagram frame: older renders fall away.
    void new_frame() { ++_loadout_render_generation; }

    int _loadout_render_generation = 0;
    std::vector<QImage> _loadout_diagram_images;

  private:
    struct Fetched {
        std::optional<std::filesystem::path> main;
        std::string main_error;
        std::optional<std::filesystem::path> mainhand, offhand;
        std::optional<std::string> mainhand_item, offhand_item;
    };
    void _build_diagram_canvas(QWidget* frame, const json& diagram, const Fetched& fetched);

    std::function<std::string()> accent_;
    Fetch fetch_;
    int available_width_ = 0;
};

// Clears a diagram frame: its children destroyed, the frame hidden, a column layout with the
// frame's margins left in place.
void clear_diagram_frame(QWidget* frame);

}  // namespace corvale
