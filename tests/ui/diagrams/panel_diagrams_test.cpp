// The diagrams on the compact surface: under the last answer in the transcript, no wider than
// it, and drawn again when a surface is built with new frames.
#include "ui/diagrams/diagram_renderers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/app/dispatch.h"
#include "temp_dir.h"
#include "ui/diagrams/talent_tree.h"
#include "ui/panel/ask_tab.h"
#include "wait_until.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using corvale::testing::wait_until;

const json kTree = json::parse(R"({"tree": {"nodes": [{"name": "Strike"}, {"name": "Rage",
    "column": 1}, {"name": "Leap", "column": 2}, {"name": "Roar", "column": 3}]}})");

struct CompactFixture : ::testing::Test {
    json archive = json::array();
    std::optional<json> last_qa;
    std::unique_ptr<AskSurfaces> surfaces;
    QWidget window;
    testing::TempDir dir;

    void SetUp() override {
        AskSurfacesContext ctx;
        ctx.conversation_archive = [this]() -> const json& { return archive; };
        ctx.conversation_history = [this]() -> const json& { return archive; };
        ctx.answer_in_flight = [] { return false; };
        ctx.last_qa = [this]() -> const std::optional<json>& { return last_qa; };
        ctx.detected_game = [] { return std::string(); };
        ctx.accent = [] { return std::string(ACCENT); };
        surfaces = std::make_unique<AskSurfaces>(std::move(ctx));
        window.resize(PANEL_WIDTH, 480);
        auto* host = new QWidget(&window);
        host->setGeometry(0, 0, PANEL_WIDTH, 480);
        mark_compact_chat_host(host);
        archive = json::array({{{"question", "q"}, {"answer", "a"}, {"mode", "build_loadout"}}});
        _build_ask_tab(host, json::object(), *surfaces, AskTabActions{});
        window.show();
        QApplication::processEvents();
        QImage sil(440, 640, QImage::Format_RGBA8888);
        sil.fill(Qt::white);
        ASSERT_TRUE(sil.save(QString::fromStdString((dir.path() / "sil.png").string())));
    }
    LoadoutDiagramRenderer::Fetch fetch() {
        return [d = dir.path()](const std::string& id) {
            if (!fs::exists(d / (id + ".png")))
                throw std::runtime_error("HTTP 404");
            return d / (id + ".png");
        };
    }
    ChatThread* thread() { return surfaces->active().chat_thread.data(); }
    // The frame's place in the transcript's column: just before the trailing stretch.
    bool under_last_answer(QWidget* frame) {
        auto* column = qobject_cast<QVBoxLayout*>(thread()->widget()->layout());
        return frame->parentWidget() == thread()->widget() &&
               column->indexOf(frame) == column->count() - 2;
    }
};

TEST_F(CompactFixture, DiagramsSitUnderTheAnswerNoWiderThanTheTranscript) {
    PanelDiagramRenderers r(*surfaces, {}, fetch());
    r._render_loadout_diagram(json{{"template_id", "sil"}});
    r._render_talent_tree_diagram(kTree);
    ASSERT_TRUE(wait_until([&] { return workers_settled(); }));
    ASSERT_TRUE(wait_until([&] { return window.findChild<LoadoutCanvas*>() != nullptr; }));
    const int view = thread()->viewport()->width();
    auto* canvas = window.findChild<LoadoutCanvas*>();
    auto* tree = window.findChild<TalentTreeCanvas*>();
    ASSERT_NE(tree, nullptr);
    EXPECT_LT(canvas->scale(), 1.0);
    EXPECT_LE(canvas->width() + 12, view);
    EXPECT_LE(tree->width() + 12, view);
    EXPECT_TRUE(under_last_answer(surfaces->active().talent_tree_diagram_frame));
}

TEST_F(CompactFixture, ANewSurfaceDrawsTheLastAnswersDiagramsAgain) {
    PanelDiagramRenderers r(*surfaces, {}, fetch());
    last_qa = json{{"question", "q"},
                   {"loadout_diagram", {{"template_id", "sil"}}},
                   {"talent_tree_diagram", kTree}};
    const int before = r.loadout()._loadout_render_generation;
    r.surface_built(last_qa);
    EXPECT_EQ(r.loadout()._loadout_render_generation, before + 2);  // the new frame, the render
    ASSERT_TRUE(wait_until([&] { return window.findChild<LoadoutCanvas*>() != nullptr; }));
    EXPECT_FALSE(surfaces->active().talent_tree_diagram_frame->isHidden());
    EXPECT_NE(window.findChild<TalentTreeCanvas*>(), nullptr);

    // The last answer had no diagrams (null members, or no answer at all): both frames clear.
    for (const std::optional<json>& qa :
         {std::optional<json>(json{{"loadout_diagram", nullptr}}), std::optional<json>()}) {
        r.surface_built(qa);
        EXPECT_TRUE(surfaces->active().loadout_diagram_frame->isHidden());
        EXPECT_TRUE(surfaces->active().talent_tree_diagram_frame->isHidden());
    }
    ASSERT_TRUE(wait_until([&] { return workers_settled(); }));
    EXPECT_EQ(window.findChild<LoadoutCanvas*>(), nullptr);
}

// The workspace's chat is a surface too: the diagram sits in its transcript under the answer, and
// going back and forth draws the last answer's diagrams where the conversation now is.
TEST_F(CompactFixture, TheExpandedSurfaceHoldsTheDiagramInItsTranscriptToo) {
    auto* wide = new QWidget(&window);
    wide->setGeometry(0, 0, 900, 600);
    window.resize(900, 600);
    _build_ask_tab(wide, json::object(), *surfaces, AskTabActions{}, 760);
    wide->show();
    ASSERT_TRUE(surfaces->_activate_chat_surface("expanded"));
    QApplication::processEvents();
    PanelDiagramRenderers r(*surfaces, {}, fetch());
    last_qa = json{{"question", "q"}, {"loadout_diagram", {{"template_id", "sil"}}}};
    r.surface_built(last_qa);
    ASSERT_TRUE(wait_until([&] {
        return surfaces->active().loadout_diagram_frame->findChild<LoadoutCanvas*>() != nullptr;
    }));
    // Loadout, then the tree's frame, just before the transcript's trailing stretch.
    QWidget* frame = surfaces->active().loadout_diagram_frame;
    EXPECT_EQ(frame->parentWidget(), thread()->widget());
    EXPECT_TRUE(under_last_answer(surfaces->active().talent_tree_diagram_frame));
    EXPECT_LE(frame->findChild<LoadoutCanvas*>()->width() + 12, thread()->viewport()->width());

    ASSERT_TRUE(surfaces->_activate_chat_surface("compact"));
    r.surface_built(last_qa);
    ASSERT_TRUE(wait_until([&] {
        return surfaces->active().loadout_diagram_frame->findChild<LoadoutCanvas*>() != nullptr;
    }));
    EXPECT_EQ(surfaces->active().loadout_diagram_frame->parentWidget(), thread()->widget());
    EXPECT_TRUE(under_last_answer(surfaces->active().talent_tree_diagram_frame));
    ASSERT_TRUE(wait_until([&] { return workers_settled(); }));
}

}  // namespace
}  // namespace corvale
