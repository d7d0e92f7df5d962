/*
 * Shows a chat as one scrollable column: a greeting widget first, then the bubbles in order of
 * arrival, then a stretch that takes up spare height. A user message stores its question, the next
 * answer bubble picks it up, and the caller drives that bubble through streaming to finished,
 * failed or stopped. Bubbles are held as guarded pointers, so one destroyed elsewhere reads as
 * null and is skipped. Scrolling rests on one flag: moves of the bar decide whether the reader is
 * at the end, and growth of the content scrolls down only while that holds. Wrap, font size,
 * accent and clock are stored for later bubbles and passed on to existing ones.
 */
#include "ui/conversation/chat_thread.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/conversation/bubble_card.h"

namespace corvale {

namespace {

constexpr int MIN_WRAP = 200;
constexpr int MIN_FONT = 10;
constexpr int MAX_FONT = 18;
constexpr const char* EMPTY_BODY = "Ask about the game, your build, or what is on screen.";
constexpr const char* COMPACT_EMPTY = "Ask Ondrel anything.";
// Closest the view may be to the end and still count as "at the bottom", in logical pixels:
// under one wheel step, so a reader scrolling up a long answer is never pulled back.
constexpr int BOTTOM_SLACK = 40;

QFont ui_font(int points, bool bold = false) {
    return scaled_font("Segoe UI", points, bold);
}

void set_text_color(QWidget* label, const QColor& value) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, value);
    label->setPalette(palette);
}

}  // namespace

// Out-of-range sizes are clamped here as in the setters, so the stored values are valid from the
// start: a wrap of 150 becomes 200 and a font size of 24 becomes 18.
ChatThread::ChatThread(QWidget* parent, const QString& accent_color, int wrap, int font_size,
                       OpenUrlCallback on_open_url, std::string empty_title,
                       BookmarkCallback on_bookmark)
    : QScrollArea(parent),
      accent_(accent_color),
      wrap_(std::max(wrap, MIN_WRAP)),
      font_size_(std::clamp(font_size, MIN_FONT, MAX_FONT)),
      on_open_url_(std::move(on_open_url)),
      empty_title_(std::move(empty_title)),
      on_bookmark_(std::move(on_bookmark)) {
    setObjectName("chat_thread");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);

    content_ = new QWidget();
    content_->setObjectName("chat_thread_content");
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    const int margin = scaled(6);
    column_->setContentsMargins(margin, margin, margin, margin);
    column_->setSpacing(scaled(8));
    // Bubbles stay at the top while they are few through a trailing stretch, not the layout's
    // alignment: an aligned layout takes its height from its size hint at the hint's width,
    // which is not the height of long text at the real width, and cuts it.
    tail_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // The layout owns the stretch from here on. It has to stay the last item, since append_bubble
    // counts on it when working out where to insert.
    column_->addItem(tail_);
    // The layout is already in place at this point, as QScrollArea requires: a layout given to the
    // widget after setWidget would leave it invisible.
    setWidget(content_);
    build_empty_state();

    // Following reacts to the content's real height once the layouts have settled, however
    // many passes that takes, instead of guessing when they are done.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { on_range_changed(); });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { note_position(value); });
}

BubbleStyle ChatThread::style() const {
    return BubbleStyle{accent_, wrap_, font_size_};
}

// Entries of destroyed bubbles stay in the list as null until clear(), so the list's size would
// not tell whether anything is left to show.
bool ChatThread::has_bubbles() const {
    return std::any_of(bubbles_.begin(), bubbles_.end(), [](const auto& b) { return !b.isNull(); });
}

// With bubbles, the tolerance is 2% of the content height, capped at the scaled slack. With a
// maximum of 600 and a page step of 400 the content is 1000, so up to 20 pixels from the end still
// counts; at a content of 5000 the 2% would be 100, and the cap of 40 (at scale 1) applies.
// Without bubbles the resting place is the top, so the minimum is tested instead.
bool ChatThread::at_bottom(int value) const {
    const QScrollBar* bar = verticalScrollBar();
    if (!has_bubbles())
        return value <= bar->minimum();
    const int distance = bar->maximum() - value;
    if (distance <= 0)
        return true;
    const double content = double(bar->maximum()) + bar->pageStep();
    return distance <= std::min(0.02 * content, double(scaled(BOTTOM_SLACK)));
}

// Moves made by scroll_to_end are ignored, so only other changes of the bar's value can turn
// following on or off.
void ChatThread::note_position(int value) {
    if (!scrolling_)
        following_ = at_bottom(value);
}

// New content changes the range, not the value, so following_ still tells where the reader was
// before the growth.
void ChatThread::on_range_changed() {
    // While the reader holds the bar, it stays under the pointer.
    if (following_ && !verticalScrollBar()->isSliderDown())
        scroll_to_end();
}

void ChatThread::scroll_to_end() {
    QScrollBar* bar = verticalScrollBar();
    // setValue emits valueChanged before it returns, so the flag has to be raised around the call
    // for note_position to see it.
    scrolling_ = true;
    // The top when everything fits, and for the greeting of an empty transcript.
    bar->setValue(has_bubbles() ? bar->maximum() : bar->minimum());
    scrolling_ = false;
}

// Replaces the greeting with one of the current form, compact or full. It can run while bubbles
// exist: the new widget is then built but stays hidden until clear().
void ChatThread::build_empty_state() {
    delete empty_state_.data();
    auto* empty = new QWidget(content_);
    empty->setObjectName("chat_empty_state");
    auto* column = new QVBoxLayout(empty);
    const int text_wrap = std::max(wrap_, MIN_WRAP);
    if (compact_empty_) {
        const int margin = scaled(2);
        column->setContentsMargins(margin, margin, margin, margin);
        auto* line = new WrappedText(empty);
        line->setText(QString::fromUtf8(COMPACT_EMPTY));
        line->setObjectName("chat_empty_title");
        line->setFont(ui_font(font_size_, true));
        set_text_color(line, qcolor(TEXT_MAIN));
        line->set_wrap_width(text_wrap);
        line->set_alignment(Qt::AlignHCenter);
        column->addWidget(line, 0, Qt::AlignHCenter);
        empty_title_label_ = line;
        // The compact form has no body line. With null here, set_wrap and set_font_size skip it.
        empty_body_label_ = nullptr;
    } else {
        const int margin = scaled(6);
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(0);
        auto* tile =
            new BubbleCard(empty, qcolor(FOCUSED_SHELL), qcolor(FOCUSED_SHELL), scaled(10));
        tile->setObjectName("chat_empty_tile");
        tile->setFixedSize(scaled(36, 36));
        auto* tile_layout = new QVBoxLayout(tile);
        tile_layout->setContentsMargins(0, 0, 0, 0);
        auto* letter = new QLabel(QStringLiteral("O"), tile);
        letter->setFont(ui_font(18, true));
        letter->setAlignment(Qt::AlignCenter);
        set_text_color(letter, qcolor(ACCENT_LIGHT));
        tile_layout->addWidget(letter);
        column->addWidget(tile, 0, Qt::AlignHCenter);
        column->addSpacing(scaled(5));

        auto* title = new WrappedText(empty);
        title->setText(QString::fromUtf8(empty_title_.data(), qsizetype(empty_title_.size())));
        title->setObjectName("chat_empty_title");
        title->setFont(ui_font(font_size_ + 1, true));
        set_text_color(title, qcolor(TEXT_MAIN));
        title->set_alignment(Qt::AlignHCenter);
        title->set_wrap_width(text_wrap);
        column->addWidget(title, 0, Qt::AlignHCenter);

        auto* body = new WrappedText(empty);
        body->setText(QString::fromUtf8(EMPTY_BODY));
        body->setObjectName("chat_empty_body");
        // Three points below the chat font but never under 8: a size of 13 gives 10, and the
        // minimum of 10 gives 8 rather than 7. set_font_size repeats this formula and the title's,
        // so they must change together.
        body->setFont(ui_font(std::max(font_size_ - 3, 8)));
        set_text_color(body, qcolor(TEXT_FAINT));
        body->set_alignment(Qt::AlignHCenter);
        body->set_wrap_width(text_wrap);
        column->addWidget(body, 0, Qt::AlignHCenter);
        empty_title_label_ = title;
        empty_body_label_ = body;
    }
    empty_state_ = empty;
    // Always first: bubbles are appended after it, so a new form keeps them in order.
    column_->insertWidget(0, empty);
    // Centred by stretches, not the layout's alignment, which would measure the wrapped lines
    // at their hint's width and cut them.
    if (empty_centered_) {
        column->insertStretch(0, 1);
        column->addStretch(1);
    }
    // Qt shows a child by itself once it joins the layout of a visible parent, unless it was
    // hidden explicitly. Without this call a greeting rebuilt during a chat would appear above the
    // bubbles.
    empty->setVisible(false);
    show_empty_state(!has_bubbles());
}

void ChatThread::show_empty_state(bool show) {
    if (empty_state_.isNull())
        return;
    // Centred: the empty state fills the viewport and its content sits in the middle.
    const bool fill = show && empty_centered_;
    // Only one of the two may expand. When the greeting fills the viewport the tail becomes a
    // fixed zero height; if both could grow they would share the free space and the text would sit
    // above the middle.
    empty_state_->setSizePolicy(QSizePolicy::Preferred,
                                fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    tail_->changeSize(0, 0, QSizePolicy::Minimum,
                      fill ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    // A spacer does not tell its layout about changeSize, so the new policy takes effect only
    // after the layout is invalidated.
    column_->invalidate();
    // Asks about visibility relative to the content widget, so the answer is right even while the
    // thread itself is not on screen.
    if (empty_state_->isVisibleTo(content_) != show)
        empty_state_->setVisible(show);
}

void ChatThread::append_bubble(ChatBubble* bubble) {
    show_empty_state(false);
    bubble->set_clock(*clock_);
    // With only the greeting and the tail the count is 2, so the first bubble goes to index 1, the
    // next to index 2, and the tail stays last.
    column_->insertWidget(
        column_->count() - 1, bubble, 0,  // before the stretch
        bubble->side() == ChatBubble::Side::User ? Qt::AlignRight : Qt::AlignLeft);
    bubbles_.emplace_back(bubble);
    bubble->show();
}

void ChatThread::add_user_message(const std::string& text) {
    // Kept until the next user message or clear(), so each answer started before then carries this
    // question.
    pending_question_ = text;
    append_bubble(new ChatBubble(content_, ChatBubble::Side::User, style(), text));
    // Whatever the reader's place, their own message brings them back to the end.
    following_ = true;
    // The new bubble may not be laid out yet, so this reaches the end as known now. Once the range
    // grows, on_range_changed does the rest because following_ is set.
    scroll_to_end();
}

ChatBubble* ChatThread::start_answer(const std::string& mode) {
    auto* bubble =
        new ChatBubble(content_, ChatBubble::Side::Answer, style(), {}, pending_question_, mode);
    append_bubble(bubble);
    return bubble;
}

// Compares addresses without reading the bubble. Null is ruled out first because entries of
// destroyed bubbles are null and would match it.
bool ChatThread::owns(const ChatBubble* bubble) const {
    if (bubble == nullptr)
        return false;
    return std::any_of(bubbles_.begin(), bubbles_.end(),
                       [bubble](const QPointer<ChatBubble>& b) { return b.data() == bubble; });
}

// Does no scrolling itself: when the longer text makes the content taller, the range change moves
// the view if the reader is following.
void ChatThread::update_answer(ChatBubble* bubble, const std::string& full_text) {
    if (bubble == nullptr)
        return;
    bubble->show_streaming(full_text);
}

void ChatThread::finish_answer(ChatBubble* bubble, const std::string& full_text,
                               const json& sources) {
    if (bubble == nullptr)
        return;
    bubble->show_finished(full_text, sources, on_bookmark_, on_open_url_);
}

void ChatThread::fail_answer(ChatBubble* bubble, const std::string& error_text) {
    if (bubble == nullptr)
        return;
    bubble->show_failed(error_text);
}

void ChatThread::stop_answer(ChatBubble* bubble) {
    if (bubble == nullptr)
        return;
    bubble->show_stopped();
}

// A bubble in the failed state with neither question nor mode. The pending question is left alone,
// and the view moves only if the reader is already at the end.
ChatBubble* ChatThread::add_notice(const std::string& text) {
    auto* bubble = new ChatBubble(content_, ChatBubble::Side::Answer, style(), {}, {}, {});
    append_bubble(bubble);
    bubble->show_failed(text);
    return bubble;
}

void ChatThread::clear() {
    // Bubbles are destroyed at once, not through the event loop, so pointers a caller got from
    // start_answer or add_notice are invalid afterwards. Entries already null are harmless to
    // delete.
    for (const QPointer<ChatBubble>& bubble : bubbles_)
        delete bubble.data();
    bubbles_.clear();
    pending_question_.clear();
    show_empty_state(true);
    following_ = true;
    scroll_to_end();
}

// Replaces the whole transcript. The old one is cleared before the check, so history that is not
// an array leaves an empty thread; entries that are not objects are skipped.
void ChatThread::rebuild(const json& history) {
    clear();
    if (!history.is_array())
        return;
    for (const json& record : history) {
        if (!record.is_object())
            continue;
        // A missing key and a value of another type both give the fallback, so a damaged record
        // still produces its pair of bubbles.
        auto text = [&record](const char* key, const char* fallback) {
            const auto found = record.find(key);
            return found != record.end() && found->is_string() ? found->get<std::string>()
                                                               : std::string(fallback);
        };
        // Must come before start_answer, which takes its question from what this call stores.
        add_user_message(text("question", ""));
        ChatBubble* bubble = start_answer(text("mode", "general"));
        const auto sources = record.find("sources");
        finish_answer(bubble, text("answer", ""),
                      sources != record.end() ? *sources : json::array());
    }
}

void ChatThread::set_accent(const QString& colour) {
    accent_ = colour;
    for (const QPointer<ChatBubble>& bubble : bubbles_) {
        if (!bubble.isNull())
            bubble->set_accent(colour);
    }
}

void ChatThread::set_wrap(int wrap) {
    const int value = std::max(wrap, MIN_WRAP);
    // Compared after clamping, so a request for 150 when the wrap is already 200 causes no new
    // layout.
    if (value == wrap_)
        return;
    wrap_ = value;
    for (const QPointer<ChatBubble>& bubble : bubbles_) {
        if (!bubble.isNull())
            bubble->set_wrap(value);
    }
    if (!empty_title_label_.isNull())
        empty_title_label_->set_wrap_width(value);
    if (!empty_body_label_.isNull())
        empty_body_label_->set_wrap_width(value);
}

void ChatThread::set_font_size(int size) {
    font_size_ = std::clamp(size, MIN_FONT, MAX_FONT);
    for (const QPointer<ChatBubble>& bubble : bubbles_) {
        if (!bubble.isNull())
            bubble->set_font_size(font_size_);
    }
    // The title is one point larger in the full form only, matching build_empty_state.
    if (!empty_title_label_.isNull())
        empty_title_label_->setFont(ui_font(compact_empty_ ? font_size_ : font_size_ + 1, true));
    if (!empty_body_label_.isNull())
        empty_body_label_->setFont(ui_font(std::max(font_size_ - 3, 8)));
}

void ChatThread::set_clock(UiClock& clock) {
    clock_ = &clock;
    for (const QPointer<ChatBubble>& bubble : bubbles_) {
        if (!bubble.isNull())
            bubble->set_clock(clock);
    }
}

void ChatThread::set_compact_empty(bool flag) {
    if (flag == compact_empty_)
        return;
    compact_empty_ = flag;
    build_empty_state();
}

void ChatThread::set_empty_centered(bool flag) {
    if (flag == empty_centered_)
        return;
    empty_centered_ = flag;
    build_empty_state();
}

}  // namespace corvale
