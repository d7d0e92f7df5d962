// The shared components: icons, gradients, accent bar, focus ring, tooltip, fonts, factories.

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ui/components/fonts.h"
#include "ui/components/redesign_ui.h"

namespace corvale {
namespace {

// Exercises the shared look of the interface: drawing functions by reading pixels, factories by
// the colours and sizes they hand back, and widgets by showing or rendering them. Images that are
// kept between paints are checked from two sides, through counters or cache keys that show when
// work is reused and through pixels that show the result is current. Tests that depend on focus or
// paint events run the event loop before they look. This helper counts pixels with any alpha at
// all, so faint antialiased edges are included.
int opaque_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(FocusedIcons, EveryKindRendersInItsColourAndSize) {
    // The count is pinned, so adding or removing an icon kind means changing this number too.
    ASSERT_EQ(focused_icon_kinds().size(), 18u);
    for (std::string_view kind : focused_icon_kinds()) {
        const QImage img = render_focused_icon(kind, QColor("#EDEAF6"), 18);
        ASSERT_EQ(img.size(), QSize(18, 18)) << kind;
        const int drawn = opaque_pixels(img);
        EXPECT_GT(drawn, 12) << kind;
        EXPECT_LT(drawn, 18 * 18) << kind << " is an outline, not a filled square";
        // The most opaque pixel carries the asked colour.
        QRgb best = 0;
        // Edge pixels are blended with transparency and may lose colour precision, so the colour
        // is read where alpha is highest. The search starts from alpha 0, and the strict
        // comparison keeps the first of equally opaque pixels.
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                if (qAlpha(img.pixel(x, y)) > qAlpha(best))
                    best = img.pixel(x, y);
        const QColor c = QColor::fromRgba(best);
        EXPECT_NEAR(c.red(), 0xED, 2) << kind;
        EXPECT_NEAR(c.green(), 0xEA, 2) << kind;
        EXPECT_NEAR(c.blue(), 0xF6, 2) << kind;
    }
}

TEST(FocusedIcons, KindsDifferFromEachOther) {
    const QImage left = render_focused_icon("chevron_left", Qt::white, 18);
    const QImage right = render_focused_icon("chevron_right", Qt::white, 18);
    EXPECT_NE(left, right);
    EXPECT_EQ(left.mirrored(true, false).size(), right.size());
}

TEST(FocusedIcons, UnknownKindFailsWithItsMessage) {
    try {
        render_focused_icon("rocket", Qt::white, 18);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // The message has to match exactly, including the rejected name at its end.
        EXPECT_STREQ(e.what(), "Unknown Focused navigation icon: rocket");
    }
    // The cached entry point must reject an unknown name as well, not hand back an empty pixmap.
    EXPECT_THROW(focused_nav_icon("rocket"), std::invalid_argument);
}

TEST(FocusedIcons, CacheReturnsTheSameImageAndKeysByColourAndSize) {
    const QPixmap a = focused_nav_icon("chat", "#9A93B0", 18);
    const QPixmap b = focused_nav_icon("chat", "#9A93B0", 18);
    // Copies of a QPixmap share their data and their cache key, so equal keys show that the second
    // call returned the kept pixmap instead of drawing another.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(a.cacheKey(), focused_nav_icon("chat", "#FFFFFF", 18).cacheKey());
    EXPECT_EQ(focused_nav_icon("chat", "#9A93B0", 24).size(), QSize(24, 24));
}

TEST(FocusedGradients, OnePixelAccentGradientIsTheAccent) {
    // A single column has no distance to interpolate over: a position computed as x / (width - 1)
    // would divide by zero here.
    const QImage one = draw_focused_accent_gradient(1, 2, "#22C55E");
    ASSERT_EQ(one.size(), QSize(1, 2));
    EXPECT_EQ(QColor(one.pixel(0, 0)), QColor("#22C55E"));
    EXPECT_EQ(QColor(one.pixel(0, 1)), QColor("#22C55E"));
}

TEST(FocusedGradients, AccentGradientRunsFromAccentToCyan) {
    // With 101 columns the last index is 100, which puts column 50 at exactly one half.
    const QImage img = draw_focused_accent_gradient(101, 2, "#8B6BFF");
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor("#8B6BFF"));
    EXPECT_EQ(QColor(img.pixel(100, 1)), QColor(25, 220, 232));
    // Midpoint: round(start * 0.5 + end * 0.5) per channel.
    EXPECT_EQ(QColor(img.pixel(50, 0)), QColor(82, 164, 244));  // 163.5 rounds to even
    // A zero size is raised to one pixel in both directions, so callers get a valid image even
    // before layout has given them a width.
    EXPECT_EQ(draw_focused_accent_gradient(0, 0).size(), QSize(1, 1));
    // Without a readable accent the default one is used.
    EXPECT_EQ(QColor(draw_focused_accent_gradient(3, 1, "violet").pixel(0, 0)), QColor("#8B6BFF"));
}

TEST(FocusedGradients, ContextArtworkHasRoundedTransparentCorners) {
    const QImage img = draw_focused_context_gradient(292, 108, 11);
    ASSERT_EQ(img.size(), QSize(292, 108));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(291, 107)), 0);
    const QColor centre = QColor::fromRgba(img.pixel(146, 54));
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_GT(centre.blue(), centre.green());  // violet
}

TEST(FocusedAccentBar, RendersOnlyWhenItsWidthChanges) {
    QWidget host;
    auto* bar = new FocusedAccentBar(&host, "#8B6BFF", 2);
    bar->resize(200, 2);
    host.show();
    QApplication::processEvents();
    // Taken as a baseline, so the test does not depend on how many renders showing the window
    // causes.
    const int after_first = bar->render_count();
    EXPECT_EQ(bar->image().width(), 200);
    bar->resize(200, 2);
    // Forces a repaint at the same width, which has to be served from the kept image.
    bar->update();
    QApplication::processEvents();
    EXPECT_EQ(bar->render_count(), after_first);
    bar->resize(320, 2);
    QApplication::processEvents();
    EXPECT_EQ(bar->render_count(), after_first + 1);
    EXPECT_EQ(bar->image().width(), 320);
    EXPECT_EQ(QColor(bar->image().pixel(319, 0)), QColor(25, 220, 232));

    // A new accent makes the kept image stale too, so one more render follows although the width
    // stays at 320.
    bar->set_accent("#EF4444");
    QApplication::processEvents();
    EXPECT_EQ(bar->render_count(), after_first + 2);
    EXPECT_EQ(QColor(bar->image().pixel(0, 0)), QColor("#EF4444"));
}

// Holds an active window with two line edits, of which the first has a known outline and the
// second has the focus. Tests move the focus between them to trigger focus-in and focus-out on the
// first. The edits are children of the window and are destroyed with it.
class FocusRingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(300, 100);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        second->move(0, 50);
        // These are the values the ring has to bring back: width 1 and this grey.
        set_outline(first, 1, QColor("#242735"));
        window.show();
        window.activateWindow();
        // Qt delivers focus to a widget only while its window is active; without this wait the
        // setFocus() calls in the tests could pass without a focus event.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Activation focused the first entry; start elsewhere so focus-in is seen.
        second->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
};

TEST_F(FocusRingTest, AccentWhileFocusedAndRecordedValuesBackAfter) {
    bind_focus_ring(first, "#00D4C8");
    first->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(outline_width(first), 2);
    EXPECT_EQ(outline_color(first), QColor("#00D4C8"));

    // Someone changes the outline while it has focus: focus-out still brings back what it had
    // when focus arrived.
    set_outline(first, 3, QColor("#FF0000"));
    second->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(outline_width(first), 1);
    EXPECT_EQ(outline_color(first), QColor("#242735"));
}

TEST_F(FocusRingTest, RestoreFunctionAndExistingFiltersKeepWorking) {
    int seen_focus_in = 0;
    // Counts focus-in events and returns false, so the event travels on to the line edit.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusIn)
                ++*n;
            return false;
        }
    } counter(&seen_focus_in);
    // Qt runs the most recently installed filter first. This one goes in before the binding, so it
    // would count nothing if a filter added by the binding swallowed the event.
    first->installEventFilter(&counter);
    auto restore = bind_focus_ring(first);
    first->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(seen_focus_in, 1);
    EXPECT_EQ(outline_width(first), 2);
    // Called while the edit still has focus: the recorded outline comes back at once, without
    // waiting for a focus-out.
    restore();
    EXPECT_EQ(outline_width(first), 1);
    // The counter lives on this function's stack while the edit belongs to the fixture, so it is
    // detached before it goes out of scope.
    first->removeEventFilter(&counter);
}

TEST(Fonts, FamiliesResolveToInstalledStandIns) {
    register_font_substitutes();
    register_font_substitutes();  // twice is harmless
    const struct {
        const char* asked;
        const char* expected;
    } table[] = {
        {"Segoe UI", "Open Sans"}, {"Consolas", "DejaVu Sans Mono"}, {"Georgia", "DejaVu Serif"}};
    for (const auto& row : table) {
        // QFont repeats the family that was asked for, while QFontInfo reports the one actually
        // found, which is what the substitution decides.
        const QFontInfo info(QFont(row.asked, 12));
        EXPECT_EQ(info.family(), row.expected) << row.asked;
    }
    EXPECT_TRUE(QFontInfo(QFont("Consolas", 10)).fixedPitch());
}

TEST(Factories, ControlsCarryTheirLook) {
    QWidget host;
    // The flat card asks for radius 20 and gets 12, while the raised one asks for 8 and keeps it,
    // so the requested radius is not always taken as it stands.
    const struct {
        bool raised;
        int radius;
        const char* fill;
        int expected_radius;
    } cards[] = {{false, 20, "#121622", 12}, {true, 8, "#151925", 8}};
    for (const auto& c : cards) {
        FocusedFrame* card = glass_card(&host, c.raised, c.radius);
        EXPECT_EQ(card->fill(), QColor(c.fill));
        EXPECT_EQ(card->radius(), c.expected_radius);
        EXPECT_EQ(outline_width(card), 1);
        EXPECT_EQ(outline_color(card), QColor("#242735"));
    }

    FocusedButton* danger = icon_button(&host, "x", {}, true);
    EXPECT_EQ(danger->size(), QSize(38, 38));
    EXPECT_EQ(danger->hover_fill(), QColor("#4A2538"));
    EXPECT_EQ(danger->text_color(), QColor("#FF8A9A"));

    FocusedButton* nav = nav_button(&host, "Chat", {});
    apply_nav_state(nav, true, "#22C55E");
    EXPECT_EQ(nav->fill(), QColor("#241D36"));
    EXPECT_EQ(nav->hover_fill(), QColor("#2B2242"));
    EXPECT_EQ(outline_width(nav), 1);
    EXPECT_EQ(outline_color(nav), QColor("#5A498B"));  // the accent does not change the look
    // Switching off must undo what switching on set: the fill becomes fully transparent and the
    // outline width returns to 0.
    apply_nav_state(nav, false);
    EXPECT_EQ(nav->fill().alpha(), 0);
    EXPECT_EQ(outline_width(nav), 0);

    FocusedButton* pill = pill_button(&host, "Voice", {}, true, "#EC4899");
    EXPECT_EQ(pill->size(), QSize(118, 38));
    // An active pill keeps its fixed fill and takes the given accent for its hover fill and
    // outline.
    EXPECT_EQ(pill->fill(), QColor("#352568"));
    EXPECT_EQ(pill->hover_fill(), QColor("#EC4899"));
    EXPECT_EQ(outline_color(pill), QColor("#EC4899"));

    int clicks = 0;
    FocusedButton* go = pill_button(&host, "Go", [&] { ++clicks; });
    host.show();
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    QWidget* plain = section_heading(&host, "Builds");
    EXPECT_NE(plain->findChild<QLabel*>("section_title"), nullptr);
    // Without a subtitle no label is created at all, rather than an empty one that could take up
    // space.
    EXPECT_EQ(plain->findChild<QLabel*>("section_subtitle"), nullptr);
    QWidget* full = section_heading(&host, "Builds", "Saved loadouts");
    // A fatal check, because the next line dereferences the label.
    ASSERT_NE(full->findChild<QLabel*>("section_subtitle"), nullptr);
    EXPECT_EQ(full->findChild<QLabel*>("section_subtitle")->text(), "Saved loadouts");
}

// A disabled button fades its icon as it fades its text; its fill stays.
TEST(Factories, ADisabledButtonFadesItsIcon) {
    QWidget host;
    auto* b = new FocusedButton(&host, QString(), [] {});
    // A 16 px icon centred in 34 px starts at (34 - 16) / 2 = 9 and ends before 25, which gives
    // the square scanned below.
    b->setFixedSize(34, 34);
    b->set_colors(QColor("#8B5CF6"), QColor("#6F4AC4"), QColor("#FFFFFF"));
    b->set_image(focused_nav_icon("send", "#FFFFFF", 16));
    host.show();
    // Grabs the button anew on each call, so the result reflects its current state. The white icon
    // has grey value 255 against about 132 for the violet fill, so the maximum comes from the
    // icon.
    auto brightest = [&] {
        const QImage image = b->grab().toImage();
        int best = 0;
        // The icon's square only: the rounded corners show the host behind.
        for (int y = 9; y < 25; ++y)
            for (int x = 9; x < 25; ++x)
                best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    };
    // Column 3 at half height lies left of the icon square and away from the corners, so it shows
    // plain fill.
    const QColor fill_enabled = b->grab().toImage().pixelColor(3, 17);
    const int enabled = brightest();
    b->setEnabled(false);
    const int disabled = brightest();
    EXPECT_LT(disabled, enabled - 40) << enabled << " against " << disabled;
    EXPECT_EQ(b->grab().toImage().pixelColor(3, 17), fill_enabled);
}

TEST(ScrollableFrame, NarrowScrollbar) {
    QWidget host;
    FocusedScrollableFrame* frame = focused_scrollable_frame(&host);
    EXPECT_EQ(frame->verticalScrollBar()->width(), 8);
    EXPECT_TRUE(frame->verticalScrollBar()->styleSheet().contains("#242735"));
    // The second colour is left unset and must fall back to its default. The search is
    // case-sensitive, so that default is looked for below in lower case, the form QColor::name()
    // produces.
    FocusedScrollableFrame* custom =
        focused_scrollable_frame(&host, {QColor("#112233"), std::nullopt});
    EXPECT_TRUE(custom->verticalScrollBar()->styleSheet().contains("#112233"));
    EXPECT_TRUE(custom->verticalScrollBar()->styleSheet().contains("#2b2242"));
    EXPECT_NE(frame->content(), nullptr);
}

}  // namespace
}  // namespace corvale

namespace corvale {
namespace {

// A painted block is kept between paints: a new fill, outline, radius or size must never show
// the old one.
TEST(FocusedBlocks, KeptPaintsFollowEveryChangeOfLookAndSize) {
    // Renders the widget off screen, without showing it. The image starts out transparent and the
    // flags omit the window background, so corners the frame leaves unpainted keep alpha 0.
    auto shot = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    auto at = [](const QImage& image, int x, int y) { return image.pixelColor(x, y); };
    FocusedFrame frame(nullptr, QColor("#203040"), 8, 2, QColor("#FF0000"));
    frame.resize(60, 40);
    QImage image = shot(frame);
    EXPECT_EQ(at(image, 30, 20), QColor("#203040"));
    // Row 0 lies within the 2 px outline, while the centre pixel above shows the fill.
    EXPECT_EQ(at(image, 30, 0), QColor("#FF0000"));
    EXPECT_EQ(at(image, 0, 0).alpha(), 0);  // outside the rounded corner

    frame.set_fill(QColor("#405060"));
    image = shot(frame);
    EXPECT_EQ(at(image, 30, 20), QColor("#405060"));

    set_outline(&frame, 2, QColor("#00FF00"));
    image = shot(frame);
    EXPECT_EQ(at(image, 30, 0), QColor("#00FF00"));

    // The pixels read next lie outside the former 60 x 40 area, so an old block painted again
    // could not reach them.
    frame.resize(120, 80);
    image = shot(frame);
    EXPECT_EQ(at(image, 100, 60), QColor("#405060"));
    EXPECT_EQ(at(image, 119, 40), QColor("#00FF00"));
    EXPECT_EQ(at(image, 119, 79).alpha(), 0);

    frame.set_radius(0);  // square corners now
    image = shot(frame);
    // With radius 8 this same corner pixel was transparent; with square corners the outline covers
    // it.
    EXPECT_EQ(at(image, 0, 0), QColor("#00FF00"));
}

// Blocks of one look and size are painted once for all widgets that show them, and a block goes
// with the last widget using it: a closed dialog's full-size block must not stay in memory.
TEST(FocusedBlocks, AKeptBlockIsSharedAndGoesWithItsLastWidget) {
    // The image is thrown away; painting matters here because that is when a widget takes up its
    // block or lets it go.
    auto paint = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    // Later counts are compared with this one, so blocks already held by other widgets do not
    // disturb the test.
    const qsizetype before = rounded_blocks_kept();
    {
        FocusedFrame a(nullptr, QColor("#102030"), 6, 1, QColor("#445566"));
        FocusedFrame b(nullptr, QColor("#102030"), 6, 1, QColor("#445566"));
        a.resize(70, 30);
        b.resize(70, 30);
        paint(a);
        paint(b);
        EXPECT_EQ(rounded_blocks_kept(), before + 1);
        b.resize(90, 30);
        paint(b);
        // The frames now differ in width, 70 against 90, so two blocks are held.
        EXPECT_EQ(rounded_blocks_kept(), before + 2);
        a.resize(90, 30);  // both on the new size: the old block has no user left
        paint(a);
        EXPECT_EQ(rounded_blocks_kept(), before + 1);
        b.set_fill(Qt::transparent);
        set_outline(&b, 0, Qt::transparent);  // nothing to paint: b lets its block go
        paint(b);
        // The one left is the 90 x 30 block, which frame a still uses.
        EXPECT_EQ(rounded_blocks_kept(), before + 1);
    }
    // Both frames were destroyed at the end of the scope, and the last block went with them.
    EXPECT_EQ(rounded_blocks_kept(), before);
}

}  // namespace
}  // namespace corvale
