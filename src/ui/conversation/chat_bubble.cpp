/*
 * Draws one message as a card and takes an answer from its placeholder through growing text to
 * finished, failed or stopped. The constructor builds the card once; the show_ methods then move
 * state_ on and rewrite the same labels. text_ holds the message unfiltered, for Copy and
 * bookmarks, while the label gets a filtered and length-limited form. The footer and source list
 * are made only when an answer finishes, and are removed before a new outcome is shown. Delayed
 * work for the star and the Copy label checks that its button still exists.
 */
#include "ui/conversation/chat_bubble.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/conversation/qa_rules.h"
#include "core/conversation/sources.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/ui_scale.h"
#include "ui/conversation/bubble_card.h"

namespace corvale {

namespace {

constexpr int STAR_HIDE_CHECK_MS = 120;
constexpr int COPY_RESET_MS = 1200;
constexpr const char* CARET = "\u258D";
constexpr const char* THINKING_TEXT = "Corvale is thinking\u2026";
constexpr const char* STOPPED_TEXT = "Response stopped.";
constexpr const char* STAR_EMPTY = "\u2606";
constexpr const char* STAR_FULL = "\u2605";

const char* ERROR_TEXT = "#FFB4B9";
const char* ERROR_BORDER = "#B94C5A";
const char* ERROR_FILL = "#25151B";
const char* ERROR_ACCENT = "#E8926B";

QColor color(std::string_view token) {
    return qcolor(token);
}

QFont ui_font(const char* family, int points, bool bold = false, bool italic = false) {
    QFont font = scaled_font(family, points, bold);
    font.setItalic(italic);
    return font;
}

void set_text_color(QWidget* label, const QColor& value) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == value)
        return;
    palette.setColor(QPalette::WindowText, value);
    label->setPalette(palette);
}

// `radius` and the horizontal `padding` are logical pixels.
QString button_sheet(const QString& fill, const QString& hover, const QString& text, int radius,
                     const QString& accent, int padding, const QString& extra = {}) {
    // arg fills the lowest numbered marks still open, so the chain has to follow the numbering: %1
    // to %3 first, then radius, accent, padding and extra as %4 to %7. The transparent border
    // reserves the pixel that the focus border colours, so the button does not jump when it gains
    // focus.
    return QStringLiteral(
               "QPushButton { background: %1; color: %3; border: 1px solid transparent;"
               " border-radius: %4px; padding: 0 %6px; %7 }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:focus { border: 1px solid %5; }")
        .arg(fill, hover, text)
        .arg(scaled(radius))
        .arg(accent)
        .arg(scaled(padding))
        .arg(extra);
}

std::string trim_blanks(const std::string& text) {
    constexpr const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Where the last whole character of `text` ends, from `from` on: a character cut in two by the
// stream waits for its remaining bytes instead of showing as a replacement mark.
size_t complete_utf8_end(const std::string& text, size_t from) {
    const size_t end = text.size();
    size_t lead = end;
    // A UTF-8 character has at most 4 bytes, so looking back 4 bytes finds the last lead byte, the
    // first one met that is not of the form 10xxxxxx. The search does not go before from, which
    // earlier calls have already settled.
    for (size_t back = 1; back <= 4 && back <= end - from; ++back) {
        const auto byte = static_cast<unsigned char>(text[end - back]);
        if ((byte & 0xC0) != 0x80) {
            lead = end - back;
            break;
        }
    }
    if (lead == end)
        return end;
    const auto byte = static_cast<unsigned char>(text[lead]);
    const size_t length = byte >= 0xF0 && byte < 0xF8 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // The euro sign is E2 82 AC. If only E2 82 has arrived, lead is 2 bytes before the end and
    // length is 3, so 2 < 3 returns lead and both bytes wait; once AC is there the test is 3 < 3
    // and the whole text counts. Bytes from F8 up start no character and are not waited for.
    return end - lead < length && byte < 0xF8 ? lead : end;
}

}  // namespace

namespace {

// Where a cut at `at` units keeps whole characters.
qsizetype cut_point(const QString& text, qsizetype at) {
    if (at <= 0 || at >= text.size())
        return std::clamp<qsizetype>(at, 0, text.size());
    // QString counts UTF-16 units, and an emoji can take two. Cutting between them would leave
    // half a character, so the cut moves one unit back, from 10 to 9 when index 9 holds a high
    // surrogate.
    return text[at - 1].isHighSurrogate() ? at - 1 : at;
}

}  // namespace

// Gives the label text for a whole message: converted, cut at MAX_SHOWN_TEXT units and closed with
// a note when it was too long. Limiting the bytes first keeps a huge message from being converted
// in full just to be cut.
QString shown_text(const std::string& text) {
    // A unit takes at least one byte, and a character of four bytes gives two units: this many
    // bytes always hold more than MAX_SHOWN_TEXT units, whatever the control characters dropped.
    constexpr size_t enough = 4 * size_t(MAX_SHOWN_TEXT + 1);
    const size_t bytes = std::min(text.size(), enough);
    QString shown = display_text(bytes == text.size() ? text : text.substr(0, bytes));
    if (bytes == text.size() && shown.size() <= MAX_SHOWN_TEXT)
        return shown;
    shown.truncate(cut_point(shown, MAX_SHOWN_TEXT));
    shown += QString::fromUtf8(SHOWN_TEXT_CUT_NOTE);
    return shown;
}

QString display_text(const std::string& text) {
    const QString in = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString out;
    out.reserve(in.size());
    for (const QChar ch : in) {
        const char16_t c = ch.unicode();
        // Control characters would render as boxes or break the layout; line breaks and tabs
        // stay.
        if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F))
            continue;
        // Direction marks and overrides would reorder what is shown ("evil.exe" as
        // "exe.live"): they are shown as what they are. Copy keeps the text as received.
        const bool bidi = c == 0x061C || c == 0x200E || c == 0x200F ||
                          (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (bidi) {
            // U+202E takes three bytes and comes out as the eight characters [U+202E]; U+061C is
            // padded to four digits. The shown text can thus be longer than the input.
            out += QStringLiteral("[U+%1]").arg(int(c), 4, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        out += ch;
    }
    return out;
}

QString source_row_text(const std::string& title, const std::string& age) {
    const QString whole = display_text(title);
    // Counted in code points, so a surrogate pair counts once and is not split. A title of 60
    // stays whole; one of 61 is cut to 57 and three dots, 60 again.
    QList<uint> code_points = whole.toUcs4();
    QString shown = whole;
    if (code_points.size() > 60) {
        code_points.resize(57);
        shown = QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()),
                                  code_points.size()) +
                QStringLiteral("...");
    }
    if (!age.empty())
        shown += QStringLiteral("  (") + display_text(age) + QStringLiteral(")");
    return shown;
}

ChatBubble::ChatBubble(QWidget* parent, Side side, const BubbleStyle& style, std::string text,
                       std::string question, std::string mode)
    : QWidget(parent),
      side_(side),
      state_(side == Side::User ? State::User : State::Thinking),
      style_(style),
      text_(std::move(text)),
      question_(std::move(question)),
      mode_(std::move(mode)) {
    setObjectName(side == Side::User ? "user_bubble" : "answer_bubble");
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(scaled(2));

    const bool user = side == Side::User;
    card_ =
        user ? new BubbleCard(this, QColor(qstr(_darken_hex(style.accent.toStdString(), 0.42))),
                              QColor(style.accent), scaled(11))
             : new BubbleCard(this, color(FOCUSED_PANEL_RAISED), color(BORDER_SUBTLE), scaled(11));
    auto* card_layout = new QVBoxLayout(card_);
    card_layout->setContentsMargins(scaled(14), scaled(9), scaled(14), scaled(11));
    card_layout->setSpacing(scaled(4));

    auto* meta = new QHBoxLayout();
    meta->setSpacing(scaled(12));
    speaker_label_ = new QLabel(user ? QStringLiteral("YOU") : QStringLiteral("ONDREL"), card_);
    speaker_label_->setObjectName("bubble_speaker");
    speaker_label_->setFont(ui_font("Segoe UI", 8, true));
    set_text_color(speaker_label_, user ? QColor(style.accent) : color(ACCENT_LIGHT));
    mode_label_ = new QLabel(user ? QString() : QStringLiteral("RESPONDING"), card_);
    mode_label_->setObjectName("bubble_mode");
    mode_label_->setFont(ui_font("Segoe UI", 8, true));
    set_text_color(mode_label_, color(TEXT_FAINT));
    meta->addWidget(speaker_label_);
    meta->addStretch(1);
    meta->addWidget(mode_label_);
    card_layout->addLayout(meta);

    text_label_ = new WrappedText(card_);
    text_label_->setObjectName("bubble_text");
    text_label_->set_wrap_width(style.wrap);
    card_layout->addWidget(text_label_);

    layout_->addWidget(card_, 0, user ? Qt::AlignRight : Qt::AlignLeft);

    // An answer starts with a dimmed italic placeholder, matching its Thinking state; a user's
    // bubble is complete at once, and the show_ methods leave it alone.
    if (user) {
        text_label_->setText(shown_text(text_));
        apply_text_style(false, qstr(TEXT_MAIN));
    } else {
        text_label_->setText(QString::fromUtf8(THINKING_TEXT));
        apply_text_style(true, qstr(TEXT_DIM));
    }

    pointer_over = [](const QWidget* widget) {
        return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
    };
}

QFont ChatBubble::body_font(bool italic) const {
    return ui_font("Segoe UI", style_.font_size, false, italic);
}

void ChatBubble::apply_text_style(bool italic, const QString& text_color) {
    italic_ = italic;
    const QFont font = body_font(italic);
    if (text_label_->font() != font)
        text_label_->setFont(font);
    set_text_color(text_label_, QColor(text_color));
}

// Takes the whole answer so far, not the new piece, and ignores it once the bubble has finished,
// failed or stopped, so a late repaint cannot undo the final state. To keep long answers cheap it
// converts only the bytes after streamed_bytes_ and replaces only the label's end.
void ChatBubble::show_streaming(const std::string& full_text) {
    if (state_ != State::Thinking && state_ != State::Streaming)
        return;
    if (full_text.empty() && state_ == State::Thinking)
        return;
    const bool first = state_ == State::Thinking;
    if (first) {
        state_ = State::Streaming;
        apply_text_style(false, qstr(TEXT_MAIN));
    }
    // An answer only grows while it streams; anything else is converted again from the start.
    const bool grew = !first && full_text.size() >= streamed_bytes_ &&
                      full_text.compare(0, streamed_bytes_, text_, 0, streamed_bytes_) == 0;
    // Without growth the converted text is dropped, and everything below starts at byte 0 and
    // label position 0.
    if (!grew) {
        streamed_.clear();
        streamed_bytes_ = 0;
    }
    // A grown answer adds only its new bytes: copying megabytes on every repaint is what a long
    // stream would otherwise cost the main loop.
    if (grew && full_text.size() >= text_.size())
        text_.append(full_text, text_.size());
    else
        text_ = full_text;
    if (grew && stream_cut_)
        return;  // the note is in place; what arrives now is kept for Copy, not shown
    stream_cut_ = false;
    // Units of the label that stay. The caret stands right behind them, so replacing from here on
    // removes it; on the first update 0 replaces the thinking text.
    const qsizetype kept = first ? 0 : streamed_.size();
    size_t whole = complete_utf8_end(full_text, streamed_bytes_);
    // No more than the cut can show is converted, however much arrived at once.
    const size_t room = 4 * size_t(MAX_SHOWN_TEXT + 1 - streamed_.size());
    // When more has arrived than can be shown, the end is moved back over continuation bytes to
    // the start of a character. streamed_bytes_ then lies before the end of full_text, and a later
    // call can continue from there.
    if (whole - streamed_bytes_ > room) {
        whole = streamed_bytes_ + room;
        while (whole > streamed_bytes_ &&
               (static_cast<unsigned char>(full_text[whole]) & 0xC0) == 0x80)
            --whole;
    }
    streamed_ += display_text(full_text.substr(streamed_bytes_, whole - streamed_bytes_));
    streamed_bytes_ = whole;
    // Bytes of a character still on the way are left out until it is whole.
    QString tail;
    if (streamed_.size() > MAX_SHOWN_TEXT) {
        // Only the part between what is already in place and the cut is written, followed by the
        // note instead of the caret. min covers a cut that falls before kept, where the label has
        // to lose text instead.
        const qsizetype cut = cut_point(streamed_, MAX_SHOWN_TEXT);
        tail =
            QStringView(streamed_).mid(std::min(kept, cut), cut - std::min(kept, cut)).toString();
        tail += QString::fromUtf8(SHOWN_TEXT_CUT_NOTE);
        text_label_->replace_from(std::min(kept, cut), tail);
        streamed_.truncate(cut);
        stream_cut_ = true;
        return;
    }
    tail = QStringView(streamed_).mid(kept).toString();
    tail += QString::fromUtf8(CARET);
    text_label_->replace_from(kept, tail);
}

// Works even if no piece was streamed: text, colours and labels are all set anew, so a bubble that
// showed a failure turns normal again. The old footer and sources go first, or a second call would
// stack another set under them.
void ChatBubble::show_finished(const std::string& full_text, const json& sources,
                               const BookmarkCallback& on_bookmark,
                               const OpenUrlCallback& on_open_url) {
    if (side_ == Side::User)
        return;
    text_ = full_text;
    state_ = State::Finished;
    text_label_->setText(shown_text(text_));
    apply_text_style(false, qstr(TEXT_MAIN));
    card_->set_colors(color(FOCUSED_PANEL_RAISED), color(BORDER_SUBTLE));
    set_text_color(speaker_label_, color(ACCENT_LIGHT));
    mode_label_->setText(qstr(corvale::mode_label(mode_)));
    set_text_color(mode_label_, color(TEXT_FAINT));
    remove_footer_and_sources();
    build_footer(on_bookmark);
    build_sources(sources, on_open_url);
}

// The slant stays as it was: a failure while thinking keeps the italics of the placeholder, one
// after streaming is upright. The error replaces text_, and no footer is built, so there is no
// Copy or star.
void ChatBubble::show_failed(const std::string& error_text) {
    if (side_ == Side::User)
        return;
    text_ = error_text;
    state_ = State::Failed;
    text_label_->setText(shown_text(text_));
    apply_text_style(italic_, QString::fromLatin1(ERROR_TEXT));
    card_->set_colors(QColor(ERROR_FILL), QColor(ERROR_BORDER));
    set_text_color(speaker_label_, QColor(ERROR_ACCENT));
    mode_label_->setText(QStringLiteral("NEEDS ATTENTION"));
    set_text_color(mode_label_, QColor(ERROR_ACCENT));
    remove_footer_and_sources();
}

void ChatBubble::show_stopped() {
    if (side_ == Side::User)
        return;
    // In Thinking no answer text has been shown yet, so the fixed sentence is used, as it is when
    // only blanks came. Otherwise the partial answer stays, trimmed and without its caret.
    const std::string kept = state_ == State::Thinking ? std::string() : trim_blanks(text_);
    text_ = kept.empty() ? std::string(STOPPED_TEXT) : kept;
    state_ = State::Stopped;
    text_label_->setText(shown_text(text_));
    apply_text_style(false, qstr(TEXT_MAIN));
    mode_label_->setText(QStringLiteral("STOPPED"));
    set_text_color(mode_label_, color(TEXT_DIM));
    remove_footer_and_sources();
}

void ChatBubble::remove_footer_and_sources() {
    // Raising the number cancels a star check still waiting. Deleting the two containers deletes
    // the buttons inside, and the guarded pointers to them become null, which the other methods
    // test; deleting a null pointer does nothing.
    ++star_check_generation_;
    delete footer_.data();
    delete sources_block_.data();
}

void ChatBubble::build_footer(const BookmarkCallback& on_bookmark) {
    auto* footer = new QWidget(this);
    footer->setObjectName("bubble_footer");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(scaled(4));

    auto* copy = new QPushButton(QStringLiteral("Copy"), footer);
    copy->setObjectName("copy_button");
    copy->setFixedHeight(scaled(20));
    copy->setFont(ui_font("Segoe UI", 10));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFocusPolicy(Qt::TabFocus);  // a click leaves the composer focused
    copy->setStyleSheet(
        button_sheet("transparent", qstr(BORDER_SUBTLE), qstr(TEXT_DIM), 6, style_.accent, 8));
    connect(copy, &QPushButton::clicked, this, [this] { on_copy(); });
    row->addWidget(copy);
    copy_button_ = copy;

    if (on_bookmark) {
        auto* star = new QPushButton(QString::fromUtf8(STAR_EMPTY), footer);
        star->setObjectName("bookmark_star");
        star->setFixedSize(scaled(24, 20));
        star->setFont(ui_font("Segoe UI Symbol", 13, true));
        star->setCursor(Qt::PointingHandCursor);
        star->setFocusPolicy(Qt::TabFocus);  // a click leaves the composer focused
        star->setStyleSheet(
            button_sheet("transparent", qstr(BORDER_SUBTLE), qstr(TEXT_DIM), 6, style_.accent, 0));
        // The hidden star keeps its place in the row, so nothing moves when it appears. It starts
        // visible only if the pointer is already over the bubble, when no new enter event would
        // bring it up.
        QSizePolicy policy = star->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        star->setSizePolicy(policy);
        star->setVisible(underMouse());
        connect(star, &QPushButton::clicked, this, [this, on_bookmark] { on_star(on_bookmark); });
        row->addWidget(star);
        star_button_ = star;
    }
    row->addStretch(1);
    layout_->addWidget(footer, 0, Qt::AlignLeft);
    footer->show();
    footer_ = footer;
}

void ChatBubble::build_sources(const json& sources, const OpenUrlCallback& on_open_url) {
    if (!sources.is_array() || sources.empty())
        return;
    auto* block = new QWidget(this);
    block->setObjectName("sources_block");
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, scaled(4), 0, 0);
    column->setSpacing(scaled(2));

    const QString count = QString::number(sources.size());
    auto* toggle = new QPushButton(block);
    toggle->setObjectName("sources_toggle");
    toggle->setFixedHeight(scaled(26));
    toggle->setFont(ui_font("Segoe UI", 10, true));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFocusPolicy(Qt::TabFocus);  // a click leaves the composer focused
    toggle->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: %6px; padding: 0 %7px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:focus { border: 1px solid %5; }")
            .arg(qstr(FOCUSED_SHELL), qstr(ACCENT_LIGHT), qstr(FOCUSED_LINE),
                 qstr(FOCUSED_PANEL_RAISED), style_.accent)
            .arg(scaled(7))
            .arg(scaled(10)));
    column->addWidget(toggle, 0, Qt::AlignLeft);

    auto* list = new QWidget(block);
    list->setObjectName("sources_list");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QFont row_font = ui_font("Segoe UI", 10);
    row_font.setUnderline(true);
    for (const json& source : sources) {
        const SourceTriple triple = source_triple(source);
        auto* row = new QPushButton(source_row_text(triple[0], triple[1]), list);
        row->setObjectName("source_row");
        row->setFixedHeight(scaled(26));
        row->setFont(row_font);
        row->setCursor(Qt::PointingHandCursor);
        row->setFocusPolicy(Qt::TabFocus);  // a click leaves the composer focused
        row->setStyleSheet(button_sheet("transparent", qstr(FOCUSED_PANEL_RAISED),
                                        qstr(ACCENT_LIGHT), 13, style_.accent, 10,
                                        "text-align: left;"));
        // The address is copied into the handler, because triple ends with this pass of the loop.
        // An empty address makes a click on the row do nothing.
        const std::string url = triple[2];
        connect(row, &QPushButton::clicked, this, [url, on_open_url] {
            if (!url.empty() && on_open_url)
                on_open_url(url);
        });
        rows->addWidget(row, 0, Qt::AlignLeft);
    }
    list->setVisible(false);
    column->addWidget(list);

    auto label = [count](bool open) {
        return QStringLiteral("Sources \u00B7 ") + count + QStringLiteral("  ") +
               (open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    };
    toggle->setText(label(false));
    connect(toggle, &QPushButton::clicked, this, [toggle, list, label] {
        // isVisibleTo tells whether the list itself is unfolded even while a parent is hidden;
        // isVisible would then say false and the press would open what is already open.
        const bool open = !list->isVisibleTo(list->parentWidget());
        list->setVisible(open);
        toggle->setText(label(open));
    });

    layout_->addWidget(block, 0, Qt::AlignLeft);
    block->show();
    sources_block_ = block;
    sources_toggle_ = toggle;
    sources_list_ = list;
}

void ChatBubble::on_copy() {
    // text_ is copied rather than the label, so the clipboard gets the full answer, past the cut
    // and with the characters the label leaves out.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromUtf8(text_.data(), qsizetype(text_.size())));
    QPointer<QPushButton> button = copy_button_;
    if (button.isNull())
        return;
    button->setText(QStringLiteral("Copied!"));
    if (copy_reset_pending_)
        return;  // the first press's reset brings the label back
    copy_reset_pending_ = true;
    clock_->call_after(COPY_RESET_MS, this, [this, button] {
        // Cleared even when the button is gone, or no later press would schedule a reset.
        copy_reset_pending_ = false;
        if (!button.isNull())
            button->setText(QStringLiteral("Copy"));
    });
}

void ChatBubble::on_star(const BookmarkCallback& on_bookmark) {
    if (text_.empty() || !on_bookmark || star_button_.isNull())
        return;
    // The callback returns the new state, true for bookmarked, and the star follows it.
    // star_button_ is read again afterwards, because the callback may have rebuilt or removed the
    // footer.
    const bool bookmarked = on_bookmark(question_, text_);
    QPointer<QPushButton> star = star_button_;
    if (star.isNull())
        return;
    star->setText(QString::fromUtf8(bookmarked ? STAR_FULL : STAR_EMPTY));
    star->setStyleSheet(button_sheet("transparent", qstr(BORDER_SUBTLE),
                                     qstr(bookmarked ? ACCENT_LIGHT : TEXT_DIM), 6, style_.accent,
                                     0));
}

bool ChatBubble::event(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        ++star_check_generation_;  // cancels a pending check
        if (!star_button_.isNull())
            star_button_->setVisible(true);
    } else if (event->type() == QEvent::Leave) {
        if (!star_button_.isNull()) {
            // Each enter or leave raises the number, and the check runs only if its own is still
            // the newest. Leaving at 0 ms and returning at 50 ms raises it twice, so the check due
            // at 120 ms finds another number and the star stays.
            const unsigned generation = ++star_check_generation_;
            clock_->call_after(STAR_HIDE_CHECK_MS, this, [this, generation] {
                if (generation == star_check_generation_)
                    check_star_hide();
            });
        }
    }
    return QWidget::event(event);
}

void ChatBubble::check_star_hide() {
    if (star_button_.isNull())
        return;
    if (pointer_over && pointer_over(this))
        return;
    star_button_->setVisible(false);
}

void ChatBubble::set_accent(const QString& accent) {
    style_.accent = accent;
    // An answer card has fixed colours, so it only stores the accent, for buttons styled later.
    if (side_ != Side::User)
        return;
    // The same 0.42 darkening as in the constructor, so a recoloured card matches a new one.
    card_->set_colors(QColor(qstr(_darken_hex(accent.toStdString(), 0.42))), QColor(accent));
    set_text_color(speaker_label_, QColor(accent));
}

void ChatBubble::set_wrap(int wrap) {
    style_.wrap = wrap;
    text_label_->set_wrap_width(wrap);
}

void ChatBubble::set_font_size(int size) {
    style_.font_size = size;
    // italic_ keeps the placeholder slanted when the size changes.
    text_label_->setFont(body_font(italic_));
}

}  // namespace corvale
