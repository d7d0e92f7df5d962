// fit_text and bind_autofit_label with a real font.

#include "ui/components/text_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/components/fonts.h"

namespace corvale {
namespace {

class TextFitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { register_font_substitutes(); }
    static int w(const QString& s) { return measure_text_width(s, "Segoe UI", 11); }
    static QString fit(const QString& s, int available) {
        return fit_text(s, available, "Segoe UI", 11);
    }
    const QString ellipsis = QString::fromUtf8("\u2026");
};

TEST_F(TextFitTest, MeasuresWithARealFont) {
    // A proportional font: "W" is wider than "i", and width grows with the text.
    EXPECT_GT(w("W"), w("i"));
    EXPECT_GT(w("Hello world"), w("Hello"));
    EXPECT_GT(w("Hello"), 0);
}

TEST_F(TextFitTest, ExactWidthFitsAndOnePixelLessShortens) {
    const QString text = "Baldur's Gate 3";
    EXPECT_EQ(fit(text, w(text)), text);
    const QString shorter = fit(text, w(text) - 1);
    EXPECT_NE(shorter, text);
    EXPECT_TRUE(shorter.endsWith(ellipsis));
    EXPECT_LE(w(shorter), w(text) - 1);
}

TEST_F(TextFitTest, ResultIsTheLongestFittingPrefix) {
    const QString text = "Nightreign-Expedition";  // no blanks, so nothing is trimmed
    for (int available = w(ellipsis) + 1; available < w(text); available += 5) {
        const QString got = fit(text, available);
        ASSERT_TRUE(got.endsWith(ellipsis)) << available;
        ASSERT_LE(w(got), available) << available;
        const qsizetype kept = got.size() - 1;
        ASSERT_GT(w(text.left(kept + 1) + ellipsis), available) << available;
    }
}

TEST_F(TextFitTest, NothingFitsGivesTheEllipsisAlone) {
    EXPECT_EQ(fit("Wide words", w(ellipsis)), ellipsis);
    EXPECT_EQ(fit("Wide words", 1), ellipsis);
}

TEST_F(TextFitTest, TrailingSpacesOfTheKeptPrefixAreDropped) {
    const QString text = "Counter Strike";
    // Room for "Counter " plus the ellipsis, not for "Counter S".
    const int available = w("Counter " + ellipsis);
    ASSERT_LT(available, w("Counter S" + ellipsis));
    EXPECT_EQ(fit(text, available), "Counter" + ellipsis);
}

TEST_F(TextFitTest, EmptyTextOrNoWidthReturnsTextUnchanged) {
    EXPECT_EQ(fit("", 100), "");
    EXPECT_EQ(fit("Some title", 0), "Some title");
    EXPECT_EQ(fit("Some title", -5), "Some title");
}

TEST_F(TextFitTest, EmojiAndCombiningMarksAreNeverSplit) {
    // "e" + combining acute, a family emoji (joined code points) and a flag.
    const QString text = QString::fromUtf8(
        "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 "
        "\U0001F1EB\U0001F1F7 party night");
    for (int available = 1; available < w(text); available += 3) {
        const QString got = fit(text, available);
        const QString kept = got.endsWith(ellipsis) ? got.left(got.size() - 1) : got;
        ASSERT_TRUE(text.startsWith(kept));
        if (!kept.isEmpty()) {
            // A cut inside a cluster leaves a lone surrogate, joiner or stray mark behind.
            ASSERT_FALSE(kept.back().isHighSurrogate()) << available;
            const QChar next = text.at(kept.size());
            ASSERT_FALSE(next.isLowSurrogate()) << available;
            ASSERT_NE(next.category(), QChar::Mark_NonSpacing) << available;
            ASSERT_NE(next.unicode(), 0x200D) << available;
        }
    }
}

TEST_F(TextFitTest, HundredThousandCharactersFitQuicklyToTheSameAnswer) {
    const QString text = QString("abcdefghij").repeated(10000);
    const QString got = fit(text, 200);
    EXPECT_TRUE(got.endsWith(ellipsis));
    EXPECT_LE(w(got), 200);
    // Same as fitting a short text with the same start.
    EXPECT_EQ(got, fit(text.left(400), 200));
}

TEST_F(TextFitTest, AutofitRefitsFromTheFullTextWhenTheRowResizes) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new QLabel(&row);
    layout->addWidget(label);
    QString game = "The Legend of Zelda: Tears of the Kingdom";
    int available = 90;
    auto refresh = bind_autofit_label(
        label, [&] { return game; }, [&] { return available; }, "Segoe UI", 11, "normal", &row);
    refresh();
    const QString narrow = label->text();
    EXPECT_TRUE(narrow.endsWith(ellipsis));
    EXPECT_LE(measure_text_width(narrow, "Segoe UI", 11), 90);

    // Wider again: the full text comes back, not a refit of the shortened one.
    available = 2000;
    row.resize(700, 40);
    row.show();
    EXPECT_EQ(label->text(), game);

    // A new name is picked up on the next refresh without binding again.
    game = "Hades";
    refresh();
    EXPECT_EQ(label->text(), "Hades");

    // A refresh after the label is gone does nothing.
    delete label;
    refresh();
}

}  // namespace
}  // namespace corvale
