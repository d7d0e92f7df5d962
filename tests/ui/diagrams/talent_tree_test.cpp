// The talent tree widget: buttons, wheel, click versus pan, the detail panel and the caption.
#include "ui/diagrams/talent_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace corvale {
namespace {

json sample_tree() {
    return json::parse(R"({"name": "Arms", "nodes": [
        {"name": "Strike", "tier": 0, "column": 0, "ranks": 2, "max_ranks": 2,
         "description": "Hits hard."},
        {"name": "Parry", "tier": 1, "column": 0, "taken": false, "requires": ["Strike"]},
        {"name": "Rage", "tier": 0, "column": 1, "max_ranks": 1}]})");
}

QPoint centre_of(const TalentTreeCanvas& c, size_t node) {
    const auto& r = c.current_layout().boxes[node].rect;
    const QPointF scroll = c.view()->scroll();
    return QPoint(int(r.x + r.w / 2 - scroll.x()), int(r.y + r.h / 2 - scroll.y()));
}

TEST(TalentTreeCanvas, ZoomButtonsClampAndLabel) {
    TalentTreeCanvas c(nullptr, sample_tree(), 500);
    EXPECT_EQ(c.zoom_text(), "100%");
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(c.zoom_out_button(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.zoom(), 0.12);
    EXPECT_EQ(c.zoom_text(), "12%");
    QTest::mouseClick(c.zoom_out_button(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.zoom(), 0.12);
    c._change_zoom(1.45 - c.zoom());
    ASSERT_DOUBLE_EQ(c.zoom(), 1.45);
    QTest::mouseClick(c.zoom_in_button(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.zoom(), 1.5);
    QTest::mouseClick(c.zoom_in_button(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.zoom(), 1.5);
    EXPECT_EQ(c.zoom_text(), "150%");
    QTest::mouseClick(c.fit_button(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.zoom(), 1.0);  // two columns fit into 500 at full size
}

TEST(TalentTreeCanvas, WheelZoomsAndIsNotPassedOn) {
    TalentTreeCanvas c(nullptr, sample_tree(), 500);
    c.show();
    const QPointF at(40, 40);
    QWheelEvent away(at, c.view()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.view(), &away);
    EXPECT_TRUE(away.isAccepted());
    EXPECT_DOUBLE_EQ(c.zoom(), 1.1);
    // A storm of turns towards the user stops at the floor, never at a NaN.
    for (int i = 0; i < 200; ++i) {
        QWheelEvent toward(at, c.view()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.view(), &toward);
    }
    EXPECT_DOUBLE_EQ(c.zoom(), 0.12);
}

TEST(TalentTreeCanvas, ClickWithinThreePixelsSelectsFourPans) {
    TalentTreeCanvas c(nullptr, sample_tree(), 500);
    c.show();
    const QPoint strike = centre_of(c, 0);
    QTest::mousePress(c.view(), Qt::LeftButton, {}, strike);
    QTest::mouseMove(c.view(), strike + QPoint(4, 0));
    QTest::mouseRelease(c.view(), Qt::LeftButton, {}, strike + QPoint(4, 0));
    EXPECT_FALSE(c.selected());
    EXPECT_TRUE(c.detail_panel()->isHidden());

    QTest::mousePress(c.view(), Qt::LeftButton, {}, strike);
    QTest::mouseRelease(c.view(), Qt::LeftButton, {}, strike + QPoint(3, 3));
    ASSERT_EQ(c.selected(), 0u);
    EXPECT_FALSE(c.detail_panel()->isHidden());
    EXPECT_EQ(c.view()->height(), 440 - 168 - 6);
    const auto labels = c.detail_panel()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains("Strike"));
    EXPECT_TRUE(texts.contains("Talent • Talent • Rank 2/2"));
    // A single-rank node shows no rank in its meta line.
    c._select(2);
    texts.clear();
    for (QLabel* l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains("Talent • Talent"));
    auto* close = c.detail_panel()->findChild<QPushButton*>("talent_detail_close");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(c.selected());
    EXPECT_TRUE(c.detail_panel()->isHidden());
    EXPECT_EQ(c.view()->height(), 440);
}

// In a short scrolling column (the compact transcript) the detail panel at the bottom of the
// viewport starts out of sight; a click brings it into view.
TEST(TalentTreeCanvas, ClickScrollsTheDetailPanelIntoAnOuterColumn) {
    QScrollArea outer;
    outer.resize(540, 220);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* canvas = new TalentTreeCanvas(content, sample_tree(), 500);
    column->addWidget(canvas);
    outer.setWidget(content);
    outer.setWidgetResizable(true);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    canvas->_select(0);
    auto shown = [&] {
        const QRect panel(canvas->detail_panel()->mapTo(content, QPoint(0, 0)),
                          canvas->detail_panel()->size());
        const QRect view(QPoint(0, outer.verticalScrollBar()->value()), outer.viewport()->size());
        return view.contains(panel);
    };
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000));
}

TEST(TalentTreeCanvas, DragPansWithinTheScrollableArea) {
    json tree = json::object();
    tree["nodes"] = json::array();
    for (int i = 0; i < 12; ++i)
        tree["nodes"].push_back({{"name", "n" + std::to_string(i)}, {"column", i}});
    TalentTreeCanvas c(nullptr, tree, 300);
    c.show();
    const QPoint start(250, 100);
    QTest::mousePress(c.view(), Qt::LeftButton, {}, start);
    QTest::mouseMove(c.view(), start - QPoint(100, 0));
    EXPECT_DOUBLE_EQ(c.view()->scroll().x(), 100);
    QTest::mouseMove(c.view(), start - QPoint(5000, 0));
    QTest::mouseRelease(c.view(), Qt::LeftButton, {}, start - QPoint(5000, 0));
    EXPECT_DOUBLE_EQ(c.view()->scroll().x(), c.current_layout().content_w - c.view()->width());
    EXPECT_FALSE(c.selected());
}

TEST(TalentTreeCanvas, CaptionsAndEmptyTrees) {
    TalentTreeCanvas c(nullptr, sample_tree(), 500);
    EXPECT_EQ(c.caption_text(), "Selected points: Tree 3  •  Click a talent for details");
    TalentTreeCanvas empty(nullptr, json::parse(R"({"nodes": []})"), 50);
    EXPECT_EQ(empty.caption_text(), "");
    EXPECT_EQ(empty.width(), 200);
    TalentTreeCanvas bad(nullptr, json("not a tree"), 300);
    EXPECT_EQ(bad.caption_text(), "");
}

TEST(TalentTreeCanvas, NamesVanishBelowTheThresholdZoom) {
    TalentTreeCanvas c(nullptr, json::parse(R"({"nodes": [{"name": "WWWWWWWW WWWWWWWW",
        "max_ranks": 3, "ranks": 3}]})"),
                       400);
    c.show();
    // Dark ink on the lit node: its name and rank label.
    auto ink_pixels = [&c] {
        const QImage img = c.view()->grab().toImage();
        const auto& r = c.current_layout().boxes[0].rect;
        int n = 0;
        for (int y = int(r.y) + 2; y < int(r.y + r.h) - 2; ++y)
            for (int x = int(r.x) + 2; x < int(r.x + r.w) - 2; ++x)
                n += qGray(img.pixel(x, y)) < 60;
        return n;
    };
    EXPECT_GT(ink_pixels(), 0);
    c._change_zoom(0.25 - 1.0);
    ASSERT_DOUBLE_EQ(c.zoom(), 0.25);
    EXPECT_EQ(ink_pixels(), 0);
    c._change_zoom(0.03);
    ASSERT_DOUBLE_EQ(c.zoom(), 0.28);
    EXPECT_GT(ink_pixels(), 0);
}

TEST(TalentTreeCanvas, OnlyTheVisiblePartIsPainted) {
    json tree = json::object();
    tree["nodes"] = json::array();
    for (int i = 0; i < 120; ++i)
        tree["nodes"].push_back(
            {{"name", "n" + std::to_string(i)}, {"column", i % 40}, {"tier", i / 40}});
    TalentTreeCanvas c(nullptr, tree, 400);
    c.show();
    c.view()->grab();
    EXPECT_GT(c.view()->painted_nodes(), 0u);
    EXPECT_LT(c.view()->painted_nodes(), 120u);
}

TEST(TalentTreeProvenance, TextByFirstMatchingRow) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"source": "blizzard_api_personalized", "grounded": true})",
         "Purple = selected on your connected character • Dim = not selected"},
        {R"({"source": "blizzard_api_reference"})",
         "Reference tree only — no talents are being recommended because a complete allocation "
         "could not be validated"},
        {R"({"source": "blizzard_api_other"})",
         "Backed by Blizzard's live World of Warcraft Game Data API"},
        {R"({"grounded": true})", "✓ Backed by live search results"},
        {R"({"source": 4})",
         "⚠ Unverified - from general knowledge, not current sources. Names/details may be off."},
    };
    for (const auto& [doc, want] : cases)
        EXPECT_EQ(tree_provenance(json::parse(doc)).text, want) << doc;
}

}  // namespace
}  // namespace corvale
