#pragma once
// Texts the history and bookmarks browsers show: answer previews, timestamps and the message
// count of a conversation.

#include <string>
#include <string_view>

#include "core/conversation/local_time.h"

namespace corvale {

inline constexpr size_t HISTORY_PREVIEW_LIMIT = 82;
inline constexpr size_t BOOKMARK_PREVIEW_LIMIT = 180;
inline constexpr size_t HISTORY_PAGE_SIZE = 2;
inline constexpr int HISTORY_SEARCH_PAUSE_MS = 160;

// The answer without "**" and "__", each run of white space as one space, trimmed; past `limit`
// characters its first limit - 3 characters, trailing blanks removed, and "...". Reads only as
// much of a long answer as the preview needs.
std::string answer_preview(std::string_view answer, size_t limit);

// "Jan 06, 03:04 PM" in the given zone; "" for a time that is not a number.
std::string browser_timestamp(double unix_seconds, const TimeZone& zone = system_time_zone());

// "1 message in this conversation", "3 messages in this conversation".
std::string messages_in_conversation(size_t count);

// Number of code points of UTF-8 text, and its first `count` code points.
size_t utf8_length(std::string_view text);
std::string utf8_prefix(std::string_view text, size_t count);

}  // namespace corvale
