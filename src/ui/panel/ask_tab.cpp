/*
 * Builds the widgets of an ask surface into a host widget and registers them. A host marked as
 * compact gets the panel layout, and another host gets the page layout of the workspace. Both
 * builders follow the same path: read the shared screenshot flag, create the rows, gather the
 * widgets in a SurfaceRecord, fill the thread from the transcript, and register last, which makes
 * the surface the active one. Buttons keep copies of the actions but refer to the registry itself,
 * so the registry must outlive the widgets. The host has to be marked before the build, since the
 * choice of layout is made then.
 */
#include "ui/panel/ask_tab.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/ui_scale.h"
#include "ui/game/system_stats_loop.h"
#include "ui/panel/composer.h"

namespace corvale {

namespace {

constexpr const char* kCompactHost = "corvale_compact_chat_host";
// The builder gives these object names to the footer and card, and compact_footer_of() finds them
// again by the same names.
constexpr const char* kFooter = "compact_footer";
constexpr const char* kCard = "compact_composer_card";

// Read while building; a later change of accent reaches the widgets through the registry's
// apply_accent().
std::string accent_of(const AskTabActions& a) {
    return a.accent ? a.accent() : std::string(ACCENT);
}

QWidget* transparent_box(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// Word-wrapped text whose box is as wide as its longest line, up to the label's maximum width.
// QLabel's own hint for wrapped text is a guessed narrow shape, which would break even a short
// status over two lines.
class StatusLabel final : public QLabel {
  public:
    using QLabel::QLabel;

    // Measures the text wrapped at the maximum width, then shrinks the box to the longest line
    // found. With no margins and a maximum of 300, a status 120 wide gives a box of 120, while a
    // long one whose widest wrapped line is 290 gives 290 and the height of its lines.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int sides = m.left() + m.right() + 2 * margin();
        // Halving QWIDGETSIZE_MAX caps the width when no maximum has been set, and the floor of 1
        // keeps the rectangle valid when the margins use up all the room.
        const int room = std::max(1, std::min(maximumWidth(), QWIDGETSIZE_MAX / 2) - sides);
        // The height of 1 << 20 (1048576) is simply more than any status needs, so only the width
        // limits the wrapping.
        const QRect lines =
            fontMetrics().boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text());
        // The height is asked for at the width returned here, not at the maximum, so the two
        // halves of the hint agree.
        return {lines.width() + sides, heightForWidth(lines.width() + sides)};
    }
};

FocusedFrame* rule(QWidget* parent) {
    auto* line = new FocusedFrame(parent, qcolor(FOCUSED_LINE), 0);
    // Left unscaled, so the line stays one unit thin at any UI scale.
    line->setFixedHeight(1);
    return line;
}

FocusedButton* new_conversation_button(QWidget* parent, const AskTabActions& a, int w, int h,
                                       std::string_view hover) {
    auto* b = new FocusedButton(parent, QStringLiteral("New conversation"), a.new_conversation);
    b->setObjectName("new_conversation_btn");
    // Callers pass design sizes; scaling happens here, so they must not scale first.
    b->setFixedSize(scaled(w), scaled(h));
    b->set_radius(8);
    b->set_colors(QColor(Qt::transparent), qcolor(hover), qcolor(TEXT_DIM));
    b->setFont(scaled_font("Segoe UI", 9));
    bind_focus_ring(b, accent_of(a));
    return b;
}

FocusedButton* stop_button(QWidget* parent, const AskTabActions& a, int w, int h, int radius) {
    auto* b = new FocusedButton(parent, QStringLiteral("Stop"), a.interrupt);
    b->setObjectName("stop_response_btn");
    b->setFixedSize(scaled(w), scaled(h));
    b->set_radius(radius);
    b->set_colors(QColor(Qt::transparent), qcolor("#3A1F2B"), qcolor("#FFB4B9"));
    set_outline(b, 1, qcolor("#B94C5A"));
    b->setFont(scaled_font("Segoe UI", 10, true));
    bind_focus_ring(b, accent_of(a));
    // A surface built while an answer is running shows Stop at once. Later changes come through
    // the registry's _set_interrupt_available(), which reaches only registered surfaces.
    b->setVisible(a.interrupt_available && a.interrupt_available());
    return b;
}

// The rows that exist on every surface but show only once the pipeline needs them.
void add_hidden_rows(QWidget* parent, QVBoxLayout* column, SurfaceRecord& r, int content_width) {
    // The order of the addWidget calls in this function is the order on screen: controls, voice
    // status, then the two diagram frames. The caller decides where the group goes by when it
    // calls.
    auto* controls = transparent_box(parent, "conversation_controls_row");
    auto* controls_layout = new QHBoxLayout(controls);
    controls_layout->setContentsMargins(scaled(20), 0, scaled(20), 0);
    r.conversation_status_label =
        make_label(controls, QString(), "Segoe UI", 9, false, qcolor(TEXT_DIM));
    r.conversation_status_label->setObjectName("conversation_status_label");
    controls_layout->addWidget(r.conversation_status_label);
    // The stretch keeps the status text at the left, and puts whatever is added to the row later
    // at the right edge.
    controls_layout->addStretch(1);
    controls->hide();
    column->addWidget(controls);
    r._conversation_controls_row = controls;

    // The voice status line sits left-aligned, 10 px from the side, 3 px above the transcript;
    // its row is shown and hidden with it.
    auto* voice_row = transparent_box(parent, "voice_status_row");
    auto* voice_row_layout = new QHBoxLayout(voice_row);
    voice_row_layout->setContentsMargins(scaled(10), 0, scaled(10), scaled(3));
    auto* voice = new FocusedFrame(voice_row, qcolor(FOCUSED_SHELL), 8, 1, qcolor(FOCUSED_LINE));
    voice->setObjectName("voice_status_frame");
    // Left-aligned by a stretch, not by layout alignment: an aligned item is measured for height
    // at the row's full width, so a wrapped status got fewer lines of height than it drew.
    voice->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    voice_row_layout->addWidget(voice);
    voice_row_layout->addStretch(1);
    auto* voice_layout = new QHBoxLayout(voice);
    r.voice_status_label = new StatusLabel(voice);
    style_label(r.voice_status_label, "Segoe UI", 9, false, qcolor(TEXT_DIM));
    QFont italic = r.voice_status_label->font();
    italic.setItalic(true);
    r.voice_status_label->setFont(italic);
    r.voice_status_label->setWordWrap(true);
    // StatusLabel wraps at this maximum, so it sets where lines break as well as how wide the box
    // may get. On the compact surface set_compact_width() changes it later.
    r.voice_status_label->setMaximumWidth(scaled(voice_status_wrap_for_width(content_width)));
    voice_layout->addWidget(r.voice_status_label);
    // Both the frame and its row start hidden, but the record keeps only the frame, so code that
    // shows the status must also show the frame's parent.
    voice->hide();
    voice_row->hide();
    column->addWidget(voice_row);
    r.voice_status_frame = voice;

    // The diagrams draw into these frames once their renderers exist.
    r.loadout_diagram_frame = transparent_box(parent, "loadout_diagram_frame");
    r.loadout_diagram_frame->hide();
    column->addWidget(r.loadout_diagram_frame);
    r.talent_tree_diagram_frame = transparent_box(parent, "talent_tree_diagram_frame");
    r.talent_tree_diagram_frame->hide();
    column->addWidget(r.talent_tree_diagram_frame);
}

ChatThread* make_thread(QWidget* parent, const AskTabActions& a, int wrap) {
    auto* thread = new ChatThread(parent, QString::fromStdString(accent_of(a)), wrap,
                                  BASE_UI_TEXT_SIZE, a.open_url, DEFAULT_EMPTY_TITLE, a.bookmark);
    // A click in the transcript (on a bubble's button, say) would otherwise hand the keyboard
    // to the scroll area; Tab still reaches it for keyboard scrolling.
    thread->setFocusPolicy(Qt::TabFocus);
    return thread;
}

// Re-evaluates the compact scrollbar whenever the thread is resized or scrolled.
class ScrollbarWatch : public QObject {
  public:
    // The thread is the parent, so the watch is destroyed with it and nobody has to keep a pointer
    // to it.
    ScrollbarWatch(ChatThread* thread, std::function<void()> check)
        : QObject(thread), check_(std::move(check)) {
        // Two objects are watched because either can change the outcome: the thread when the
        // panel's size changes the view, and its inner widget when bubbles are added or wrap
        // differently.
        thread->installEventFilter(this);
        thread->widget()->installEventFilter(this);
        connect(thread->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { check_(); });
    }

  protected:
    // Only observes: returning false lets the watched widget handle the resize as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            check_();
        return false;
    }

  private:
    std::function<void()> check_;
};

// Builds from top to bottom into a host that must not have a layout yet, since Qt does not install
// a second one. The record is filled along the way, and the name returned is the one it is
// registered under.
std::string build_compact(QWidget* host, const json& profile, AskSurfaces& surfaces,
                          const AskTabActions& a) {
    const std::string accent = accent_of(a);
    SurfaceRecord r;
    r.screen_style = "compact";
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Context row.
    auto* context = transparent_box(host, "compact_context_row");
    context->setFixedHeight(scaled(41));
    auto* context_layout = new QHBoxLayout(context);
    context_layout->setContentsMargins(scaled(17), 0, scaled(18), 0);
    // This call has to come before registration: it creates the flag from the profile, while
    // registration only reads it and would take a missing flag as false.
    const bool flag = surfaces._shared_screen_capture_var(profile);
    // The click only flips the shared flag. The registry then restyles the buttons of its
    // surfaces, this one included, so the two layouts cannot disagree.
    auto* screen = new FocusedButton(context, QStringLiteral("Screen"), [&surfaces] {
        surfaces._set_screen_capture_enabled(!surfaces.screen_capture_enabled());
    });
    screen->setObjectName("screen_switch");
    screen->setFixedSize(scaled(88), scaled(30));
    screen->set_radius(6);
    screen->setFont(scaled_font("Segoe UI", 9, true));
    surfaces.style_screen_button(screen, "compact", flag);
    bind_focus_ring(screen, accent);
    r.screen_switch = screen;
    context_layout->addWidget(screen);
    context_layout->addStretch(1);
    context_layout->addWidget(new_conversation_button(context, a, 108, 28, FOCUSED_PANEL_RAISED));
    column->addWidget(context);
    column->addWidget(rule(host));

    add_hidden_rows(host, column, r, PANEL_WIDTH);

    // 3. The conversation area.
    auto* area = transparent_box(host, "compact_conversation_area");
    auto* area_layout = new QVBoxLayout(area);
    area_layout->setContentsMargins(scaled(20), 0, scaled(20), 0);
    // Wrapped for the standard panel width at first; set_compact_width() changes the wrap when the
    // panel has another width.
    ChatThread* thread = make_thread(area, a, compact_chat_wrap_for_width(PANEL_WIDTH));
    // The hidden bar is the starting state the registry's scrollbar rule expects: it takes any
    // other policy to mean that the bar is showing.
    thread->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    style_focused_scrollbar(thread);
    area_layout->addWidget(thread);
    // The only row with a stretch, so the transcript takes the height the other rows leave and
    // gives it back when the footer grows.
    column->addWidget(area, 1);
    r.chat_thread = thread;

    // The feedback row stays empty on the compact surface.
    r._feedback_row = transparent_box(host, "feedback_row");
    r._feedback_row->hide();
    column->addWidget(r._feedback_row);

    // 2. Footer with the composer card.
    auto* footer = transparent_box(host, kFooter);
    // The card's 48 and the layout's margins of 6 above and below make 60, which fits in 62. Both
    // heights are only starting values and change together as the composer grows.
    footer->setFixedHeight(scaled(62));
    auto* footer_layout = new QVBoxLayout(footer);
    footer_layout->setContentsMargins(scaled(20), scaled(6), scaled(20), scaled(6));
    FocusedFrame* card = glass_card(footer, true, 9);
    card->setObjectName(kCard);
    card->setFixedHeight(scaled(48));
    auto* card_layout = new QHBoxLayout(card);
    card_layout->setContentsMargins(scaled(8), scaled(4), scaled(7), scaled(4));
    card_layout->setSpacing(scaled(6));
    if (a.screenshot_thumbnail)
        card_layout->addWidget(a.screenshot_thumbnail(card), 0, Qt::AlignVCenter);
    auto* composer = new ComposerEdit(card);
    // The actions are captured by copy because the composer lives on after the caller's reference
    // has gone. The name tells the pipeline which surface the question came from.
    composer->set_on_submit([a] {
        if (a.submit_question)
            a.submit_question(std::string("compact"));
    });
    // Guarded pointers, because the composer is a child of both widgets and its handler could
    // still be called while they are being torn down.
    QPointer<QWidget> footer_ptr = footer;
    QPointer<QWidget> card_ptr = card;
    // The height arrives unscaled, so the extras are added before scaling. Card and footer must
    // change together, or a taller card would be cut off by its footer.
    composer->set_on_grow([footer_ptr, card_ptr](int height) {
        if (!card_ptr.isNull())
            card_ptr->setFixedHeight(scaled(height + COMPOSER_CARD_EXTRA));
        if (!footer_ptr.isNull())
            footer_ptr->setFixedHeight(scaled(height + COMPOSER_FOOTER_EXTRA));
    });
    bind_focus_ring(composer, accent);
    card_layout->addWidget(composer, 1);
    r.question_entry = composer;

    auto* ask = new FocusedButton(card, QString(), [a] {
        if (a.submit_question)
            a.submit_question(std::string("compact"));
    });
    ask->setObjectName("ask_btn");
    ask->setFixedSize(scaled(34), scaled(34));
    ask->set_radius(8);
    ask->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor(TEXT_MAIN));
    ask->set_image(focused_nav_icon("send", TEXT_MAIN, scaled(16)));
    bind_focus_ring(ask, accent);
    card_layout->addWidget(ask, 0, Qt::AlignVCenter);
    r.ask_btn = ask;

    // While hidden it takes no room in the card, and the composer, which has the stretch, fills
    // the space.
    r.stop_response_btn = stop_button(card, a, 48, 34, 8);
    card_layout->addWidget(r.stop_response_btn, 0, Qt::AlignVCenter);

    auto* voice = new FocusedButton(card, QString(), a.voice_question);
    voice->setObjectName("voice_input_btn");
    voice->setFixedSize(scaled(34), scaled(34));
    voice->set_radius(8);
    voice->set_colors(qcolor(FOCUSED_SHELL), qcolor(FOCUSED_PANEL_RAISED), qcolor(TEXT_DIM));
    set_outline(voice, 1, qcolor(FOCUSED_LINE));
    voice->set_image(focused_nav_icon("microphone", TEXT_DIM, scaled(16)));
    bind_focus_ring(voice, accent);
    card_layout->addWidget(voice, 0, Qt::AlignVCenter);
    r.voice_input_btn = voice;
    footer_layout->addWidget(card);
    // 3. The stats readout sits above the composer; the stats loop shows and fills it.
    if (a.attach_stats_strip) {
        // The row has no margins above or below, so it asks for no height while the strip in it is
        // hidden.
        auto* stats_row = transparent_box(host, "compact_stats_row");
        auto* stats_layout = new QVBoxLayout(stats_row);
        stats_layout->setContentsMargins(scaled(20), 0, scaled(20), 0);
        auto* strip = new StatsStrip(stats_row, accent);
        strip->hide();  // until the loop has a reading
        stats_layout->addWidget(strip);
        column->addWidget(stats_row);
        a.attach_stats_strip(strip, footer);
    }
    // Created before the stats row but added after it: the position in the column comes from this
    // call, and the footer has to end up at the bottom.
    column->addWidget(footer);

    // 4. Fill, register, and let the scrollbar follow the transcript.
    thread->rebuild(surfaces.transcript_records());
    surfaces._ask_content_width = PANEL_WIDTH;
    // The registry stores a copy, so each field of the record must be set by now. It also does not
    // fill the thread on registration, which is why the rebuild comes first.
    surfaces._register_chat_surface("compact", r);
    // Installed only after the first fill, whose resizes therefore go unwatched; the call below
    // makes up for that with one check. The registry postpones each check to the event loop, so a
    // resize never changes the scrollbar from inside its own event.
    new ScrollbarWatch(thread, [&surfaces] { surfaces._update_compact_chat_scrollbar(); });
    surfaces._update_compact_chat_scrollbar();
    return "compact";
}

// The single-line composer of the page layouts: Enter submits without a surface name.
class PageComposer : public FocusedEntry {
  public:
    PageComposer(QWidget* parent, std::function<void()> submit)
        : FocusedEntry(parent, QString::fromUtf8(COMPOSER_PLACEHOLDER), QColor(Qt::transparent),
                       qcolor(TEXT_MAIN), 0),
          submit_(std::move(submit)) {
        setObjectName("question_entry");
        set_outline(this, 0, QColor(Qt::transparent));
    }

  protected:
    // Key_Return is the main key and Key_Enter the one on the number pad. Both are accepted here
    // and not passed to the base class, even when no submit callback is set; other keys go through
    // unchanged.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (submit_)
                submit_();
            event->accept();
            return;
        }
        FocusedEntry::keyPressEvent(event);
    }

  private:
    std::function<void()> submit_;
};

FocusedButton* feedback_button(QWidget* parent, const QString& text, std::function<void()> fn,
                               int w, int h, int radius, const std::string& accent) {
    auto* b = new FocusedButton(parent, text, std::move(fn));
    b->setFixedSize(scaled(w), scaled(h));
    b->set_radius(radius);
    b->set_colors(QColor(Qt::transparent), qcolor(BORDER_SUBTLE), qcolor(TEXT_DIM));
    // Starts disabled, since there may be no answer to act on yet. During the build only the save
    // button can be enabled again, further down in build_page().
    b->setEnabled(false);
    bind_focus_ring(b, accent);
    return b;
}

std::string build_page(QWidget* parent, const json& profile, AskSurfaces& surfaces,
                       const AskTabActions& a, int content_width) {
    // A width equal to PANEL_WIDTH still counts as narrow. Narrow puts the composer card above the
    // hidden rows and gives the thread a small fixed height; wide puts the card under a thread
    // that fills the page.
    const bool wide = content_width > PANEL_WIDTH;
    // The page layout lives only in the workspace, so it is its surface at any width.
    const std::string name = "expanded";
    const std::string accent = accent_of(a);
    SurfaceRecord r;
    r.screen_style = "page";
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaled(8));

    // 1. Toggles row.
    auto* toggles = transparent_box(parent, "ask_toggles_row");
    auto* toggles_layout = new QHBoxLayout(toggles);
    toggles_layout->setContentsMargins(scaled(6), 0, scaled(6), 0);
    // As in the compact layout, this creates the flag if no surface has done so yet; otherwise the
    // profile is not consulted and the current flag is shown.
    const bool flag = surfaces._shared_screen_capture_var(profile);
    FocusedButton* chip = pill_button(
        toggles, QStringLiteral("\u25A3  Screen"),
        [&surfaces] { surfaces._set_screen_capture_enabled(!surfaces.screen_capture_enabled()); },
        flag, accent, wide ? 124 : 80);
    chip->setObjectName("screen_switch");
    chip->setFixedHeight(scaled(wide ? 32 : 30));
    surfaces.style_screen_button(chip, "page", flag);
    r.screen_switch = chip;
    toggles_layout->addWidget(chip);
    toggles_layout->addStretch(1);
    // A narrow page has its New conversation button here, a wide one in the controls row further
    // down, so there is exactly one in both cases.
    if (!wide)
        toggles_layout->addWidget(
            new_conversation_button(toggles, a, 104, 28, FOCUSED_PANEL_RAISED));
    column->addWidget(toggles);
    if (wide) {
        QLabel* hint = make_label(parent,
                                  QStringLiteral("Ondrel searches when current information is "
                                                 "needed  \u2022  Screen adds a screenshot to "
                                                 "this question."),
                                  "Segoe UI", 8, false, qcolor(TEXT_DIM));
        // Font and word wrap are set before the height is measured below; measured earlier, it
        // would belong to another text shape.
        QFont f = hint->font();
        f.setItalic(true);
        hint->setFont(f);
        hint->setWordWrap(true);
        // A wide surface is always wider than 440. An aligned item gets its size hint, not the
        // height its wrapped lines need, so the width and that height are fixed here.
        hint->setFixedWidth(scaled(440));
        hint->setMinimumHeight(hint->heightForWidth(scaled(440)));
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint, 0, Qt::AlignHCenter);
    }

    // 3. Composer card.
    FocusedFrame* card = glass_card(parent, true, 11);
    auto* card_layout = new QHBoxLayout(card);
    card_layout->setContentsMargins(scaled(6), scaled(4), scaled(6), scaled(4));
    if (a.screenshot_thumbnail)
        card_layout->addWidget(a.screenshot_thumbnail(card), 0, Qt::AlignVCenter);
    // Enter passes no surface name, while the send button passes "expanded", so the submit action
    // has to accept both.
    auto* entry = new PageComposer(card, [a] {
        if (a.submit_question)
            a.submit_question(std::nullopt);
    });
    entry->setFixedHeight(scaled(42));
    entry->setFont(scaled_font("Segoe UI", 12));
    entry->setAlignment(wide ? Qt::AlignLeft : Qt::AlignCenter);
    bind_focus_ring(entry, accent);
    card_layout->addWidget(entry, 1);
    r.question_entry = entry;
    auto* ask = new FocusedButton(card, QStringLiteral("\u27A4"), [a, name] {
        if (a.submit_question)
            a.submit_question(name);
    });
    ask->setObjectName("ask_btn");
    ask->setFixedSize(scaled(42), scaled(42));
    ask->set_radius(21);
    ask->set_colors(qcolor(accent), qcolor(_darken_hex(accent)), qcolor("#100A20"));
    ask->setFont(scaled_font("Segoe UI", 16, true));
    bind_focus_ring(ask, accent);
    card_layout->addWidget(ask);
    r.ask_btn = ask;
    r.stop_response_btn = stop_button(card, a, 52, 38, 19);
    card_layout->addWidget(r.stop_response_btn);
    // A painted microphone, as on the compact surface: no emoji font is sure to be there.
    auto* voice = new FocusedButton(card, QString(), a.voice_question);
    voice->setObjectName("voice_input_btn");
    voice->setFixedSize(scaled(38), scaled(38));
    voice->set_radius(19);
    voice->set_colors(qcolor(FOCUSED_SHELL), qcolor(FOCUSED_PANEL_RAISED), qcolor(accent));
    set_outline(voice, 1, qcolor(FOCUSED_LINE));
    voice->set_image(focused_nav_icon("microphone", accent, scaled(18)));
    bind_focus_ring(voice, accent);
    card_layout->addWidget(voice);
    r.voice_input_btn = voice;
    // In the wide layout the card already exists as a child of the page at this point but joins
    // the column only after the thread.
    if (!wide)
        column->addWidget(card);

    // 4. and 5. Voice status and conversation controls.
    add_hidden_rows(parent, column, r, content_width);
    if (wide) {
        // Relies on add_hidden_rows() giving this row a QHBoxLayout; with another layout type the
        // cast would give null and the call below would fail.
        auto* row = qobject_cast<QHBoxLayout*>(r._conversation_controls_row->layout());
        FocusedButton* fresh =
            new_conversation_button(r._conversation_controls_row, a, 110, 18, BORDER_SUBTLE);
        row->addWidget(fresh);
    }
    // A reference to the live transcript, used again for the rebuild below, so nothing in between
    // may change the archive or the history.
    const json& records = surfaces.transcript_records();
    // Overrides the hidden state set by add_hidden_rows(). A narrow page shows the row only when
    // there is a conversation, so an empty one does not lose height to it.
    r._conversation_controls_row->setVisible(wide || !records.empty());

    // 6. The thread.
    ChatThread* thread = make_thread(parent, a, std::max(content_width - 90, 200));
    thread->set_compact_empty(!wide);
    thread->setProperty("scrollbar_button_color", qcolor(FOCUSED_LINE));
    thread->setProperty("scrollbar_button_hover_color", qcolor(FOCUSED_PANEL_RAISED));
    style_focused_scrollbar(thread);
    if (wide) {
        // 240 high and filling the page; in a short window (a small screen's workspace) it gives
        // way down to half that, so the question box below it stays on screen.
        thread->setMinimumHeight(scaled(120));
        column->addWidget(thread, 1);
        column->addWidget(card);
    } else {
        // A fixed strip, so a longer transcript scrolls inside it and does not push the rows below
        // further down.
        thread->setFixedHeight(scaled(68));
        column->addWidget(thread);
    }
    r.chat_thread = thread;
    // Filled here because registration activates the surface without a refill.
    thread->rebuild(records);

    // 8. Feedback row.
    auto* feedback = transparent_box(parent, "feedback_row");
    auto* fb = new QHBoxLayout(feedback);
    fb->setContentsMargins(scaled(6), 0, scaled(6), 0);
    fb->addWidget(
        make_label(feedback, QStringLiteral("Helpful?"), "Segoe UI", 10, true, qcolor(TEXT_DIM)));
    // Makes one click handler per rating. Keeping the bare pointer works because the ratings
    // passed are string literals, which last as long as the program; a temporary string would not.
    auto rate = [a](const char* rating) {
        return [a, rating] {
            if (a.feedback)
                a.feedback(rating);
        };
    };
    // Painted thumbs: the icon font they come from on Windows is missing elsewhere.
    r.feedback_up_btn = feedback_button(feedback, QString(), rate("up"), 34, 28, 9, accent);
    r.feedback_down_btn = feedback_button(feedback, QString(), rate("down"), 34, 28, 9, accent);
    r.feedback_up_btn->setObjectName("feedback_up_btn");
    r.feedback_down_btn->setObjectName("feedback_down_btn");
    r.feedback_up_btn->set_image(focused_nav_icon("thumb_up", TEXT_DIM, scaled(16)));
    r.feedback_down_btn->set_image(focused_nav_icon("thumb_down", TEXT_DIM, scaled(16)));
    r.copy_answer_btn =
        feedback_button(feedback, QStringLiteral("Copy"), a.copy_last_answer, 48, 24, 8, accent);
    r.save_build_btn =
        feedback_button(feedback, QStringLiteral("Save build"), a.save_build, 82, 24, 7, accent);
    r.save_build_btn->set_colors(QColor(Qt::transparent), qcolor(FOCUSED_ACTIVE_HOVER),
                                 qcolor(TEXT_DIM));
    set_outline(r.save_build_btn, 1, qcolor(FOCUSED_LINE));
    r.save_build_btn->setFont(scaled_font("Segoe UI", 9, true));
    r.save_build_btn->setObjectName("save_build_btn");
    r.feedback_status_label =
        make_label(feedback, QString(), "Segoe UI", 10, false, qcolor(TEXT_DIM));
    r.feedback_status_label->setObjectName("feedback_status_label");
    // The fields are guarded pointers of different widget types, so each is cast to QWidget* to
    // form one list. The list order is the order on screen from left to right.
    for (QWidget* w : {static_cast<QWidget*>(r.feedback_up_btn.data()),
                       static_cast<QWidget*>(r.feedback_down_btn.data()),
                       static_cast<QWidget*>(r.copy_answer_btn.data()),
                       static_cast<QWidget*>(r.save_build_btn.data()),
                       static_cast<QWidget*>(r.feedback_status_label.data())})
        fb->addWidget(w);
    fb->addStretch(1);
    // Points into the caller's value and is null when no callback is set; it is used only within
    // this function and not kept.
    const std::optional<json>* last = a.last_qa ? &a.last_qa() : nullptr;
    const bool has_last = last != nullptr && last->has_value();
    // The checks run in this order for a reason: an empty optional must not be read, and value()
    // works only on a JSON object. An answer with mode "build_loadout" enables the button; one
    // without a mode reads as "" and leaves it disabled.
    if (has_last && (**last).is_object() && (**last).value("mode", "") == "build_loadout")
        r.save_build_btn->setEnabled(true);
    // A wide page keeps the row on screen at all times, with its buttons disabled until needed,
    // while a narrow page leaves it out until there is a last answer.
    feedback->setVisible(wide || has_last);
    column->addWidget(feedback);
    r._feedback_row = feedback;

    // The width is recorded in the registry and reported to the caller before registration, so it
    // is already right when the surface becomes active.
    surfaces._ask_content_width = content_width;
    if (a.set_ask_content_width)
        a.set_ask_content_width(content_width);
    // Last, because the registry copies the record. There is no scrollbar watch on this surface:
    // the overflow rule is applied to the compact thread only.
    surfaces._register_chat_surface(name, r);
    return name;
}

}  // namespace

// Call this before _build_ask_tab(), which reads the mark once; marking a host afterwards does not
// change a layout already built. A null host is ignored.
void mark_compact_chat_host(QWidget* host) {
    if (host != nullptr)
        host->setProperty(kCompactHost, true);
}

// A host that was never marked has no such property, which reads as false, so the page layout is
// the default.
bool is_compact_chat_host(const QWidget* host) {
    return host != nullptr && host->property(kCompactHost).toBool();
}

// content_width matters only to the page layout; a compact host is built for PANEL_WIDTH whatever
// is passed. The result is the name the surface was registered under, "compact" or "expanded".
std::string _build_ask_tab(QWidget* parent, const json& profile, AskSurfaces& surfaces,
                           const AskTabActions& actions, int content_width) {
    if (is_compact_chat_host(parent))
        return build_compact(parent, profile, surfaces, actions);
    return build_page(parent, profile, surfaces, actions, content_width);
}

// Searches the whole tree under the host, the footer and card by object name and the composer by
// type. On a page host the three come back null, since its composer is another class and its card
// does not carry that name, so callers must test each pointer.
CompactFooter compact_footer_of(QWidget* host) {
    CompactFooter f;
    if (host == nullptr)
        return f;
    f.footer = host->findChild<QWidget*>(kFooter);
    f.card = host->findChild<QWidget*>(kCard);
    f.composer = host->findChild<ComposerEdit*>();
    return f;
}

}  // namespace corvale
