/*
 * Measures one-line text in a given font, shortens it to a pixel width and can keep a widget's
 * text shortened as its row resizes. Both measuring and cutting go through one cache of fonts,
 * each entry remembering the widths it has measured. A binding object listens for resize events on
 * the watched widget, asks its providers for the full text and the room, and hands the cut text to
 * a setter. The label and button variants differ only in that setter. Creating a binding does not
 * fit anything yet: the first fit comes with a resize or a call of the returned function.
 */
#include "ui/components/text_fit.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ui/components/ui_scale.h"

namespace corvale {

namespace {

struct FontEntry {
    QFont font;
    QFontMetrics metrics;
    // Widths already measured with this font. A label refitted on every resize asks for the
    // same prefixes again and again, and shaping is what a measurement costs. Bounded.
    QHash<QString, int> widths;
};

// Limit per font entry, not for the whole cache. Reaching it empties that entry's widths at once,
// which costs only new measurements.
constexpr qsizetype kMaxRememberedWidths = 4096;

// Created on first use and never evicted; only the UI thread measures.
FontEntry* font_for(std::string_view family, double size, std::string_view weight) {
    // Entries sit behind shared_ptr so that the raw pointers handed out stay valid when the hash
    // grows and moves its contents.
    static QHash<QString, std::shared_ptr<FontEntry>> cache;
    // Qt needs a running GUI application for fonts. The null result makes measure_text_width use
    // its estimate, and nothing is cached, so real metrics take over once the application exists.
    if (QGuiApplication::instance() == nullptr)
        return nullptr;
    QString key = qstr(family);
    key += QLatin1Char('|');
    // Six significant digits: sizes such as 10 and 10.0000001 share one entry, so rounding noise
    // from scaling does not create new fonts.
    key += QString::number(size, 'g', 6);
    key += QLatin1Char('|');
    key += qstr(weight);
    auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return hit->get();
    QFont font(qstr(family));
    // Qt accepts only point sizes above zero, so zero or less becomes 1.
    font.setPointSizeF(size > 0 ? size : 1.0);
    font.setBold(weight == "bold");
    auto entry = std::make_shared<FontEntry>(FontEntry{font, QFontMetrics(font), {}});
    cache.insert(key, entry);
    return entry.get();
}

// Offsets of the user-perceived characters: boundaries[i] is where character i starts, and the
// last entry is the text's length. Cutting anywhere else would split an emoji or a combining
// mark from its base.
std::vector<int> grapheme_boundaries(const QString& text) {
    std::vector<int> out;
    out.reserve(std::size_t(text.size()) + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Character 0 starts at 0 even in empty text, so the list is never empty and the number of
    // characters is its size less one.
    out.push_back(0);
    // toNextBoundary returns -1 when there is no further boundary, which ends the loop.
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary())
        out.push_back(int(pos));
    if (out.back() != text.size())
        out.push_back(int(text.size()));
    return out;
}

QString right_trimmed(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    s.truncate(n);
    return s;
}

}  // namespace

int measure_text_width(const QString& text, std::string_view family, double size,
                       std::string_view weight) {
    FontEntry* f = font_for(family, size, weight);
    if (f == nullptr)
        return 7 * int(text.size());
    const auto hit = f->widths.constFind(text);
    if (hit != f->widths.constEnd())
        return *hit;
    const int w = f->metrics.horizontalAdvance(text);
    if (f->widths.size() >= kMaxRememberedWidths)
        f->widths.clear();
    f->widths.insert(text, w);
    return w;
}

// Works in three steps: look for an overflowing prefix in long text, return the text if it fits
// whole, else search by halves for the longest prefix that fits together with the ellipsis.
// Positions count characters as the reader sees them, and cuts turns them into string offsets.
QString fit_text(const QString& text, int available, std::string_view family, double size,
                 std::string_view weight, const QString& ellipsis) {
    if (text.isEmpty() || available <= 0)
        return text;
    auto width = [&](const QString& s) { return measure_text_width(s, family, size, weight); };
    const std::vector<int> cuts = grapheme_boundaries(text);
    const int count = int(cuts.size()) - 1;
    auto prefix = [&](int chars) { return text.left(cuts[std::size_t(chars)]); };

    int high = count;
    bool overflow_seen = false;
    // Long text: find a prefix that already overflows instead of measuring all of it. Widths
    // grow with the prefix, so the answer is the same as searching the whole length.
    constexpr int kGallopFrom = 256;
    // With 2000 characters the prefixes tried are 256, 512 and 1024. If 512 is the first to
    // overflow, the search below covers 0 to 512 and the full text is never measured.
    if (count > kGallopFrom) {
        for (int k = kGallopFrom; k < count; k *= 2) {
            if (width(prefix(k)) > available) {
                high = k;
                overflow_seen = true;
                break;
            }
        }
    }
    if (!overflow_seen && width(text) <= available)
        return text;

    int low = 0;
    while (low < high) {
        // Rounding up guarantees progress: with low 3 and high 4 the middle is 4, so either low
        // rises or high falls. Rounding down would give 3 and could repeat forever.
        const int middle = (low + high + 1) / 2;
        if (width(prefix(middle) + ellipsis) <= available) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // Blanks are dropped after the search, so "one two" cut behind the space becomes "one" plus
    // the ellipsis, without a gap. A low of 0 means not even one character fits; the ellipsis is
    // then returned even if it is wider than the room.
    if (low > 0)
        return right_trimmed(prefix(low)) + ellipsis;
    return ellipsis;
}

namespace {

// Owned by the watched widget as its QObject parent, so it lives as long as the widget whose
// resizes it follows. The target can be a different widget and die earlier, which is why it has
// its own guarded pointer.
class AutofitBinding : public QObject {
  public:
    AutofitBinding(QWidget* target, std::function<void(const QString&)> set_text, QWidget* watched,
                   std::function<QString()> full_text, std::function<int()> available_width,
                   std::string family, double size, std::string weight)
        : QObject(watched),
          target_(target),
          set_text_(std::move(set_text)),
          watched_(watched),
          full_text_(std::move(full_text)),
          available_width_(std::move(available_width)),
          family_(std::move(family)),
          size_(size),
          weight_(std::move(weight)) {
        watched->installEventFilter(this);
    }

    // Multiplies by the current scale on each call, so a changed scale shows at the next refit.
    // Without a width provider the room counts as 0, and fit_text then hands back the full text
    // uncut.
    void refresh() {
        if (target_.isNull())
            return;
        try {
            const QString full = full_text_ ? full_text_() : QString();
            const int available = available_width_ ? available_width_() : 0;
            set_text_(fit_text(full, available, family_, size_ * ui_scale(), weight_));
        } catch (const std::exception&) {
            // A provider that fails leaves the text as it is.
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_.data() && event->type() == QEvent::Resize)
            refresh();
        // The event is only observed; returning true would keep the watched widget from handling
        // its own resize.
        return false;
    }

  private:
    QPointer<QWidget> target_;
    std::function<void(const QString&)> set_text_;
    QPointer<QWidget> watched_;
    std::function<QString()> full_text_;
    std::function<int()> available_width_;
    std::string family_;
    double size_;
    std::string weight_;
};

std::function<void()> bind_autofit(QWidget* target, std::function<void(const QString&)> set_text,
                                   std::function<QString()> full_text,
                                   std::function<int()> available_width, std::string_view family,
                                   double size, std::string_view weight, QWidget* watched) {
    if (target == nullptr)
        return [] {};
    if (watched == nullptr)
        watched = target;
    // The guarded pointer lets the caller keep the returned function beyond the widget's life:
    // once the binding is gone, calling it does nothing.
    QPointer<AutofitBinding> binding = new AutofitBinding(
        target, std::move(set_text), watched, std::move(full_text), std::move(available_width),
        std::string(family), size, std::string(weight));
    return [binding] {
        if (!binding.isNull())
            binding->refresh();
    };
}

}  // namespace

std::function<void()> bind_autofit_label(QLabel* label, std::function<QString()> full_text,
                                         std::function<int()> available_width,
                                         std::string_view family, double size,
                                         std::string_view weight, QWidget* watched) {
    // The setter is stored in the binding, which can outlive the label when another widget is
    // watched, so it holds a guarded pointer.
    QPointer<QLabel> target = label;
    return bind_autofit(
        label,
        [target](const QString& text) {
            if (!target.isNull())
                target->setText(text);
        },
        std::move(full_text), std::move(available_width), family, size, weight, watched);
}

std::function<void()> bind_autofit_button(QAbstractButton* button,
                                          std::function<QString()> full_text,
                                          std::function<int()> available_width,
                                          std::string_view family, double size,
                                          std::string_view weight, QWidget* watched) {
    QPointer<QAbstractButton> target = button;
    return bind_autofit(
        button,
        [target](const QString& text) {
            if (!target.isNull())
                target->setText(text);
        },
        std::move(full_text), std::move(available_width), family, size, weight, watched);
}

}  // namespace corvale
