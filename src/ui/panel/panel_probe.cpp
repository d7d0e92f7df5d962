/*
 * Describes the live interface as JSON for a test running outside the program, and separately
 * prints how long a panel took to paint. Both are switched on by environment variables. The
 * probe's timer asks for the current panel and workspace on each tick, has panel_probe_snapshot()
 * read their widgets, and writes the result when it differs from the last one. Widgets are found
 * by object name or by the `probe_name` property, so renaming one makes its entry vanish from the
 * output without an error.
 */
#include "ui/panel/panel_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/app/json_store.h"
#include "ui/codex/codex_probe.h"
#include "ui/conversation/chat_thread.h"
#include "ui/conversation/wrapped_text.h"
#include "ui/panel/ask_surfaces.h"
#include "ui/panel/composer.h"

namespace corvale {

namespace {

// There is no default case, so a compiler can warn when a new state lacks a name. The final return
// only serves a value outside the enumeration.
const char* state_name(ChatBubble::State s) {
    switch (s) {
        case ChatBubble::State::User:
            return "user";
        case ChatBubble::State::Thinking:
            return "thinking";
        case ChatBubble::State::Streaming:
            return "streaming";
        case ChatBubble::State::Finished:
            return "finished";
        case ChatBubble::State::Failed:
            return "failed";
        case ChatBubble::State::Stopped:
            return "stopped";
    }
    return "";
}

// Screen coordinates of a widget: x, y, width, height.
json global_rect(const QWidget* w) {
    // The rectangle covers the widget itself, without a window frame, in the toolkit's
    // device-independent pixels.
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    return json::array({p.x(), p.y(), w->width(), w->height()});
}

// Prints when the first paint after a show has run, and when the window system exposed the
// window before it: the part of the time spent waiting on the server, the window manager and
// the compositor rather than on our own code.
class PaintReport : public QObject {
  public:
    // The shell is the parent, so a report that never sees a paint is destroyed with it.
    // `started_ns` has to come from the steady clock, because now_ns() reads that clock and the
    // two are subtracted.
    PaintReport(QWidget* shell, long long started_ns, const char* what)
        : QObject(shell), started_ns_(started_ns), what_(what) {
        shell->installEventFilter(this);
        // The window handle is null until the native window has been created. In that case no
        // expose event is seen and the printed expose time is 0.00.
        if (QWindow* window = shell->window()->windowHandle())
            window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Zero stands for "not exposed yet", so only the first expose is timed. The cast keeps the
        // filter on the shell from being taken for the window.
        if (event->type() == QEvent::Expose && exposed_ns_ == 0 &&
            qobject_cast<QWindow*>(watched) != nullptr)
            exposed_ns_ = now_ns();
        // A filter sees the event before the widget handles it, hence the report is put off to the
        // next turn of the event loop. `done_` is needed because another paint can arrive before
        // this object is deleted.
        if (event->type() == QEvent::Paint && !done_ && qobject_cast<QWidget*>(watched)) {
            done_ = true;
            // Report once the paint itself has run.
            QTimer::singleShot(0, this, [this] {
                // The differences are in nanoseconds: a start at 1,000,000,000 and a report at
                // 1,012,500,000 print as 12.50 ms.
                std::printf("[BENCH] panel painted after %.2f ms (%s), exposed after %.2f ms\n",
                            double(now_ns() - started_ns_) / 1e6, what_,
                            exposed_ns_ != 0 ? double(exposed_ns_ - started_ns_) / 1e6 : 0.0);
                std::fflush(stdout);
                deleteLater();
            });
        }
        // The filter only watches; returning true would swallow the event and the shell would not
        // paint.
        return false;
    }

  private:
    static long long now_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    long long started_ns_;
    long long exposed_ns_ = 0;
    // Only the pointer is kept, so the text must outlive the report, as a string literal does.
    const char* what_;
    bool done_ = false;
};

// The Squad section shown in `host`: where its main buttons are, its status and its notes.
json squad_probe(const QWidget* host) {
    // The object stays empty when neither a section nor an info page is visible. If several
    // sections were visible, the last would overwrite the keys of those before it.
    json squad = json::object();
    for (const QWidget* section : host->findChildren<QWidget*>("squad_section")) {
        if (!section->isVisible())
            continue;
        // A hidden status label gives an empty text, while a missing one leaves the key out.
        if (const auto* status = section->findChild<QLabel*>("squad_status_text"))
            squad["status"] = status->isVisible() ? status->text().toStdString() : "";
        for (const char* name :
             {"squad_share_answer", "squad_refresh_button", "squad_status_refresh",
              "squad_composer_entry", "squad_send", "squad_info_button"}) {
            // Hidden and missing controls look the same to the reader of the output: the name is
            // simply absent.
            if (const auto* w = section->findChild<QWidget*>(name); w != nullptr && w->isVisible())
                squad[name] = global_rect(w);
        }
        if (const auto* share = section->findChild<QAbstractButton*>("squad_share_answer"))
            squad["share_answer_enabled"] = share->isEnabled();
        // Notes and shared answers are listed whether or not their labels are visible, and a
        // visible section with none still gets empty arrays.
        json notes = json::array();
        for (const QLabel* body : section->findChildren<QLabel*>("squad_note_body"))
            notes.push_back(body->text().toStdString());
        squad["notes"] = notes;
        json answers = json::array();
        for (const QLabel* a : section->findChildren<QLabel*>("squad_attachment_answer"))
            answers.push_back(a->text().toStdString());
        squad["shared_answers"] = answers;
    }
    // The info page is searched for on its own, so its members are reported even when no section
    // is visible.
    for (const QWidget* page : host->findChildren<QWidget*>("squad_info_page")) {
        if (!page->isVisible())
            continue;
        json members = json::array();
        for (const QLabel* name : page->findChildren<QLabel*>("squad_member_name"))
            members.push_back(name->text().toStdString());
        squad["info_members"] = members;
    }
    return squad;
}

}  // namespace

void report_panel_paint_if_requested(QWidget* shell, long long started_ns, const char* what) {
    // The variable only has to exist; even an empty value switches the report on.
    if (shell == nullptr || std::getenv("CORVALE_BENCH_PANEL") == nullptr)
        return;
    // Nothing keeps the pointer: the report belongs to the shell and deletes itself after
    // printing.
    new PaintReport(shell, started_ns, what);
}

// The name of the widget holding the keyboard when it is inside `window`, else empty.
static std::string focus_name_in(const QWidget* window) {
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is true only for widgets inside the same window, and not for the window
    // itself. Focus in a separate dialog therefore gives an empty name, even if the dialog has
    // this window as its parent.
    return focus != nullptr && window->isAncestorOf(focus) ? focus->objectName().toStdString()
                                                           : std::string();
}

// Screens name the controls a test points at with a `probe_name` property.
static void add_named_probe_controls(const QWidget* window, json& controls) {
    // This runs after the fixed lists, so a `probe_name` equal to a listed object name replaces
    // that entry. Among visible widgets sharing one `probe_name`, the last one found stays.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QVariant name = w->property("probe_name");
        if (name.isValid() && w->isVisible())
            controls[name.toString().toStdString()] = global_rect(w);
    }
}

// Keys that depend on a widget are left out when it does not exist, so a test must tell a missing
// key from a false or empty value. The keys `panel`, `surface`, `screen`, `toasts`,
// `screenshot_preview`, `bubbles` and `named` are written in every snapshot.
json panel_probe_snapshot(const QWidget* panel, const AskSurfaces& surfaces,
                          const QWidget* workspace) {
    json out = json::object();
    if (workspace != nullptr) {
        json ws = json::object();
        ws["visible"] = workspace->isVisible();
        // winId() creates the native window if there is none yet, so taking a snapshot can bring
        // that forward.
        ws["window_id"] = static_cast<unsigned long long>(workspace->winId());
        const QRect g = workspace->geometry();
        ws["geometry"] = {g.x(), g.y(), g.width(), g.height()};
        json controls = json::object();
        for (const char* name :
             {"expanded_compact_button", "expanded_minimize_button", "expanded_maximize_button",
              "expanded_settings_button", "expanded_game_chip", "expanded_collapse_toggle",
              "expanded_nav_ask", "expanded_nav_codex", "expanded_nav_builds", "expanded_nav_squad",
              "expanded_secondary_0", "expanded_top_bar", "expanded_sidebar", "expanded_aux_frame",
              "context_card", "question_entry"}) {
            // findChild() returns one match per name, so a name in this list should be unique
            // within the workspace.
            if (const auto* w = workspace->findChild<QWidget*>(name);
                w != nullptr && w->isVisible())
                controls[name] = global_rect(w);
        }
        add_named_probe_controls(workspace, controls);
        ws["controls"] = controls;
        ws["focus"] = focus_name_in(workspace);
        ws["codex"] = codex::codex_probe_snapshot(workspace);
        ws["squad"] = squad_probe(workspace);
        out["workspace"] = ws;
    }
    out["panel"] = panel != nullptr;
    if (panel != nullptr) {
        out["visible"] = panel->isVisible();
        out["window_id"] = static_cast<unsigned long long>(panel->winId());
        const QRect g = panel->geometry();
        out["geometry"] = {g.x(), g.y(), g.width(), g.height()};
    }
    // The record's widgets are tested for null one by one, as a surface need not have all of them
    // at a given moment.
    const SurfaceRecord& r = surfaces.active();
    out["surface"] = surfaces._active_chat_surface();
    if (!r.question_entry.isNull()) {
        out["composer_enabled"] = r.question_entry->isEnabled();
        out["composer_text"] = _composer_text(r.question_entry);
        // This is the widget's real height, already scaled, unlike
        // ComposerEdit::composer_height(), which is in logical pixels.
        out["composer_height"] = r.question_entry->height();
    }
    if (!r.ask_btn.isNull())
        out["ask_enabled"] = r.ask_btn->isEnabled();
    if (!r.stop_response_btn.isNull()) {
        out["stop_visible"] = r.stop_response_btn->isVisible();
        // The rectangle is written even while the button is hidden, so it means something only
        // together with `stop_visible`.
        out["stop_rect"] = global_rect(r.stop_response_btn);
    }
    if (panel != nullptr) {
        if (const QWidget* grip = panel->findChild<QWidget*>("resize_grip"))
            out["grip_rect"] = global_rect(grip);
        // Where the controls a player points at are, and what the pointer and keyboard did.
        json controls = json::object();
        for (const char* name : {"game_button", "expanded_button", "settings_button", "hide_button",
                                 "nav_Chat", "nav_Codex", "nav_Builds", "nav_Squad", "nav_History",
                                 "nav_Bookmarks", "new_conversation_btn", "screen_switch",
                                 "context_card", "screenshot_thumb", "voice_input_btn"}) {
            if (const auto* w = panel->findChild<QWidget*>(name); w != nullptr && w->isVisible())
                controls[name] = global_rect(w);
        }
        add_named_probe_controls(panel, controls);
        out["controls"] = controls;
        out["codex"] = codex::codex_probe_snapshot(panel);
        out["squad"] = squad_probe(panel);
        // This is the text the button carries now, which can be shorter than the whole game name
        // kept in its property.
        if (const auto* game = panel->findChild<QAbstractButton*>("game_button"))
            out["game_text"] = game->text().toStdString();
        std::string tooltip;
        // The first label in a tip is taken as its title. With more than one visible tip the last
        // one found wins, and with none the value is empty.
        for (const QWidget* tip : panel->findChildren<QWidget*>("corvale_tooltip")) {
            if (!tip->isVisible())
                continue;
            if (const auto* title = tip->findChild<QLabel*>())
                tooltip = title->text().toStdString();
        }
        out["tooltip"] = tooltip;
        if (const QWidget* pane = panel->findChild<QWidget*>("settings_pane")) {
            out["settings_open"] = pane->isVisible();
            // The settings tabs' painted names, and whether each fits its button.
            json tabs = json::array();
            // The tabs share only the start of their names, so the buttons are all fetched and
            // then filtered by prefix.
            for (const QAbstractButton* tab : pane->findChildren<QAbstractButton*>()) {
                if (!tab->objectName().startsWith("settings_tab_") || !tab->isVisible())
                    continue;
                // Eight pixels of the width are held back as a margin: in a tab 80 pixels wide, a
                // text of 72 fits and one of 73 does not.
                const int painted = QFontMetrics(tab->font()).horizontalAdvance(tab->text());
                tabs.push_back(
                    {{"text", tab->text().toStdString()}, {"fits", painted <= tab->width() - 8}});
            }
            out["settings_tabs"] = tabs;
        }
        // The diagrams under the answer: where the transcript's view, the loadout canvas and
        // the talent tree's viewport are; the tree's zoom, and the detail panel of a clicked
        // node with whether all of it lies inside the transcript's view.
        if (!r.chat_thread.isNull())
            out["transcript_view"] = global_rect(r.chat_thread->viewport());
        // The empty transcript's lines: where each text is and the height its lines need.
        if (!r.chat_thread.isNull() && r.chat_thread->empty_state() != nullptr &&
            r.chat_thread->empty_state()->isVisible()) {
            // A `needed` value above the height in `rect` means lines are cut off: a label 36
            // pixels high that needs 54 loses some of its text.
            json empty = json::object();
            for (const WrappedText* text :
                 {r.chat_thread->empty_title_label(), r.chat_thread->empty_body_label()}) {
                if (text != nullptr)
                    empty[text->objectName().toStdString()] = {
                        {"rect", global_rect(text)},
                        {"needed", text->heightForWidth(text->width())}};
            }
            out["empty_state"] = empty;
        }
        for (const char* name : {"loadout_canvas", "talent_tree_view"})
            if (const auto* w = panel->findChild<QWidget*>(name); w != nullptr && w->isVisible())
                out[name] = global_rect(w);
        if (const auto* zoom = panel->findChild<QLabel*>("talent_tree_zoom");
            zoom != nullptr && zoom->isVisible())
            out["talent_zoom"] = zoom->text().toStdString();
        if (const auto* detail = panel->findChild<QWidget*>("talent_detail_panel");
            detail != nullptr && detail->isVisible()) {
            const auto* title = detail->findChild<QLabel*>("talent_detail_title");
            bool in_view = false;
            // The whole panel has to lie inside the view. With a view from y = 100 and 400 high, a
            // detail panel at y = 450 and 60 high passes the lower edge, so the result is false.
            // It also stays false when there is no transcript.
            if (!r.chat_thread.isNull()) {
                const QWidget* view = r.chat_thread->viewport();
                const QRect seen(view->mapToGlobal(QPoint(0, 0)), view->size());
                in_view = seen.contains(QRect(detail->mapToGlobal(QPoint(0, 0)), detail->size()));
            }
            out["talent_detail"] = {{"title", title ? title->text().toStdString() : ""},
                                    {"rect", global_rect(detail)},
                                    {"in_view", in_view}};
        }
        // The control the toolkit last saw the pointer enter.
        std::string hover;
        // Only visible buttons with an object name count. The loop does not stop at a match, so
        // the last one in tree order is reported.
        for (const QWidget* w : panel->findChildren<QWidget*>()) {
            if (w->underMouse() && w->isVisible() && !w->objectName().isEmpty() &&
                qobject_cast<const QAbstractButton*>(w) != nullptr)
                hover = w->objectName().toStdString();
        }
        out["hover"] = hover;
        out["focus"] = focus_name_in(panel);
        // Which window the toolkit and the widgets each take to hold the keyboard.
        const QWindow* focus_window = QGuiApplication::focusWindow();
        // The null test matters: without it, no focused window and a panel with no native window
        // yet would compare equal and report true.
        out["focus_window"] = focus_window != nullptr && focus_window == panel->windowHandle();
        out["active_window"] = QApplication::activeWindow() == panel;
    }
    if (!r.conversation_status_label.isNull())
        out["status"] = r.conversation_status_label->text().toStdString();
    if (!r.voice_status_label.isNull() && !r.voice_status_frame.isNull()) {
        const QLabel* label = r.voice_status_label;
        const bool shown = r.voice_status_frame->isVisible();
        // An empty text means the box is hidden; the key is missing when the label or its frame
        // does not exist.
        out["voice_status"] = shown ? label->text().toStdString() : std::string();
        // Where the status box is, and how tall its wrapped text is at the width it got.
        if (shown) {
            out["voice_status_box"] = global_rect(r.voice_status_frame);
            out["voice_status_text_box"] = global_rect(label);
            // The text is wrapped at the label's inner width in a rectangle 1 << 20 (1,048,576)
            // pixels high, in effect without a lower limit. The result is the height the text
            // wants, to be compared with the height in `voice_status_text_box`.
            out["voice_status_text_height"] =
                label->fontMetrics()
                    .boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                  Qt::TextWordWrap, label->text())
                    .height();
        }
    }
    out["screen"] = surfaces.screen_capture_enabled();
    // Toasts on screen and the screenshot preview, which is a window of its own.
    json toasts = json::array();
    // The value stays a JSON null until a visible preview is found, so the key itself is there
    // either way.
    json preview = nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        for (const QLabel* t : top->findChildren<QLabel*>("toast_text"))
            if (t->isVisible())
                toasts.push_back(t->text().toStdString());
        if (top->objectName() == "screenshot_preview" && top->isVisible()) {
            preview = json::object();
            if (const QWidget* canvas = top->findChild<QWidget*>("redaction_canvas")) {
                preview["canvas"] = global_rect(canvas);
                // An unset property converts to 0, so a canvas without a `boxes` property reads as
                // having no boxes.
                preview["boxes"] = canvas->property("boxes").toInt();
            }
            if (const auto* confirm = top->findChild<QAbstractButton*>("preview_confirm_btn"))
                preview["confirm"] = confirm->text().toStdString();
            for (const char* name : {"always_preview_check", "preview_remove_btn"})
                if (const QWidget* w = top->findChild<QWidget*>(name))
                    preview[name] = global_rect(w);
            preview["active"] = top->isActiveWindow();
        }
    }
    out["toasts"] = toasts;
    out["screenshot_preview"] = preview;
    json bubbles = json::array();
    if (!r.chat_thread.isNull()) {
        // Bubbles that have been deleted are skipped, so a position in the output counts the
        // living ones and need not match the index in the thread.
        for (const auto& b : r.chat_thread->bubbles()) {
            if (b.isNull())
                continue;
            json item = json::object();
            item["state"] = state_name(b->state());
            item["text"] = b->text();
            item["label"] = b->mode_label() ? b->mode_label()->text().toStdString() : "";
            bubbles.push_back(item);
        }
    }
    out["bubbles"] = bubbles;
    // The library and browser controls a test points at, in every visible window, in order.
    json named = json::array();
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (const QWidget* w : top->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Both visibility tests are needed: the window can be showing while this control, or a
            // page around it, is hidden.
            if (!w->isVisible() ||
                !(name.startsWith("history_") || name.startsWith("bookmark") ||
                  name.startsWith("browser_") || name.startsWith("saved_build") ||
                  name.startsWith("share_build") || name.startsWith("feedback_") ||
                  name == "save_build_btn"))
                continue;
            json item = {{"name", name.toStdString()}, {"rect", global_rect(w)}};
            // The comma joins both assignments into one statement, which lets the else-if chain go
            // on without braces. Buttons get `text` and `enabled`, labels and line entries only
            // `text`, and other widgets just their name and rectangle.
            if (const auto* b = qobject_cast<const QAbstractButton*>(w))
                item["text"] = b->text().toStdString(), item["enabled"] = b->isEnabled();
            else if (const auto* l = qobject_cast<const QLabel*>(w))
                item["text"] = l->text().toStdString();
            else if (const auto* e = qobject_cast<const QLineEdit*>(w))
                item["text"] = e->text().toStdString();
            named.push_back(item);
        }
    }
    out["named"] = named;
    return out;
}

PanelProbe* PanelProbe::start_if_requested(QObject* owner, std::function<QWidget*()> panel,
                                           const AskSurfaces& surfaces,
                                           std::function<QWidget*()> workspace) {
    const char* path = std::getenv("CORVALE_UI_PROBE_FILE");
    // An empty path counts as unset, and the caller then gets null and no timer runs.
    if (path == nullptr || *path == '\0')
        return nullptr;
    // The owner passed in becomes the parent and deletes the probe; the returned pointer carries
    // no ownership.
    return new PanelProbe(owner, path, std::move(panel), surfaces, std::move(workspace));
}

// The windows come in as functions, not pointers, so each tick asks again and a window built or
// replaced later is picked up.
PanelProbe::PanelProbe(QObject* owner, std::string path, std::function<QWidget*()> panel,
                       const AskSurfaces& surfaces, std::function<QWidget*()> workspace)
    : QObject(owner),
      path_(std::move(path)),
      panel_(std::move(panel)),
      workspace_(std::move(workspace)),
      surfaces_(surfaces) {
    // The first snapshot is taken about 100 ms after the start, and a state that comes and goes
    // between two ticks is not recorded.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { write(); });
    timer_.start();
}

void PanelProbe::write() {
    // An empty function counts as no window, and the snapshot then leaves out that window's
    // details.
    const json snapshot = panel_probe_snapshot(panel_ ? panel_() : nullptr, surfaces_,
                                               workspace_ ? workspace_() : nullptr);
    const std::string text = snapshot.dump();
    // Comparing the serialised text avoids rewriting the file ten times a second while nothing on
    // screen changes.
    if (text == last_)
        return;
    last_ = text;
    (void)atomic_write_json(path_from_utf8(path_), snapshot);
}

}  // namespace corvale
