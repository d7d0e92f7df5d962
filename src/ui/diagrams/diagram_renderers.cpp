#include "ui/diagrams/diagram_renderers.h"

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

PanelDiagramRenderers::PanelDiagramRenderers(AskSurfaces& surfaces,
                                             std::function<std::string()> accent,
                                             LoadoutDiagramRenderer::Fetch fetch)
    : surfaces_(surfaces), accent_(accent), loadout_(accent, std::move(fetch)) {}

void PanelDiagramRenderers::_render_loadout_diagram(const std::optional<json>& document) {
    loadout_._render_loadout_diagram(surfaces_.active().loadout_diagram_frame.data(), document);
}

void PanelDiagramRenderers::_render_talent_tree_diagram(const std::optional<json>& document) {
    render_talent_tree_into(surfaces_.active().talent_tree_diagram_frame.data(), document,
                            surfaces_._ask_content_width - 40,
                            accent_ ? accent_() : std::string(ACCENT));
}

}  // namespace corvale
