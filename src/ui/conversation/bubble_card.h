#pragma once
// The rounded card of a chat bubble: a fill and a 1-pixel border, painted.

#include <QColor>
#include <QWidget>

namespace corvale {

class BubbleCard : public QWidget {
  public:
    BubbleCard(QWidget* parent, const QColor& fill, const QColor& border, int radius);

    void set_colors(const QColor& fill, const QColor& border);
    QColor fill() const { return fill_; }
    QColor border() const { return border_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor border_;
    int radius_;
};

}  // namespace corvale
