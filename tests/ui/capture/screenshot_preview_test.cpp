/*
 * Checks how a screenshot is previewed, blacked out and handed to a question, using a synthetic
 * picture in place of a real screen grab. A test opens the view through submit or open_on_demand,
 * works its canvas with simulated mouse and key events, and then asks capture_for_question for
 * what would be sent. The preview holds at most one confirmed capture, and fetching it for a
 * question uses it up. The first test follows that capture through the real ask pipeline to a
 * development server and compares the received pixels; the others use the Fixture's flags and
 * counters alone.
 */
#include "ui/capture/screenshot_preview.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "../../support/temp_dir.h"
#include "../conversation/pipeline_harness.h"
#include "../conversation/wait_until.h"
#include "devserver_fixture.h"
#include "ui/conversation/ask_pipeline.h"
#include "ui/game/screenshot.h"

namespace corvale {
namespace {

using testing::DevServer;
using testing::ScriptedContext;
using testing::ScriptedSurface;
using testing::TempDir;
using testing::wait_until;

// Coloured 64-pixel tiles over a gradient, twice the sent size in each direction.
QImage known_pattern(int w = 2048, int h = 1152) {
    // The 32-bit format makes each scan line an array of QRgb, which the cast below depends on.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Tiles alternate by the parity of their column plus row: pixel (0, 0) is even and
            // gets (0, 180, 20), while (64, 0) is odd and gets (230, 40, 90). Even tiles always
            // have green 180 and odd ones red 230, so no source pixel is black and any black in
            // the result must come from a redaction.
            const bool odd = ((x / 64) + (y / 64)) % 2 != 0;
            row[x] = qRgb(odd ? 230 : (x * 255) / w, odd ? 40 + (y * 200) / h : 180,
                          odd ? 90 : 20 + ((x + y) % 200));
        }
    }
    return image;
}

// The pipeline's screenshot is whatever the preview gives the question.
class PreviewContext : public ScriptedContext {
  public:
    using ScriptedContext::ScriptedContext;
    ScreenshotCapture screenshot_capture() override {
        return preview->capture_for_question("auto");
    }
    // Not owned, and it must be set before a question is submitted, since screenshot_capture
    // follows it without a null check.
    ScreenshotPreview* preview = nullptr;
};

// The callbacks capture this and read the flags when called, so a test can flip question or always
// halfway through. For the same reason the Fixture must stay in place and outlive the preview
// built from its context.
struct Fixture {
    bool screen_on = true;
    bool always = false;
    bool question = true;
    int grabs = 0;
    int sent_from_view = 0;
    QImage pattern = known_pattern();

    ScreenshotPreviewContext context() {
        ScreenshotPreviewContext c;
        c.screen_on = [this] { return screen_on; };
        c.capture_monitor = [] { return json("auto"); };
        c.always_preview = [this] { return always; };
        c.set_always_preview = [this](bool on) { always = on; };
        c.has_question = [this](const std::optional<std::string>&) { return question; };
        c.send_question = [this] { ++sent_from_view; };
        // Supplies the full-size pixels together with a copy fitted to the requested box: the view
        // shows the small one, while redaction and sending can work from the large one.
        c.grab = [this](const json&, QSize box) -> std::optional<HeldScreenshot> {
            ++grabs;  // runs on a worker; read only once the view is open
            HeldScreenshot shot;
            shot.pixels = pattern;
            shot.display = display_copy(pattern, box);
            shot.monitor = QRect(0, 0, pattern.width(), pattern.height());
            return shot;
        };
        return c;
    }
};

// The grab runs on a worker, so the view appears some time after the request and has to be polled
// for.
bool view_open(ScreenshotPreview& preview) {
    return wait_until([&] { return preview.view() != nullptr && preview.view()->isVisible(); });
}

// Drags a box over the canvas with the mouse, between two fractions of its size.
void drag_box(RedactionCanvas* canvas, QPointF from, QPointF to) {
    // Fractions keep the drags independent of the canvas size: 0.25 on a canvas 800 pixels wide is
    // x = 200. The extra move through the midpoint gives the canvas a drag in progress before the
    // final position.
    const QPoint a(int(from.x() * canvas->width()), int(from.y() * canvas->height()));
    const QPoint b(int(to.x() * canvas->width()), int(to.y() * canvas->height()));
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(canvas, (a + b) / 2);
    QTest::mouseMove(canvas, b);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
}

TEST(ScreenshotPreviewTest, BlackedOutAreaArrivesUniformlyBlackAndTheRestUnchanged) {
    DevServer server;
    ASSERT_TRUE(server.start()) << server.last_error();
    TempDir dir;
    Fixture f;
    ScreenshotPreview preview(f.context());
    auto context = std::make_unique<PreviewContext>(server.base_url(), dir.path());
    context->preview = &preview;
    const std::string token = server.create_account("player@example.com", "password123");
    ASSERT_FALSE(token.empty());
    context->sign_in(token);
    ScriptedSurface surface("compact");
    surface.screen = true;
    context->surface = &surface;
    auto pipeline = std::make_unique<AskPipeline>(*context);
    // Scripts the streamed reply in advance so that the question can complete without a model
    // behind it.
    ASSERT_TRUE(server.queue(
        {{"method", "POST"}, {"path", "/ai/ask/stream"}, {"pieces", {"Seen."}}, {"end", "done"}}));
    ASSERT_TRUE(server.clear_request_log());

    preview.open_on_demand();
    ASSERT_TRUE(view_open(preview));
    RedactionCanvas* canvas = preview.view()->canvas();
    drag_box(canvas, {0.25, 0.3}, {0.5, 0.55});
    ASSERT_EQ(canvas->boxes().size(), 1u);
    // Boxes are stored as fractions of the picture, so this converts the drawn one into pixels of
    // the 2048 by 1152 source, the area that should be blacked out.
    const imaging::PixelRect full =
        imaging::covered_pixels(canvas->boxes()[0], f.pattern.width(), f.pattern.height());
    // Return confirms the redaction and closes the view. The Fixture's send_question merely
    // counts, so no question goes out yet and the capture stays held until the pipeline asks for
    // it below.
    QTest::keyClick(preview.view(), Qt::Key_Return);
    EXPECT_TRUE(preview.has_held_capture());
    EXPECT_EQ(preview.view(), nullptr);

    surface.composer = "what is this";
    pipeline->submit_question();
    ASSERT_TRUE(wait_until([&] { return !context->state._answer_in_flight; }, 20000));
    EXPECT_FALSE(preview.has_held_capture()) << "the capture belongs to one question";

    const nlohmann::json log = server.request_log("/ai/ask/stream");
    ASSERT_EQ(log.size(), 1u);
    const std::string b64 = log[0]["body"].value("image_b64", "");
    // Converting to RGB888 gives three bytes per pixel, which the indexing by x * 3 in the
    // comparison needs.
    const QImage got =
        QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(b64)), "PNG")
            .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(got.size(), QSize(1024, 576));
    // The reference is the unredacted pattern shrunk to the same size, so outside the box the two
    // should differ by little more than rounding.
    const QImage expected = shrink_to_rgb(f.pattern, 1024, 576);

    // The box in sent pixels; Lanczos-3 at half size reaches 6 source pixels, 3 sent ones.
    const int margin = 4;
    // Halves the source box because the sent picture is half as large in each direction; the sizes
    // round up, so a width of 513 becomes 257 and the last column is not lost.
    const QRect box(full.x / 2, full.y / 2, (full.width + 1) / 2, (full.height + 1) / 2);
    // Pixels inside the inner box must be black and those outside the near box must match the
    // reference. The band between them is skipped, since shrinking mixes black with picture there;
    // the margin of 4 is one more than the filter's reach of 3.
    const QRect inner = box.adjusted(margin, margin, -margin, -margin);
    const QRect near = box.adjusted(-margin, -margin, margin, margin);
    int not_black = 0, changed = 0, worst = 0;
    for (int y = 0; y < got.height(); ++y) {
        const uchar* g = got.constScanLine(y);
        const uchar* e = expected.constScanLine(y);
        for (int x = 0; x < got.width(); ++x) {
            const QPoint p(x, y);
            if (inner.contains(p)) {
                if (g[x * 3] != 0 || g[x * 3 + 1] != 0 || g[x * 3 + 2] != 0)
                    ++not_black;
            } else if (!near.contains(p)) {
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(int(g[x * 3 + c]) - int(e[x * 3 + c]));
                    worst = std::max(worst, d);
                    // Allows a difference of 2 per colour channel for rounding. The counter counts
                    // channels, so one wrong pixel can add up to three.
                    if (d > 2)
                        ++changed;
                }
            }
        }
    }
    // Guards against a box too small to prove anything. A quarter of 1024 by 576 is about 256 by
    // 144, which leaves roughly 248 by 136 after the margins, far above 5000.
    EXPECT_GT(inner.width() * inner.height(), 5000);
    // The held capture itself was never painted over.
    EXPECT_EQ(f.pattern.pixel(full.x + full.width / 2, full.y + full.height / 2),
              known_pattern().pixel(full.x + full.width / 2, full.y + full.height / 2));
    EXPECT_EQ(not_black, 0);
    EXPECT_EQ(changed, 0) << "largest difference " << worst;

    // The pipeline is torn down first and the workers awaited next, so no background task outlives
    // the local objects declared above.
    pipeline.reset();
    EXPECT_TRUE(wait_until([] { return workers_settled(); }, 20000));
}

TEST(ScreenshotPreviewTest, AlwaysPreviewHoldsTheQuestionUntilEnterAndEscapeCancels) {
    Fixture f;
    f.always = true;
    ScreenshotPreview preview(f.context());
    int sent = 0;

    preview.submit(std::nullopt, [&] { ++sent; });
    ASSERT_TRUE(view_open(preview));
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(preview.holding_question());
    // While a question is already held, this second submit neither sends nor takes another grab,
    // which the total of two grabs at the end confirms.
    preview.submit(std::nullopt, [&] { ++sent; });  // Enter again in the composer
    // Escape drops the held question along with its capture, so the next submit has to start over
    // with a fresh grab.
    QTest::keyClick(preview.view(), Qt::Key_Escape);
    EXPECT_EQ(sent, 0) << "Escape sends nothing";
    EXPECT_FALSE(preview.holding_question());
    EXPECT_FALSE(preview.has_held_capture());
    EXPECT_EQ(preview.view(), nullptr);

    preview.submit(std::nullopt, [&] { ++sent; });
    ASSERT_TRUE(view_open(preview));
    drag_box(preview.view()->canvas(), {0.1, 0.1}, {0.2, 0.2});
    QTest::keyClick(preview.view(), Qt::Key_Return);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(f.grabs, 2);
    ASSERT_TRUE(preview.has_held_capture());
    // The confirmed capture goes with the question it was taken for, redacted.
    const std::optional<std::string> payload = preview.capture_for_question("auto")();
    ASSERT_TRUE(payload.has_value());
    EXPECT_FALSE(preview.has_held_capture());
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
}

TEST(ScreenshotPreviewTest, SubmitSendsAtOnceUnlessAPreviewIsWanted) {
    struct Case {
        const char* name;
        bool screen_on;
        bool always;
        bool question;
    };
    // Each row turns off just one of the three conditions for a preview, so each is shown to be
    // necessary. The callback must already have run when submit returns, since nothing waits for
    // it.
    const Case cases[] = {
        {"preview setting off", true, false, true},
        {"screen toggle off", false, true, true},
        {"nothing to send", true, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.screen_on = c.screen_on;
        f.always = c.always;
        f.question = c.question;
        ScreenshotPreview preview(f.context());
        int sent = 0;
        preview.submit(std::nullopt, [&] { ++sent; });
        EXPECT_EQ(sent, 1) << c.name;
        EXPECT_EQ(preview.view(), nullptr) << c.name;
        EXPECT_FALSE(preview.holding_question()) << c.name;
    }
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
}

TEST(ScreenshotPreviewTest, OnDemandViewSendsATypedQuestionOnEnterAndKeepsTheCaptureOtherwise) {
    Fixture f;
    ScreenshotPreview preview(f.context());
    preview.open_on_demand();
    ASSERT_TRUE(view_open(preview));
    auto* confirm = preview.view()->findChild<QPushButton*>("preview_confirm_btn");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QString("Send"));
    QTest::keyClick(preview.view(), Qt::Key_Return);
    EXPECT_EQ(f.sent_from_view, 1);
    EXPECT_TRUE(preview.has_held_capture()) << "the question takes it when it is sent";

    // With nothing typed the button reads "Done" and Return keeps the capture without sending, so
    // the counter stays at 1. The button is looked up again because the earlier view closed on
    // Return.
    f.question = false;  // nothing typed: the capture waits for the question
    preview.open_on_demand();
    ASSERT_TRUE(view_open(preview));
    EXPECT_EQ(preview.view()->findChild<QPushButton*>("preview_confirm_btn")->text(),
              QString("Done"));
    QTest::keyClick(preview.view(), Qt::Key_Return);
    EXPECT_EQ(f.sent_from_view, 1);
    EXPECT_TRUE(preview.has_held_capture());
    EXPECT_EQ(f.grabs, 1) << "reopening shows the held capture again";
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
}

TEST(ScreenshotPreviewTest, RemovingTheScreenshotSendsTheQuestionWithoutOne) {
    Fixture f;
    f.always = true;
    ScreenshotPreview preview(f.context());
    int sent = 0;
    preview.submit(std::nullopt, [&] { ++sent; });
    ASSERT_TRUE(view_open(preview));
    QPushButton* remove = preview.view()->findChild<QPushButton*>("preview_remove_btn");
    ASSERT_NE(remove, nullptr);
    // Removing counts as an answer to the preview, so the held question is sent at once. The
    // removed flag then makes the next capture come back empty and is cleared by that fetch.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(preview.removed());
    EXPECT_FALSE(preview.capture_for_question("auto")().has_value());
    EXPECT_FALSE(preview.removed()) << "only that question goes without";
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
}

TEST(ScreenshotPreviewTest, RightClickTakesABoxAwayAndTheChoiceIsStored) {
    Fixture f;
    ScreenshotPreview preview(f.context());
    preview.open_on_demand();
    ASSERT_TRUE(view_open(preview));
    RedactionCanvas* canvas = preview.view()->canvas();
    drag_box(canvas, {0.1, 0.1}, {0.3, 0.3});
    drag_box(canvas, {0.6, 0.6}, {0.8, 0.8});
    // A left press and release without movement must not add a box, so the count stays at the two
    // that were dragged.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, 5));  // a click
    ASSERT_EQ(canvas->boxes().size(), 2u);
    // The point at 0.2, 0.2 lies inside the first box, which spans 0.1 to 0.3. The box left over
    // must be the other one, starting near 0.6, hence the check that its left edge is beyond 0.5.
    QTest::mouseClick(canvas, Qt::RightButton, {},
                      QPoint(int(canvas->width() * 0.2), int(canvas->height() * 0.2)));
    ASSERT_EQ(canvas->boxes().size(), 1u);
    EXPECT_GT(canvas->boxes()[0].left, 0.5);
    auto* always = preview.view()->findChild<QCheckBox*>("always_preview_check");
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(always->text(), QString("Always preview screenshots before sending"));
    always->click();
    EXPECT_TRUE(f.always);
    // The screen toggle going off drops what was held.
    QTest::keyClick(preview.view(), Qt::Key_Return);
    ASSERT_TRUE(preview.has_held_capture());
    preview.screen_toggle_changed(false);
    EXPECT_FALSE(preview.has_held_capture());
    EXPECT_TRUE(wait_until([] { return workers_settled(); }));
}

}  // namespace
}  // namespace corvale
