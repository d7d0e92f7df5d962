/*
 * Gathers the mutable state behind one detail view, the small records around it and the colours
 * its widgets use. Detail mixes two kinds of widget pointer: a QPointer member turns null when its
 * widget is destroyed and must be tested before use, while frame, status and body_layout are plain
 * pointers that give no such sign. A population run and an expansion are held through shared_ptr,
 * so their flags can outlive the Detail that points to them.
 */
#pragma once
// What the Codex workspace's source files share: the detail view's state and small builders of
// its labels and buttons.

#include <QLabel>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/app/config.h"
#include "ui/codex/codex_workspace.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"

class QVBoxLayout;

namespace corvale::codex {

inline constexpr std::string_view TILE_FEATURED_BG = "#181425";
inline constexpr std::string_view TILE_FEATURED_BORDER = "#55427D";
inline constexpr std::string_view TILE_BG = "#121620";
inline constexpr std::string_view SECONDARY_BG = "#171B26";
inline constexpr std::string_view ENTRY_BG = "#10141D";
inline constexpr std::string_view WARN_TEXT = "#E8926B";
inline constexpr std::string_view DANGER_HOVER = "#4A2538";
inline constexpr std::string_view DANGER_TEXT = "#FF8A9A";

// A holder of the shared_ptr can still read its own job after Detail::job is replaced. Unlike the
// population run's flag, done is a plain bool, so it must stay on one thread.
struct CodexWorkspace::ExpansionJob {
    int id = 0;
    bool done = false;
};

struct CodexWorkspace::TileInfo {
    std::string game;
    int pages = 0;
    int written = 0;
    int categories = 0;
};

struct CodexWorkspace::Detail {
    int id = 0;
    std::string game;
    std::optional<json> wiki;  // as loaded (or as the last change left it)
    QWidget* frame = nullptr;
    QLabel* status = nullptr;
    QVBoxLayout* body_layout = nullptr;
    QPointer<QWidget> body;
    int load_request = 0;
    // Overview: expanded groups ("" is Uncategorized); the header click guard.
    std::set<std::string> expanded;
    long long guard_until = -1;
    // Setup form.
    QPointer<FocusedButton> build_button;
    bool planning = false;
    // Management.
    bool managing = false;
    // The optional keeps "no target" apart from an empty string, which expanded uses for the
    // Uncategorized group.
    std::optional<std::string> target;
    std::set<std::string> selected;
    QPointer<FocusedButton> add_button;
    std::optional<std::string> armed_page;
    bool armed_category = false;
    // Page creation.
    QString create_error;
    // Population run.
    bool running = false;
    bool stopping = false;
    int run_id = 0;
    int total = 0;
    // Atomic because a plain flag or count shared between threads would be a data race.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<int>> completed;
    QPointer<QLabel> run_status;
    QString population_note;
    // Expansion.
    std::shared_ptr<ExpansionJob> job;
    int job_serial = 0;
    QString expand_text;
    QString expand_status;
    bool expand_error = false;
};

QLabel* codex_label(QWidget* parent, const QString& text, double points, bool bold,
                    std::string_view color, bool italic = false, int wrap = 0);
FocusedButton* codex_button(QWidget* parent, const QString& text, std::function<void()> command,
                            std::string_view fill, std::string_view hover, std::string_view color,
                            int width, int height = 32, int radius = 8, bool bold = false,
                            std::string_view border = {});
// Reads the bytes as UTF-8.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace corvale::codex
