#pragma once
// The painted building blocks: a rounded frame, a rounded button and a rounded one-line entry.
// Each draws its own fill and outline, so the look is the same on every platform style.
// Outline width and colour live in two dynamic properties that every block paints from, which
// is what lets the focus ring change and restore them on any control.

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string_view>

namespace corvale {

int outline_width(const QWidget* widget);
QColor outline_color(const QWidget* widget);
// Sets both and repaints. Widths are logical pixels (scaled when painted).
void set_outline(QWidget* widget, int width, const QColor& color);

// Paints the rounded rectangle of a block: `fill` inside, the outline of `widget` on the edge.
void paint_rounded_block(QWidget* widget, const QColor& fill, int radius);
// How many painted blocks are kept for the widgets that exist now (one per look and size).
qsizetype rounded_blocks_kept();

class FocusedFrame : public QWidget {
  public:
    FocusedFrame(QWidget* parent, const QColor& fill, int radius, int border_width = 0,
                 const QColor& border = QColor(Qt::transparent));

    void set_fill(const QColor& fill);
    QColor fill() const { return fill_; }
    void set_radius(int radius);
    int radius() const { return radius_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    int radius_;
};

class FocusedButton : public QPushButton {
  public:
    FocusedButton(QWidget* parent, const QString& text, std::function<void()> command = {});

    void set_colors(const QColor& fill, const QColor& hover, const QColor& text);
    void set_radius(int radius);
    void set_text_alignment(Qt::Alignment alignment);
    void set_command(std::function<void()> command);
    void set_image(const QPixmap& image);

    QColor fill() const { return fill_; }
    QColor hover_fill() const { return hover_; }
    QColor text_color() const { return text_; }
    int radius() const { return radius_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_ = QColor(Qt::transparent);
    QColor hover_ = QColor(Qt::transparent);
    QColor text_;
    int radius_ = 8;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    QPixmap image_;
    std::function<void()> command_;
};

class FocusedEntry : public QLineEdit {
  public:
    FocusedEntry(QWidget* parent, const QString& placeholder, const QColor& fill,
                 const QColor& text, int radius);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    int radius_;
};

// A transparent label in the given font (points, scaled) and colour.
QLabel* make_label(QWidget* parent, const QString& text, std::string_view family, double points,
                   bool bold, const QColor& color);
// make_label's font, colour and transparent background on a label made elsewhere (a subclass).
void style_label(QLabel* label, std::string_view family, double points, bool bold,
                 const QColor& color);
void set_label_color(QLabel* label, const QColor& color);

}  // namespace corvale
