#include "core/voice/voice_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvale::voice {
namespace {

TEST(WakeAliases, PhraseThenRecogniserSpellingWithoutDuplicates) {
    EXPECT_EQ(wake_aliases("hey ondrel"), (std::vector<std::string>{"hey ondrel", "hey andrel"}));
    EXPECT_EQ(wake_aliases("hey andrel"), (std::vector<std::string>{"hey andrel"}));
    EXPECT_EQ(wake_aliases("ok corvale"), (std::vector<std::string>{"ok corvale", "hey andrel"}));
}

TEST(WakeMatching, ExactRuleIgnoresPunctuationAndCaseButNeedsTheStart) {
    const auto aliases = wake_aliases("hey ondrel");
    struct Case {
        const char* text;
        bool wake;
    };
    for (const Case& c : std::vector<Case>{
             {"Hey, Ondrel!", true},
             {"hey ondrel what is the best build", true},
             {"HEY ANDREL", true},
             {"  hey...ondrel", true},
             {"so hey ondrel", false},
             {"hey", false},
             {"hey ondrell", false},
             {"", false},
         }) {
        EXPECT_EQ(has_wake_phrase(c.text, aliases), c.wake) << c.text;
    }
}

TEST(QuestionAfterWake, WordsAfterTheFirstRunAnywhere) {
    struct Case {
        const char* text;
        const char* phrase;
        std::optional<std::string> question;
    };
    for (const Case& c : std::vector<Case>{
             {"hey ondrel what is the best build", "hey ondrel", "what is the best build"},
             {"Hey, Ondrel! What's   next?", "hey ondrel", "what's next"},
             {"so hey ondrel where now", "hey ondrel", "where now"},
             {"hey ondrel", "hey ondrel", ""},
             {"hey ondrel hey ondrel again", "hey ondrel", "hey ondrel again"},
             {"hey there", "hey ondrel", std::nullopt},
             {"anything", "", std::nullopt},
             {"anything", "?!", std::nullopt},
             {"", "hey ondrel", std::nullopt},
         }) {
        EXPECT_EQ(question_after_wake(c.text, c.phrase), c.question) << c.text;
    }
}

TEST(QuestionAfterAnyAlias, AliasesInOrderThenFuzzySecondWord) {
    const std::string phrase = "hey ondrel";
    const auto aliases = wake_aliases(phrase);
    struct Case {
        const char* text;
        std::optional<std::string> question;
    };
    for (const Case& c : std::vector<Case>{
             {"hey andrel where is the boss", "where is the boss"},
             {"hey orel where is the boss", "where is the boss"},     // ratio exactly 0.8
             {"hey ondrell where is the boss", "where is the boss"},  // 12/13
             {"hey andrew where is the boss", std::nullopt},          // 8/12
             {"hi ondrell where", std::nullopt},                      // first word differs
             {"hey", std::nullopt},
         }) {
        EXPECT_EQ(question_after_any_alias(c.text, aliases, phrase), c.question) << c.text;
    }
    // A one-word wake phrase never takes the fuzzy rule.
    EXPECT_EQ(question_after_any_alias("ondrell go", {"ondrel"}, "ondrel"), std::nullopt);
}

TEST(SimilarityRatio, MatchingBlocksLongestFirst) {
    EXPECT_NEAR(similarity_ratio("ondrel", "ondrell"), 12.0 / 13.0, 1e-9);
    EXPECT_DOUBLE_EQ(similarity_ratio("ondrel", "orel"), 0.8);
    EXPECT_NEAR(similarity_ratio("ondrel", "andrew"), 8.0 / 12.0, 1e-9);
    EXPECT_DOUBLE_EQ(similarity_ratio("abc", "xyz"), 0.0);
    EXPECT_DOUBLE_EQ(similarity_ratio("same", "same"), 1.0);
}

TEST(NormalizeTranscript, PlaneAfterTheFixedPhrasesOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{
             {"what am I plane right now", "what am I playing right now"},
             {"  What   are YOU Plane\tnow ", "What are YOU playing now"},
             {"what are we plane", "what are we playing"},
             {"is he plane and is she plane", "is he playing and is she playing"},
             {"are they plane", "are they playing"},
             {"what airplane is this", "what airplane is this"},
             {"I saw the plane", "I saw the plane"},
             {"am i planes", "am i planes"},
             {"spam i plane", "spam i plane"},
             {"am i, plane", "am i, plane"},
             {"", ""},
         }) {
        EXPECT_EQ(normalize_transcript(c.in), c.out) << c.in;
    }
}

TEST(VoiceErrorText, MapsByWhatTheFailureSays) {
    struct Case {
        VoiceFailure kind;
        const char* error;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {VoiceFailure::MissingComponent, "anything", ERROR_MISSING},
             {VoiceFailure::Other, "Failed to fetch MODEL-LIST", ERROR_INTERNET},
             {VoiceFailure::Other, "https://alphacephei.com/vosk/models unreachable",
              ERROR_INTERNET},
             {VoiceFailure::Other, "<urlopen error timed out>", ERROR_INTERNET},
             {VoiceFailure::Other, "Connection refused", ERROR_INTERNET},
             {VoiceFailure::Other, "RawInputStream: PaErrorCode -9996", ERROR_MICROPHONE},
             {VoiceFailure::Other, "paerrorcode -9985", ERROR_MICROPHONE},
             {VoiceFailure::Other, "disk full", std::string(ERROR_START_PREFIX) + "disk full"},
         }) {
        EXPECT_EQ(voice_error_text(c.kind, c.error), c.text) << c.error;
    }
}

TEST(BlockLevel, RootMeanSquareOverTwelveThousandCapped) {
    const std::vector<int16_t> half(100, 6000), loud(10, 32767), none;
    EXPECT_DOUBLE_EQ(block_level(half.data(), half.size()), 0.5);
    EXPECT_DOUBLE_EQ(block_level(loud.data(), loud.size()), 1.0);
    EXPECT_DOUBLE_EQ(block_level(none.data(), 0), 0.0);
}

TEST(ListeningTexts, WakeFormQuotesThePhrase) {
    EXPECT_EQ(listening_for_wake_text("hey ondrel"), "Listening for ‘hey ondrel’…");
}

}  // namespace
}  // namespace corvale::voice
