#pragma once
// The compact panel's single painted surface (rounded body, header band, one outline, accent
// hairline) and its page stack.

#include <QImage>
#include <QStackedLayout>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ui/components/focused_tokens.h"

namespace corvale {

// The shell raster at width x height pixels for `scale` (UI scale times the device pixel
// ratio): supersampled three times and reduced with Lanczos, or drawn one to one while
// `live_resize`. Outside the rounded silhouette pixels are fully transparent; inside they are
// fully opaque, so no edge pixel mixes the surface with what lies behind the window.
QImage render_compact_shell(int width, int height, double scale, bool live_resize,
                            std::string_view accent);

class CompactShell : public QWidget {
  public:
    CompactShell(QWidget* master, std::string_view accent);

    void set_live_resize(bool active);
    bool live_resize() const { return live_resize_; }
    void set_accent(std::string_view accent);
    const std::string& accent() const { return accent_; }

    // The surface image on show (rendered on demand) and how many rasters were made.
    const QImage& surface_image();
    int render_count() const { return render_count_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ensure_surface();

    std::string accent_;
    bool live_resize_ = false;
    QImage surface_;
    // What the surface was rendered for; any difference renders anew.
    QSize rendered_size_;
    double rendered_scale_ = 0;
    bool rendered_live_ = false;
    std::string rendered_accent_;
    int render_count_ = 0;
};

class CompactPages : public QWidget {
  public:
    explicit CompactPages(QWidget* master);

    // Creates and registers a page; the first page added becomes the selected one.
    QWidget* add(const QString& name);
    // The page frame; an unknown name throws std::out_of_range.
    QWidget* tab(const QString& name) const;
    QString get() const { return selected_; }
    // Shows the page and then calls the change command, even when it was already selected.
    // An unknown name throws std::out_of_range.
    void set(const QString& name);
    // The stack keeps the command for itself.
    void configure(std::function<void()> command);

  private:
    QStackedLayout* stack_;
    std::map<QString, QWidget*> pages_;
    QString selected_;
    std::function<void()> command_;
};

}  // namespace corvale
