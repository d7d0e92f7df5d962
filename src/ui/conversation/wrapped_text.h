#pragma once
// Plain text wrapped at a width, laid out once per text and width. A word-wrapped QLabel lays its
// text out again for every size query, which makes a long streaming answer stall the main loop;
// this widget keeps its layout until the text, font or width changes.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>

namespace corvale {

class WrappedText : public QWidget {
  public:
    explicit WrappedText(QWidget* parent);
    ~WrappedText() override;

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The widest a line may be; shorter text makes the widget only as wide as its longest line.
    void set_wrap_width(int width);
    int wrap_width() const { return wrap_width_; }
    // Qt::AlignLeft (default) or Qt::AlignHCenter, line by line.
    void set_alignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Layout {
        int width = -1;
        int height = 0;
        int natural_width = 0;
        std::unique_ptr<QTextLayout> text;
    };
    const Layout& layout_for(int width) const;
    void invalidate();

    QString text_;
    int wrap_width_ = 460;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    mutable Layout cached_;
};

}  // namespace corvale
