#pragma once
// Seams to parts that are not built yet: speech output, the floating launcher's waiting state
// and the two diagram renderers. The *NotYetAvailable classes stand in until those land; they do
// nothing (speech reports at once that playback ended, so callers never wait on it).

#include <functional>
#include <optional>
#include <string>

#include "core/app/config.h"

namespace corvale {

class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    // `on_finished(stopped, error)` runs on a speech thread when playback ends.
    virtual void speak_async(
        const std::string& text, const std::string& mode,
        std::function<void(bool stopped, const std::string& error)> on_finished) = 0;
    virtual bool is_speaking() = 0;
};

class SpeechOutputNotYetAvailable final : public SpeechOutput {
  public:
    void speak_async(const std::string&, const std::string&,
                     std::function<void(bool, const std::string&)> on_finished) override {
        if (on_finished)
            on_finished(false, "");
    }
    bool is_speaking() override { return false; }
};

class LauncherState {
  public:
    virtual ~LauncherState() = default;
    virtual void _set_pill_response_pending(bool pending) = 0;
};

class LauncherStateNotYetAvailable final : public LauncherState {
  public:
    void _set_pill_response_pending(bool) override {}
};

class DiagramRenderers {
  public:
    virtual ~DiagramRenderers() = default;
    // An absent document clears the diagram.
    virtual void _render_loadout_diagram(const std::optional<json>& document) = 0;
    virtual void _render_talent_tree_diagram(const std::optional<json>& document) = 0;
};

class DiagramRenderersNotYetAvailable final : public DiagramRenderers {
  public:
    void _render_loadout_diagram(const std::optional<json>&) override {}
    void _render_talent_tree_diagram(const std::optional<json>&) override {}
};

}  // namespace corvale
