#pragma once
// Plain text wrapped at a width, laid out once per text and width. A word-wrapped QLabel lays its
// text out again for every size query, which makes a long streaming answer stall the main loop;
// this widget keeps one layout per paragraph, so a growing text lays out only the paragraphs
// that changed, and a size query at a width already laid out costs nothing.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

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

    // Paragraphs laid out since the widget was made: the work a change cost.
    long long paragraph_layouts() const { return paragraph_layouts_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // A paragraph's breaks at one width.
    struct Measure {
        int width = -1;  // -1 = none
        int height = 0;
        int natural_width = 0;  // widest line
        bool one_line = false;
        // The same breaks: narrower than `width` down to the longest line, or any width from
        // there up when the paragraph was one line.
        bool fits(int w) const {
            return width >= 0 && w >= natural_width && (w <= width || one_line);
        }
    };
    struct Paragraph {
        qsizetype start = 0;  // in text_, up to and without its line break
        qsizetype length = 0;
        std::unique_ptr<QTextLayout> text;  // what paints, at `laid`
        Measure laid;
        // Heights at other widths the parent layouts ask about (a box layout asks at its own
        // width, the scroll area at the viewport's): without them each pass would lay every
        // paragraph out again at each of them.
        Measure other[3];
        int next_other = 0;
        int top = 0;  // in the widget, at the last layout_for
    };
    // The paragraph's breaks at `width`; `paint` keeps the layout for painting.
    const Measure& measure(Paragraph& p, int width, bool paint) const;
    // Lays every paragraph out at `width` (clamped to the wrap width) unless its breaks there
    // are the ones it has; returns the total height.
    int layout_for(int width) const;
    // Keeps the paragraphs that end before `first_changed` and splits the rest of the text anew.
    void split_from(qsizetype first_changed);
    void geometry_changed();

    QString text_;
    int wrap_width_ = 460;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    mutable std::vector<Paragraph> paragraphs_;
    mutable int laid_width_ = -1;  // the width of the last layout_for
    mutable int height_ = 0;       // at laid_width_
    mutable bool dirty_ = true;    // a paragraph changed since the last layout_for
    mutable long long paragraph_layouts_ = 0;
};

}  // namespace corvale
