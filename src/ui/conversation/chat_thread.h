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

    // Whether `bubble` is one of this thread's live bubbles.
    bool owns(const ChatBubble* bubble) const;

    const std::vector<QPointer<ChatBubble>>& bubbles() const { return bubbles_; }
    int wrap() const { return wrap_; }
    int font_size() const { return font_size_; }
    QWidget* empty_state() const { return empty_state_; }
    WrappedText* empty_title_label() const { return empty_title_label_; }
    WrappedText* empty_body_label() const { return empty_body_label_; }
    // Scroll requests made so far that ended at the bottom (or top, when all fits).
    bool near_bottom() const;

  private:
    void build_empty_state();
    void show_empty_state(bool show);
    void append_bubble(ChatBubble* bubble);
    BubbleStyle style() const;
    // Scrolls once the toolkit is idle: when `always`, or when the view was near the bottom
    // before the change.
    void follow_after_change(bool was_near_bottom, bool always = false);

    QString accent_;
    int wrap_;
    int font_size_;
    OpenUrlCallback on_open_url_;
    std::string empty_title_;
    BookmarkCallback on_bookmark_;
    std::string pending_question_;
    bool compact_empty_ = false;
    bool empty_centered_ = false;
    bool scroll_pending_ = false;

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> empty_state_;
    QPointer<WrappedText> empty_title_label_;
    QPointer<WrappedText> empty_body_label_;
    std::vector<QPointer<ChatBubble>> bubbles_;
};

}  // namespace corvale
