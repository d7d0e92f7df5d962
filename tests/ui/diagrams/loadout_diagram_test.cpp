// The loadout diagram: placeholder, generations, weapon cards, extras tiles and failures.
#include "ui/diagrams/loadout_diagram.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/app/dispatch.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using corvale::testing::wait_until;

// Each test gets its own image folder and host frame. A template id is the name of a PNG in that
// folder without its extension, so a test picks success or a kind of failure by the id it puts in
// the document.
class LoadoutDiagramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Twice the 220 x 320 box on both sides, so it is halved exactly; "wide" is limited by its
        // width instead.
        write_png("sil", 440, 640, Qt::white);
        write_png("wide", 300, 100, Qt::gray);
        // The file exists, so fetching it works and only decoding fails, unlike an id with no
        // file.
        std::ofstream(dir_.path() / "broken.png") << "not a png";
        frame_ = std::make_unique<QWidget>();
        frame_->resize(800, 600);
    }
    // Must return void, because ASSERT_TRUE leaves the function with a bare return. A failed save
    // ends only this helper.
    void write_png(const std::string& id, int w, int h, QColor color) {
        QImage img(w, h, QImage::Format_RGBA8888);
        img.fill(color);
        ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / (id + ".png")).string())));
    }
    // The callable holds its own copy of the folder path, so a worker can run it without touching
    // the fixture. A missing file is reported by throwing.
    LoadoutDiagramRenderer::Fetch fetch() {
        return [dir = dir_.path()](const std::string& id) {
            fs::path p = dir / (id + ".png");
            if (!fs::exists(p))
                throw std::runtime_error("HTTP 404");
            return p;
        };
    }
    // Gives an empty string when there is no placeholder, so it can be polled while the frame's
    // children change.
    QString placeholder_text() {
        auto* l = frame_->findChild<QLabel*>("loadout_placeholder_text");
        return l ? l->text() : QString();
    }
    // For renders whose result must be dropped: no widget appears to wait for, so the test waits
    // for the workers themselves.
    bool settled() { return workers_settled(); }

    corvale::testing::TempDir dir_;
    std::unique_ptr<QWidget> frame_;
};

TEST_F(LoadoutDiagramTest, PlaceholderThenDiagram) {
    LoadoutDiagramRenderer r([] { return std::string("#8B5CF6"); }, fetch());
    r._render_loadout_diagram(
        frame_.get(),
        json::parse(
            R"({"template_id": "sil", "slots": {"head": {"item": "Helm", "stat": "+1"}}})"));
    EXPECT_FALSE(frame_->isHidden());
    // Checked before the event loop runs again, so the placeholder has to be in place when the
    // render call returns.
    auto* placeholder = frame_->findChild<QWidget*>("loadout_placeholder");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->size(), QSize(600, 340));
    EXPECT_EQ(placeholder_text(), "Loading build diagram…");
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    auto* canvas = frame_->findChild<LoadoutCanvas*>();
    EXPECT_EQ(canvas->size(), QSize(600, 340));
    EXPECT_EQ(canvas->image().size(), QSize(220, 320));
    ASSERT_EQ(canvas->callouts().size(), 1u);
    EXPECT_EQ(canvas->callouts()[0].label, "Helm (+1)");
    EXPECT_EQ(frame_->findChild<QWidget*>("loadout_placeholder"), nullptr);
    // Only the template image is held, as this document names no weapons.
    EXPECT_EQ(r._loadout_diagram_images.size(), 1u);
    auto* strip = frame_->findChild<QLabel*>("provenance_text");
    ASSERT_NE(strip, nullptr);
    // The document has no "grounded" field, and that counts as unverified.
    EXPECT_EQ(strip->text(),
              "⚠ Unverified - from general knowledge, not current sources. Names/details may be "
              "off.");
}

TEST_F(LoadoutDiagramTest, TwoRendersInQuickSuccessionShowOnlyTheSecond) {
    // The first fetch waits until the second render has been asked for.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto base = fetch();
    // Only "sil" waits at the gate; "wide" goes straight through and can finish first. The gate is
    // shared by value so that the worker's copy keeps it alive.
    LoadoutDiagramRenderer r({}, [gate, base](const std::string& id) {
        if (id == "sil")
            while (!gate->load())
                std::this_thread::yield();
        return base(id);
    });
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "sil"})"));
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "wide"})"));
    // The gate has to open before the wait below, or the "sil" worker would spin on and the
    // workers would never settle.
    gate->store(true);
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    const auto canvases = frame_->findChildren<LoadoutCanvas*>();
    ASSERT_EQ(canvases.size(), 1);
    // 300 x 100 is fitted to a width of 220: 100 * 220 / 300 = 73.3, cut to 73. The "sil" image
    // would have been 320 high.
    EXPECT_EQ(canvases[0]->image().size(), QSize(220, 73));
    // Goes up by one with each of the two render calls; a result from an older generation is not
    // shown.
    EXPECT_EQ(r._loadout_render_generation, 2);

    // The second render went to another surface's frame: the first frame's result falls away.
    gate->store(false);
    QWidget other;
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "sil"})"));
    r._render_loadout_diagram(&other, json::parse(R"({"template_id": "wide"})"));
    gate->store(true);
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    // The canvas from the first half is gone as well: starting a render empties its frame, even if
    // the result is dropped later.
    EXPECT_EQ(frame_->findChild<LoadoutCanvas*>(), nullptr);
    // Generations are counted per renderer, not per frame, so the render into the other frame
    // outdates this one and its placeholder stays.
    EXPECT_EQ(placeholder_text(), "Loading build diagram…");
    ASSERT_NE(other.findChild<LoadoutCanvas*>(), nullptr);
}

TEST_F(LoadoutDiagramTest, NoTemplateIdClearsTheDiagram) {
    LoadoutDiagramRenderer r({}, fetch());
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "sil"})"));
    // A finished diagram is needed first, so that there is something to clear.
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    // A missing id, an empty id and a null document are treated alike. The first pass clears a
    // drawn diagram; the others start from an empty frame and must leave it empty.
    for (const char* doc : {R"({"slots": {"head": {}}})", R"({"template_id": ""})", "null"}) {
        r._render_loadout_diagram(frame_.get(), json::parse(doc));
        EXPECT_TRUE(frame_->isHidden()) << doc;
        // No event loop runs in between, so the widgets must leave the frame during the call;
        // deleteLater() alone would still leave them listed here.
        EXPECT_TRUE(frame_->findChildren<QWidget*>().isEmpty()) << doc;
        EXPECT_TRUE(r._loadout_diagram_images.empty());
    }
    r._render_loadout_diagram(frame_.get(), std::nullopt);
    EXPECT_TRUE(frame_->isHidden());
}

TEST_F(LoadoutDiagramTest, Failures) {
    LoadoutDiagramRenderer r({}, fetch());
    // The fetch throws for this id, and the message takes the place of the loading text in the
    // placeholder.
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "absent"})"));
    ASSERT_TRUE(wait_until([&] {
        return placeholder_text() ==
               "⚠ Couldn't load the build diagram image - it may not be available yet.";
    }));
    // Here the fetch succeeds and decoding fails, which gives a different message and still adds
    // the provenance strip.
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "broken"})"));
    ASSERT_TRUE(wait_until([&] {
        for (QLabel* l : frame_->findChildren<QLabel*>())
            if (l->text() == "⚠ Couldn't display the build diagram image.")
                return true;
        return false;
    }));
    EXPECT_NE(frame_->findChild<QLabel*>("provenance_text"), nullptr);
    EXPECT_EQ(frame_->findChild<LoadoutCanvas*>(), nullptr);
}

TEST_F(LoadoutDiagramTest, WeaponCards) {
    LoadoutDiagramRenderer r({}, fetch());
    // A weapon may be a bare template id or an object with an id and an item name; both forms are
    // used here.
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "sil", "grounded": true,
        "mainhand": "wide", "offhand": {"template_id": "wide", "item": "Aegis"}})"));
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    const auto arts = frame_->findChildren<WeaponArt*>();
    // The checks below rely on child order: main hand first, then off hand.
    ASSERT_EQ(arts.size(), 2);
    EXPECT_EQ(arts[0]->item_name(), "");  // the badge alone names it
    EXPECT_EQ(arts[1]->item_name(), "Aegis");
    // The badge holds its whole label, whatever font stands in for Segoe UI.
    QFont badge_font(QStringLiteral("Segoe UI"));
    badge_font.setPointSize(8);
    badge_font.setBold(true);
    const QFontMetrics metrics(badge_font);
    // MAINHAND has eight letters, so the badge is at least 14 + 48 = 62 wide even in a narrow
    // font.
    EXPECT_GE(arts[0]->badge_width(), 14 + 6 * 8);
    EXPECT_GE(arts[0]->badge_width(), 6 + metrics.horizontalAdvance("MAINHAND"));
    EXPECT_GE(arts[1]->badge_width(), 6 + metrics.horizontalAdvance("OFFHAND"));
    EXPECT_EQ(frame_->findChild<QLabel*>("provenance_text")->text(),
              "✓ Backed by live search results");
    // A weapon that cannot be fetched or opened is left out; the rest is drawn.
    r._render_loadout_diagram(frame_.get(), json::parse(R"({"template_id": "sil",
        "mainhand": "absent", "offhand": "broken"})"));
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    EXPECT_TRUE(frame_->findChildren<WeaponArt*>().isEmpty());
}

// The compact transcript is narrower than the canvas: the canvas and its placeholder are drawn
// smaller instead of being cut off, and the weapon cards move under the canvas.
TEST_F(LoadoutDiagramTest, NarrowColumnShrinksTheCanvasAndPutsWeaponsUnder) {
    struct Case {
        int available;
        double scale;
    };
    // The scale is the available width over 600, kept between 0.5 and 1: 492 / 600 = 0.82, while
    // 100 / 600 is raised to 0.5 and 900 does not enlarge. Zero means no limit.
    for (const Case& c : {Case{0, 1.0}, Case{600, 1.0}, Case{900, 1.0}, Case{492, 0.82},
                          Case{300, 0.5}, Case{100, 0.5}})
        EXPECT_DOUBLE_EQ(loadout_scale_for(c.available), c.scale) << c.available;

    LoadoutDiagramRenderer r({}, fetch());
    // The renderer keeps this width for later renders, so it is set before the call and reset
    // further down.
    r.set_available_width(492);
    const json doc = json::parse(R"({"template_id": "sil", "mainhand": "wide",
        "slots": {"head": {"item": "Helm"}}})");
    r._render_loadout_diagram(frame_.get(), doc);
    auto* placeholder = frame_->findChild<QWidget*>("loadout_placeholder");
    ASSERT_NE(placeholder, nullptr);
    // 340 * 0.82 = 278.8, cut to 278. The placeholder has the canvas's size, so the frame does not
    // jump when the diagram arrives.
    EXPECT_EQ(placeholder->size(), QSize(492, 278));
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    auto* canvas = frame_->findChild<LoadoutCanvas*>();
    EXPECT_EQ(canvas->size(), QSize(492, 278));
    // The layout stays that of the full-size canvas.
    EXPECT_EQ(canvas->callouts()[0].label_point.x, 418);
    auto* weapons = frame_->findChild<QWidget*>("loadout_weapons");
    ASSERT_NE(weapons, nullptr);
    // Stacked weapons are direct children of the frame; side by side, they sit in a row widget
    // with the canvas.
    EXPECT_EQ(weapons->parentWidget(), frame_.get());
    // Painted smaller: the right label column's text lies inside the canvas.
    const QImage shot = canvas->grab().toImage();
    int light_right = 0;
    // The label column starts at 418 * 0.82 = 342 in the shrunk picture. Light pixels from there
    // to the right edge are taken as its text.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = int(418 * 0.82); x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 160)
                ++light_right;
    EXPECT_GT(light_right, 10);

    // Wide enough: the weapon column sits beside the canvas.
    r.set_available_width(0);
    r._render_loadout_diagram(frame_.get(), doc);
    ASSERT_TRUE(wait_until([&] { return frame_->findChild<LoadoutCanvas*>() != nullptr; }));
    EXPECT_EQ(frame_->findChild<LoadoutCanvas*>()->size(), QSize(600, 340));
    EXPECT_EQ(frame_->findChild<QWidget*>("loadout_weapons")->parentWidget()->objectName(),
              "loadout_row");
}

TEST_F(LoadoutDiagramTest, FiveExtrasGiveFourAndOneFullWidth) {
    std::vector<loadout::ExtraTile> tiles(5, loadout::ExtraTile{"rings", "Rings", "Band"});
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Without margins the box gets the host's full 606 pixels, on which the widths below depend.
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* box = _build_extras_tiles(&host, loadout::rows_of_four(tiles), "#8B5CF6");
    layout->addWidget(box);
    host.resize(606, 300);
    host.show();
    // Widths are final only once the shown host has been laid out.
    ASSERT_TRUE(wait_until([&] { return box->width() == 606; }));
    // Direct children only, or the tiles inside the rows would be counted as rows.
    auto rows = box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rows.size(), 2);
    const auto first = rows[0]->findChildren<QWidget*>("extras_tile");
    const auto second = rows[1]->findChildren<QWidget*>("extras_tile");
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]->width(), 606);
    // Three gaps of 6 leave 588 pixels, which is 147 for each of the four tiles. The single tile
    // in the second row has no gap and takes all 606.
    EXPECT_EQ(first[0]->width(), (606 - 3 * 6) / 4);
}

TEST_F(LoadoutDiagramTest, OversizedTemplateIsRefusedBeforeDecoding) {
    // A header claiming 20,000 x 20,000 pixels.
    QImage small(4, 4, QImage::Format_RGBA8888);
    small.fill(Qt::red);
    const QString path = QString::fromStdString((dir_.path() / "huge.png").string());
    ASSERT_TRUE(small.save(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // 20,000 is 0x4e20, stored high byte first as PNG requires. The explicit length of 4 below is
    // needed because the array starts with zero bytes.
    const char side[] = {0, 0, 0x4e, 0x20};
    // In a PNG the width is at byte 16 and the height at byte 20, after the signature and the
    // header chunk's length and type.
    bytes.replace(16, 4, QByteArray(side, 4));
    bytes.replace(20, 4, QByteArray(side, 4));
    // Reading moved the position to the end, so without the seek the changed copy would be
    // appended. The length is unchanged, so the old content is fully overwritten.
    f.seek(0);
    f.write(bytes);
    f.close();
    std::string error;
    // Decoded at four bytes a pixel, the claimed size would take 1.6 GB, so the refusal has to
    // come from the header. The caller gets a null image and the reason in error.
    EXPECT_TRUE(load_template_image(dir_.path() / "huge.png", 220, 320, error).isNull());
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvale
