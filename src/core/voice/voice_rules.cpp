/*
 * Compares spoken text as lists of lower-cased words, so punctuation and letter case don't affect
 * wake matching. split_words feeds the wake checks, and question_after_any_alias tries exact runs
 * of words before it falls back on similarity_ratio for one misheard word. Transcript repair takes
 * another path: it keeps the original spelling and works on byte positions in the collapsed text.
 * The functions keep no state between calls, so they can be called in any order.
 */
#include "core/voice/voice_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace corvale::voice {

namespace {

bool is_word_byte(unsigned char c) {
    // Bytes of multi-byte UTF-8 characters count as letters.
    return c >= 0x80 || std::isalnum(c) || c == '_' || c == '\'';
}

// Folds ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Joins the words from index `from` on. An index equal to the word count gives "", which is how a
// wake phrase with nothing after it becomes an empty question.
std::string join(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += words[i];
    }
    return out;
}

// Finds the longest common run of bytes, then recurses into what lies left and right of it, so
// matched blocks keep the same order in both strings. For "ondrel" and "andrel" the run is "ndrel"
// (5); the left parts "o" and "a" add 0 and the right parts are empty, so the result is 5.
size_t matching_characters(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty())
        return 0;
    size_t best = 0, best_a = 0, best_b = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            size_t k = 0;
            while (i + k < a.size() && j + k < b.size() && a[i + k] == b[j + k])
                ++k;
            // The strict comparison keeps the earliest of several equally long runs, which decides
            // how both strings are split for the recursion.
            if (k > best) {
                best = k;
                best_a = i;
                best_b = j;
            }
        }
    }
    if (best == 0)
        return 0;
    return best + matching_characters(a.substr(0, best_a), b.substr(0, best_b)) +
           matching_characters(a.substr(best_a + best), b.substr(best_b + best));
}

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// Folds only the haystack, so the needle must already be lower case or it can't match.
bool contains_folded(const std::string& haystack, std::string_view needle) {
    std::string folded = haystack;
    std::transform(folded.begin(), folded.end(), folded.begin(), fold);
    return folded.find(needle) != std::string::npos;
}

}  // namespace

std::string listening_for_wake_text(const std::string& wake_phrase) {
    return "Listening for ‘" + wake_phrase + "’…";
}

// The order matters to question_after_any_alias, which returns the first alias that matches.
std::vector<std::string> wake_aliases(const std::string& wake_phrase) {
    std::vector<std::string> out{wake_phrase};
    if (wake_phrase != RECOGNISER_WAKE_ALIAS)
        out.emplace_back(RECOGNISER_WAKE_ALIAS);
    return out;
}

// "Hey, Ondrel! What's up" gives hey, ondrel, what's, up. Text without word bytes gives an empty
// list, which callers must expect.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        if (is_word_byte(static_cast<unsigned char>(c))) {
            current += fold(c);
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to push it out.
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

bool has_wake_phrase(std::string_view text, const std::vector<std::string>& aliases) {
    const auto words = split_words(text);
    for (const auto& alias : aliases) {
        const auto alias_words = split_words(alias);
        // This length check must come before std::equal, which is given no end for `words` and
        // would read past it. An alias without words is skipped because it would match any text.
        if (alias_words.empty() || alias_words.size() > words.size())
            continue;
        if (std::equal(alias_words.begin(), alias_words.end(), words.begin()))
            return true;
    }
    return false;
}

// Unlike has_wake_phrase, this accepts the phrase at any position: "um, hey ondrel, what time"
// gives "what time". The question is rebuilt from split words, so it is lower case and has lost
// its punctuation.
std::optional<std::string> question_after_wake(std::string_view text, std::string_view phrase) {
    const auto words = split_words(text);
    const auto phrase_words = split_words(phrase);
    if (phrase_words.empty() || phrase_words.size() > words.size())
        return std::nullopt;
    for (size_t start = 0; start + phrase_words.size() <= words.size(); ++start) {
        if (std::equal(phrase_words.begin(), phrase_words.end(), words.begin() + start)) {
            return join(words, start + phrase_words.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string> question_after_any_alias(std::string_view text,
                                                    const std::vector<std::string>& aliases,
                                                    const std::string& wake_phrase) {
    for (const auto& alias : aliases) {
        // Tests whether a result is present, not whether it has text: an alias with nothing after
        // it returns "" here and ends the search.
        if (auto question = question_after_wake(text, alias))
            return question;
    }
    const auto words = split_words(text);
    const auto phrase_words = split_words(wake_phrase);
    // The fallback looks only at the start of the text and needs the first word to match exactly.
    // With the phrase "hey ondrel", a second word "andrel" scores 2 * 5 / 12 = 0.83 and passes,
    // while "andre" scores 2 * 4 / 11 = 0.73 and doesn't.
    if (words.size() >= 2 && phrase_words.size() >= 2 && words[0] == phrase_words[0] &&
        similarity_ratio(words[1], phrase_words[1]) >= 0.8) {
        return join(words, 2);
    }
    return std::nullopt;
}

double similarity_ratio(std::string_view a, std::string_view b) {
    const size_t total = a.size() + b.size();
    // Two empty strings count as equal, which also avoids dividing by zero.
    if (total == 0)
        return 1.0;
    return 2.0 * static_cast<double>(matching_characters(a, b)) / static_cast<double>(total);
}

std::string normalize_transcript(std::string_view text) {
    // Tokens keep their spelling; whitespace runs become single spaces.
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty())
                tokens.push_back(std::move(current)), current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    std::string collapsed = join(tokens, 0);

    // Whole-word scan over the collapsed text: word spans with their positions.
    struct Span {
        size_t begin, end;
    };
    // Spans index into `collapsed`, which must not change from here on. Replacements go to `out`
    // instead, so the positions stay valid after the first one.
    std::vector<Span> spans;
    for (size_t i = 0; i < collapsed.size();) {
        if (is_word_byte(static_cast<unsigned char>(collapsed[i]))) {
            size_t j = i;
            while (j < collapsed.size() && is_word_byte(static_cast<unsigned char>(collapsed[j])))
                ++j;
            spans.push_back({i, j});
            i = j;
        } else {
            ++i;
        }
    }
    static const std::pair<const char*, const char*> phrases[] = {
        {"am", "i"}, {"are", "you"}, {"are", "we"}, {"is", "he"}, {"is", "she"}, {"are", "they"}};
    auto word_at = [&](size_t k) {
        return std::string_view(collapsed).substr(spans[k].begin, spans[k].end - spans[k].begin);
    };
    std::string out;
    size_t copied = 0;
    // Starts at the third word because a match needs two words before it.
    for (size_t k = 2; k < spans.size(); ++k) {
        if (!ieq(word_at(k), "plane"))
            continue;
        // The phrase and the word are separated by single spaces only.
        if (spans[k].begin != spans[k - 1].end + 1 || collapsed[spans[k - 1].end] != ' ')
            continue;
        if (spans[k - 1].begin != spans[k - 2].end + 1 || collapsed[spans[k - 2].end] != ' ')
            continue;
        bool match = false;
        for (const auto& [first, second] : phrases) {
            if (ieq(word_at(k - 2), first) && ieq(word_at(k - 1), second))
                match = true;
        }
        if (!match)
            continue;
        // Copies the text since the last replacement, then skips the old word. In "am i plane
        // music" the word spans bytes 5 to 10, so "am i " and "playing" are written and copying
        // resumes at byte 10 with " music".
        out.append(collapsed, copied, spans[k].begin - copied);
        out += "playing";
        copied = spans[k].end;
    }
    out.append(collapsed, copied, std::string::npos);
    return out;
}

// The first matching marker decides, with download markers tested before microphone ones.
// download_english_model puts "model-list" into its fetch errors, which leads them to the internet
// message here.
std::string voice_error_text(VoiceFailure kind, const std::string& error) {
    if (kind == VoiceFailure::MissingComponent)
        return ERROR_MISSING;
    for (const char* marker : {"model-list", MODEL_HOST, "urlopen", "connection"}) {
        if (contains_folded(error, marker))
            return ERROR_INTERNET;
    }
    for (const char* marker : {"rawinputstream", "paerrorcode"}) {
        if (contains_folded(error, marker))
            return ERROR_MICROPHONE;
    }
    return ERROR_START_PREFIX + error;
}

// The level is linear in the RMS up to a cap: a block with every sample at 6000 gives 0.5, and
// 12000 or more gives 1. An empty block divides by 1 instead of 0 and gives 0.
double block_level(const int16_t* samples, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(std::max<size_t>(count, 1)));
    return std::min(1.0, rms / 12000.0);
}

}  // namespace corvale::voice
