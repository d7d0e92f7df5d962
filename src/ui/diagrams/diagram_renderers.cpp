#include "ui/diagrams/diagram_renderers.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/diagrams/talent_tree_layout.h"
#include "ui/diagrams/talent_tree.h"

namespace corvale {

void render_talent_tree_into(QWidget* frame, const std::optional<json>& tree_diagram, int width,
                             const std::string& accent) {
    if (frame == nullptr)
        return;
    clear_diagram_frame(frame);
    if (!tree_diagram || !tree_diagram->is_object() || !tree_diagram->contains("tree") ||
        !talent_tree::has_nodes((*tree_diagram)["tree"]))
        return;
    const json& doc = *tree_diagram;
    const TreeProvenance prov = tree_provenance(doc);
    const bool grounded =
        doc.contains("grounded") && doc["grounded"].is_boolean() && doc["grounded"].get<bool>();
    std::string allocation;
    if (doc.contains("allocation_label") && doc["allocation_label"].is_string())
        allocation = doc["allocation_label"].get<std::string>();
    auto* column = qobject_cast<QVBoxLayout*>(frame->layout());
    column->addWidget(provenance_strip(frame, prov.text, prov.color, !grounded, allocation));
    column->addWidget(
        new TalentTreeCanvas(frame, doc["tree"], std::max(200, width), {}, {}, accent));
    frame->show();
}

namespace {

// On every surface the frames sit in the transcript, under the last answer, so the diagram
// scrolls with the conversation instead of squeezing the composer and the transcript.
QWidget* frame_under_answer(const AskSurfaces& surfaces, QWidget* frame) {
    if (frame == nullptr)
        return frame;
    ChatThread* thread = surfaces.active().chat_thread.data();
    QWidget* content = thread ? thread->widget() : nullptr;
    auto* column = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (column == nullptr)
        return frame;
    if (frame->parentWidget() != content)
        frame->setParent(content);
    column->removeWidget(frame);
    column->insertWidget(std::max(0, column->count() - 1), frame);  // before the trailing stretch
    return frame;
}

// The width a diagram may take in the transcript: the view less the frame's side margins and
// room for the scrollbar that appears once the transcript overflows.
int transcript_column_width(const AskSurfaces& surfaces) {
    ChatThread* thread = surfaces.active().chat_thread.data();
    if (thread == nullptr)
        return 0;
    const int bar = thread->verticalScrollBar()->isVisible()
                        ? 0
                        : thread->verticalScrollBar()->sizeHint().width();
    return std::max(200, thread->viewport()->width() - 12 - bar);
}

// Once the diagram has its size, brings it into view: all of it when it fits, else its top
// (the provenance strip and the tree's controls) at the top of the view.
void reveal(const AskSurfaces& surfaces, QWidget* frame) {
    if (frame == nullptr || frame->isHidden())
        return;
    QPointer<ChatThread> thread = surfaces.active().chat_thread;
    QPointer<QWidget> target = frame;
    QTimer::singleShot(0, frame, [thread, target] {
        if (thread.isNull() || target.isNull() || target->isHidden())
            return;
        if (target->height() <= thread->viewport()->height())
            thread->ensureWidgetVisible(target, 0, 0);
        else
            thread->verticalScrollBar()->setValue(target->y());
    });
}

}  // namespace

PanelDiagramRenderers::PanelDiagramRenderers(AskSurfaces& surfaces,
                                             std::function<std::string()> accent,
                                             LoadoutDiagramRenderer::Fetch fetch)
    : surfaces_(surfaces), accent_(accent), loadout_(accent, std::move(fetch)) {}

void PanelDiagramRenderers::_render_loadout_diagram(const std::optional<json>& document) {
    QWidget* frame = frame_under_answer(surfaces_, surfaces_.active().loadout_diagram_frame.data());
    loadout_.set_available_width(transcript_column_width(surfaces_));
    loadout_._render_loadout_diagram(frame, document);
    reveal(surfaces_, frame);
}

void PanelDiagramRenderers::surface_built(const std::optional<json>& last_qa) {
    loadout_.new_frame();
    auto document = [&last_qa](const char* key) -> std::optional<json> {
        if (!last_qa || !last_qa->is_object())
            return std::nullopt;
        const auto found = last_qa->find(key);
        if (found == last_qa->end() || found->is_null())
            return std::nullopt;
        return *found;
    };
    _render_loadout_diagram(document("loadout_diagram"));
    _render_talent_tree_diagram(document("talent_tree_diagram"));
}

void PanelDiagramRenderers::_render_talent_tree_diagram(const std::optional<json>& document) {
    QWidget* frame =
        frame_under_answer(surfaces_, surfaces_.active().talent_tree_diagram_frame.data());
    int width = surfaces_._ask_content_width - 40;
    if (const int column = transcript_column_width(surfaces_); column > 0)
        width = std::min(width, column);  // never wider than the transcript shows
    render_talent_tree_into(frame, document, width, accent_ ? accent_() : std::string(ACCENT));
    reveal(surfaces_, frame);
}

}  // namespace corvale
