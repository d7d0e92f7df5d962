#pragma once
// The ask pipeline's diagram renderers on the panel: the loadout and talent-tree diagrams drawn
// into the active chat surface's frames under the answer.

#include <functional>
#include <optional>
#include <string>

#include "ui/conversation/later_parts.h"
#include "ui/diagrams/loadout_diagram.h"
#include "ui/panel/ask_surfaces.h"

namespace corvale {

// Clears `frame` and, when the document's tree has nodes, adds the provenance strip and a
// talent tree of `width` (at least 200) in `accent`, and shows the frame.
void render_talent_tree_into(QWidget* frame, const std::optional<json>& tree_diagram, int width,
                             const std::string& accent);

class PanelDiagramRenderers final : public DiagramRenderers {
  public:
    PanelDiagramRenderers(AskSurfaces& surfaces, std::function<std::string()> accent,
                          LoadoutDiagramRenderer::Fetch fetch = {});

    void _render_loadout_diagram(const std::optional<json>& document) override;
    void _render_talent_tree_diagram(const std::optional<json>& document) override;

    LoadoutDiagramRenderer& loadout() { return loadout_; }

    // The active surface was just built with new diagram frames: renders for the old frames
    // fall away, and the last answer's diagrams (`last_qa`'s documents) are drawn again.
    void surface_built(const std::optional<json>& last_qa);

  private:
    AskSurfaces& surfaces_;
    std::function<std::string()> accent_;
    LoadoutDiagramRenderer loadout_;
};

}  // namespace corvale
