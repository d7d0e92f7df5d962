// CompactShell's raster and CompactPages' selection.

#include "ui/components/compact_shell.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "ui/components/ui_scale.h"

namespace corvale {
namespace {

// Renders the compact shell's surface and compares single pixels, then drives the shell widget and
// the page switcher through their setters. The raster tests call the drawing function directly, at
// scale 1 in both qualities and at scale 2. The widget test uses the render counter and a direct
// render as its references. This helper keeps alpha, so a match with an opaque colour also proves
// the pixel is opaque.
QColor at(const QImage& img, int x, int y) {
    return QColor::fromRgba(img.pixel(x, y));
}

TEST(CompactShellRaster, BodyHeaderOutlineAndSilhouette) {
    for (bool live : {false, true}) {
        const QImage img = render_compact_shell(300, 200, 1.0, live, "#8B6BFF");
        ASSERT_EQ(img.size(), QSize(300, 200));
        // Corners outside the rounded silhouette are fully transparent.
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << live;
        EXPECT_EQ(qAlpha(img.pixel(299, 199)), 0) << live;
        EXPECT_EQ(qAlpha(img.pixel(1, 198)), 0) << live;
        // Every pixel is either fully opaque or fully transparent.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const int a = qAlpha(img.pixel(x, y));
                ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
            }
        EXPECT_EQ(at(img, 150, 120), QColor("#0C0F16")) << "body";
        EXPECT_EQ(at(img, 150, 26), QColor("#151925")) << "header band";
        // One-pixel lines: exact one to one, filtered (a little darker) when supersampled.
        const int tolerance = live ? 0 : 4;
        for (QPoint p : {QPoint(150, 52), QPoint(0, 100), QPoint(299, 100)}) {
            const QColor c = at(img, p.x(), p.y());
            EXPECT_NEAR(c.red(), 0x24, tolerance) << p.x() << "," << p.y();
            EXPECT_NEAR(c.green(), 0x27, tolerance) << p.x() << "," << p.y();
            EXPECT_NEAR(c.blue(), 0x35, tolerance) << p.x() << "," << p.y();
        }
        EXPECT_EQ(at(img, 4, 100), QColor("#0C0F16")) << "inside the outline";
        // Accent hairline along the top edge, inset 18 at each end.
        EXPECT_EQ(at(img, 18, 0), QColor("#8B6BFF"));
        // The inset mirrors the left side: 299 - 18 = 281 is the last hairline column, and it
        // carries the cyan end of the gradient.
        EXPECT_EQ(at(img, 281, 0), QColor(25, 220, 232));
        EXPECT_NE(at(img, 17, 0), QColor("#8B6BFF"));
    }
}

TEST(CompactShellRaster, ScaleGrowsRadiusHeaderAndBorder) {
    const QImage img = render_compact_shell(400, 300, 2.0, true, "#8B6BFF");
    EXPECT_EQ(at(img, 200, 150), QColor("#0C0F16"));
    // Scale 2 doubles the 52 px header to 104 px, so row 60 is still header and row 104 is the
    // separator line.
    EXPECT_EQ(at(img, 200, 60), QColor("#151925"));  // header is 104 px tall now
    EXPECT_EQ(at(img, 200, 104), QColor("#242735"));
    EXPECT_EQ(at(img, 1, 150), QColor("#242735"));  // border 2 px
    EXPECT_EQ(qAlpha(img.pixel(4, 4)), 0);          // radius 32
}

TEST(CompactShellWidget, LiveResizeRendersOnceAtFullQualityAfterwards) {
    CompactShell shell(nullptr, "#8B6BFF");
    shell.resize(300, 200);
    shell.surface_image();
    const int first = shell.render_count();
    shell.surface_image();
    EXPECT_EQ(shell.render_count(), first);  // nothing changed, nothing rendered
    shell.set_live_resize(true);
    shell.set_live_resize(true);
    shell.surface_image();
    shell.resize(320, 200);
    shell.surface_image();
    shell.set_live_resize(false);
    EXPECT_FALSE(shell.live_resize());
    const QImage full = shell.surface_image();
    // Leaving live mode must not keep the quick image: the result equals a fresh full-quality
    // render at the new width of 320.
    EXPECT_EQ(full, render_compact_shell(320, 200, ui_scale(), false, "#8B6BFF"));
    shell.set_accent("#22C55E");
    // Neither size nor mode changed here, so a kept image that ignored the accent would still show
    // violet.
    EXPECT_EQ(at(shell.surface_image(), 18, 0), QColor("#22C55E"));
}

TEST(CompactPagesTest, FirstPageIsInitialAndReselectionCallsTheCommandAgain) {
    CompactPages pages(nullptr);
    EXPECT_EQ(pages.get(), "");
    QWidget* chat = pages.add("Chat");
    QWidget* codex = pages.add("Codex");
    EXPECT_EQ(pages.get(), "Chat");
    EXPECT_EQ(pages.tab("Codex"), codex);
    int calls = 0;
    // Installed after both pages were added, so the count covers just the two set() calls below,
    // the second of which selects the page already shown.
    pages.configure([&] { ++calls; });
    pages.set("Codex");
    EXPECT_EQ(pages.get(), "Codex");
    pages.set("Codex");
    EXPECT_EQ(calls, 2);
    pages.resize(200, 100);
    // isVisible() is false for children of a hidden parent, so the container has to be shown
    // before the pages are compared.
    pages.show();
    EXPECT_TRUE(codex->isVisible());
    EXPECT_FALSE(chat->isVisible());
    EXPECT_THROW(pages.set("Raids"), std::out_of_range);
    EXPECT_THROW(pages.tab("Raids"), std::out_of_range);
    // The failed set() must leave the selection as it was.
    EXPECT_EQ(pages.get(), "Codex");
}

}  // namespace
}  // namespace corvale
