#pragma once
// The scrolling transcript of one conversation: the user's questions on the right, the
// assistant's answers on the left. Driven with plain strings; it knows nothing of how answers
// are produced. Streaming updates change one label and create no widgets.

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/conversation/chat_bubble.h"
#include "ui/conversation/ui_clock.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvale {

inline constexpr const char* DEFAULT_EMPTY_TITLE = "Hello, I'm Ondrel. What can I assist you with?";

class ChatThread : public QScrollArea {
    Q_OBJECT

  public:
    using OpenUrlCallback = ChatBubble::OpenUrlCallback;
    using BookmarkCallback = ChatBubble::BookmarkCallback;

    ChatThread(QWidget* parent, const QString& accent_color, int wrap = 460, int font_size = 13,
               OpenUrlCallback on_open_url = {}, std::string empty_title = DEFAULT_EMPTY_TITLE,
               BookmarkCallback on_bookmark = {});

    void add_user_message(const std::string& text);
    ChatBubble* start_answer(const std::string& mode = "general");
    void update_answer(ChatBubble* bubble, const std::string& full_text);
    void finish_answer(ChatBubble* bubble, const std::string& full_text, const json& sources);
    void fail_answer(ChatBubble* bubble, const std::string& error_text);
    void stop_answer(ChatBubble* bubble);
    ChatBubble* add_notice(const std::string& text);
    void clear();
    // Records with question, answer, optional mode and sources.
    void rebuild(const json& history);

    void set_accent(const QString& colour);
    void set_wrap(int wrap);
    void set_font_size(int size);
    void set_compact_empty(bool flag);
    void set_empty_centered(bool flag);
    // The clock of the bubbles' delayed calls, for existing and new bubbles.
    void set_clock(UiClock& clock);

    // Whether `bubble` is one of this thread's live bubbles.
    bool owns(const ChatBubble* bubble) const;

    const std::vector<QPointer<ChatBubble>>& bubbles() const { return bubbles_; }
    int wrap() const { return wrap_; }
    int font_size() const { return font_size_; }
    QWidget* empty_state() const { return empty_state_; }
    WrappedText* empty_title_label() const { return empty_title_label_; }
    WrappedText* empty_body_label() const { return empty_body_label_; }
    // Whether the view keeps to the bottom as the content grows: true until the reader scrolls
    // away from the bottom, again once they scroll back or send a message.
    bool following() const { return following_; }

  private:
    void build_empty_state();
    void show_empty_state(bool show);
    void append_bubble(ChatBubble* bubble);
    BubbleStyle style() const;
    bool has_bubbles() const;
    // The scroll position counts as the bottom: the lower edge of the view is at 98 % of the
    // content or more, and at most a few lines above the end (a long answer's 2 % is pages).
    // An empty transcript's end is its top: the greeting is read from its first line.
    bool at_bottom(int value) const;
    // Any scroll but our own (wheel, keys, the bar, a focus move, a shorter content) decides
    // whether the view follows.
    void note_position(int value);
    // The content's height changed (it grew, rewrapped or the view was resized).
    void on_range_changed();
    void scroll_to_end();

    QString accent_;
    int wrap_;
    int font_size_;
    OpenUrlCallback on_open_url_;
    std::string empty_title_;
    BookmarkCallback on_bookmark_;
    std::string pending_question_;
    bool compact_empty_ = false;
    bool empty_centered_ = false;
    bool following_ = true;
    bool scrolling_ = false;  // our own scroll is being applied
    UiClock* clock_ = &real_ui_clock();

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QSpacerItem* tail_ = nullptr;
    QPointer<QWidget> empty_state_;
    QPointer<WrappedText> empty_title_label_;
    QPointer<WrappedText> empty_body_label_;
    std::vector<QPointer<ChatBubble>> bubbles_;
};

}  // namespace corvale
