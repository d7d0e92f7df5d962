// The held sign-in state and the token file, with stand-in protectors: one like DPAPI (the blob
// is the whole secret), one like a keyring (the blob is a reference to a stored item), and one
// that is unavailable. The real keyring is exercised in token_keyring_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../../support/file_io.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/services/auth_session.h"
#include "core/services/base64.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Distinctive enough that finding it in captured output or in the file's bytes can only mean the
// token leaked in clear text. The checks that search for it rely on this.
constexpr const char* SECRET = "tok-3f9a1c-secret";

// A reversible stand-in for the OS's protection: "P1" and the reversed bytes. A blob without
// the mark (tampered, or made elsewhere) is rejected.
TokenProtector fake_protector(bool* fail_protect = nullptr, bool* corrupt_round_trip = nullptr) {
    // The lambdas copy the two flag pointers, not the flags, so a flag is read at the moment
    // protect runs. The caller's bools must therefore outlive the session that holds this
    // protector. No format is set here; the default one ends up in the file as "windows-dpapi-v1".
    TokenProtector p;
    p.available = [] { return true; };
    p.protect = [=](const std::string& plain) -> std::optional<std::string> {
        if (fail_protect != nullptr && *fail_protect)
            return std::nullopt;
        // For example, "abc" becomes "P1cba", so the clear text is not a substring of the blob.
        std::string blob = "P1" + std::string(plain.rbegin(), plain.rend());
        // The extra byte goes at the end, so the mark still matches and unprotect succeeds with
        // the wrong text: "P1cbax" gives "xabc". Nothing but comparing the read-back with the
        // original can notice this.
        if (corrupt_round_trip != nullptr && *corrupt_round_trip)
            blob += "x";
        return blob;
    };
    p.unprotect = [](const std::string& blob) -> std::optional<std::string> {
        // Searching backwards from position 0 can match at the very start and nowhere else, which
        // makes this a prefix test.
        if (blob.rfind("P1", 0) != 0)
            return std::nullopt;
        // Reading in reverse and stopping two short of the end drops the mark, so "P1cba" gives
        // "abc" again. The prefix test above guarantees that those two characters exist.
        return std::string(blob.rbegin(), blob.rend() - 2);
    };
    return p;
}

// No protection at all, saying why.
TokenProtector unavailable_protector() {
    // protect and unprotect are not set here, so a session has to ask available before using them.
    // The text from problem is what appears in parentheses in the warning.
    TokenProtector p;
    p.available = [] { return false; };
    p.problem = [] { return std::string("no keyring here"); };
    return p;
}

// A keyring stand-in: protect stores the token under a new reference ("ref-N") and returns the
// reference; forget drops it. `items` is the keyring.
struct FakeKeyring {
    // Maps a reference to the stored token. Tests inspect it directly to find items left behind
    // after a replacement, a sign-out or a failed store.
    std::map<std::string, std::string> items;
    // Goes up with each protect and is not lowered by forget, so a replaced item gets a new
    // reference and cannot be mistaken for the old one.
    int next = 0;
    bool fail_write_back = false;  // the stored item reads back wrong

    TokenProtector protector() {
        // The lambdas hold `this`, so the keyring must outlive the sessions using it and must not
        // be moved. Protectors made from the same object share its items, which is how one test
        // can play several launches against one keyring.
        TokenProtector p;
        p.available = [] { return true; };
        p.protect = [this](const std::string& plain) -> std::optional<std::string> {
            const std::string ref = "ref-" + std::to_string(next++);
            // protect reports success even when the stored text is wrong, so the fault shows up
            // only when the item is read back.
            items[ref] = fail_write_back ? plain + "x" : plain;
            return ref;
        };
        p.unprotect = [this](const std::string& ref) -> std::optional<std::string> {
            const auto it = items.find(ref);
            // The found value is wrapped explicitly because both branches of the conditional need
            // a common type. An unknown reference gives nullopt, like a deleted keyring item.
            return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // Erasing a key that is not there does nothing, so forgetting a reference twice is
        // harmless.
        p.forget = [this](const std::string& ref) { items.erase(ref); };
        // Must differ from the format fake_protector ends up with; the test that swaps protections
        // between two sessions depends on the mismatch.
        p.format = "keyring-test-v1";
        return p;
    }
};

// Runs `fn` and returns what it printed on standard output.
template <typename Fn>
std::string printed(Fn&& fn) {
    ::testing::internal::CaptureStdout();
    // GoogleTest allows one stdout capture at a time, so `fn` must not call printed itself.
    // Results other than the output have to leave through variables captured by reference.
    fn();
    return ::testing::internal::GetCapturedStdout();
}

TEST(TokenFile, WithoutProtectionTheTokenIsKeptInMemoryOnly) {
    TempDir dir;
    AuthSession session(dir / "auth_token.json", unavailable_protector());
    const std::string out = printed([&] { session.store_token(SECRET); });
    // Compares the whole output, so a second warning or a stray line would fail as well.
    EXPECT_EQ(out,
              "[WARNING] Protected storage for the sign-in is unavailable (no keyring here); the "
              "sign-in is kept for this run only and is not saved.\n");
    EXPECT_EQ(session.get_token(), SECRET);
    EXPECT_FALSE(fs::exists(dir / "auth_token.json"));

    // The next launch has nothing to read.
    AuthSession next_launch(dir / "auth_token.json", unavailable_protector());
    // The new session object has the same path but none of the first one's memory, so the file is
    // its one possible source.
    EXPECT_FALSE(next_launch.get_token().has_value());
}

TEST(TokenFile, EarlierVersionFileIsReadAndItsClearCopyRemovedWithoutProtection) {
    // Covers two clear-text layouts: one that names its format and one with no format key at all.
    for (const char* format : {R"("format": "user-profile-v1", )", ""}) {
        TempDir dir;
        const fs::path file = dir / "auth_token.json";
        // The format fragment brings its own trailing comma, so the text stays valid JSON when the
        // fragment is empty.
        write_file(file, std::string("{") + format + "\"access_token\": \"" + SECRET + "\"}");
        AuthSession session(file, unavailable_protector());
        std::optional<std::string> token;
        const std::string out = printed([&] { token = session.get_token(); });
        // The token must come back although its file is deleted during the read; from then on the
        // session's memory is the one place that holds it.
        EXPECT_EQ(token, SECRET);
        EXPECT_TRUE(session.is_logged_in());
        EXPECT_THAT(out, Not(HasSubstr(SECRET)));
        // Nothing protected could be written, and the clear copy does not stay on disk.
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(TokenFile, EarlierVersionFileIsRewrittenInProtectedForm) {
    TempDir dir;
    const fs::path file = dir / "auth_token.json";
    write_file(file,
               std::string(R"({"format": "user-profile-v1", "access_token": ")") + SECRET + "\"}");
    AuthSession session(file, fake_protector());
    // This call does the rewrite as a side effect of the first read, so the file must not be
    // inspected before it.
    EXPECT_EQ(session.get_token(), SECRET);

    const std::optional<json> stored = read_json_file(file);
    ASSERT_TRUE(stored.has_value());
    // Exactly two keys means the old access_token entry was dropped and not kept beside the
    // protected one.
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)["format"], "windows-dpapi-v1");
    const std::string text = (*stored)["protected_access_token"].get<std::string>();
    const std::string secret(SECRET);
    EXPECT_EQ(base64_decode_strict(text), "P1" + std::string(secret.rbegin(), secret.rend()));
    EXPECT_THAT(read_file(file), Not(HasSubstr(SECRET)));
    // Pins the layout on disk: two-space indentation, with the format line followed by another
    // entry.
    EXPECT_THAT(read_file(file), HasSubstr("\n  \"format\": \"windows-dpapi-v1\",\n"));

    // A fresh session now has to take the protected path, which proves that the rewritten file can
    // be read back.
    AuthSession next_launch(file, fake_protector());
    EXPECT_EQ(next_launch.get_token(), SECRET);
}

// The content is a std::string because several cases are assembled at run time from encoded
// pieces.
struct BadFileCase {
    const char* name;
    std::string content;
    const char* warning;  // nullptr: nothing printed
};

TEST(TokenFile, UnreadableFilesGiveNoTokenAndAreLeftAlone) {
    // A well-formed protected text that would unprotect to "cba". The cases below break it with a
    // line break or put it under an unknown format, so the damage is the one reason for rejection.
    const std::string good_text = base64_encode("P1" + std::string("abc"));
    // A warning is expected once the format is the session's own and a later step fails: Base64,
    // then the mark, then UTF-8. Files that are not recognised at all stay silent. In the
    // line-break case, "\\n" is a JSON escape, so the parsed string holds a real newline and the
    // strict decoder has to refuse it.
    const BadFileCase cases[] = {
        {"not json", "{not json", nullptr},
        {"not an object", "[\"windows-dpapi-v1\"]", nullptr},
        {"empty object", "{}", nullptr},
        {"broken base64", R"({"format": "windows-dpapi-v1", "protected_access_token": "UDFj!mE="})",
         "[WARNING] Could not decrypt the saved sign-in token: the protected token is not valid "
         "Base64"},
        {"base64 with a line break",
         R"({"format": "windows-dpapi-v1", "protected_access_token": ")" + good_text.substr(0, 4) +
             "\\n" + good_text.substr(4) + "\"}",
         "Could not decrypt the saved sign-in token"},
        {"tampered blob",
         R"({"format": "windows-dpapi-v1", "protected_access_token": ")" + base64_encode("X1cba") +
             "\"}",
         "[WARNING] Could not decrypt the saved sign-in token: the protected data was rejected"},
        {"not utf-8",
         R"({"format": "windows-dpapi-v1", "protected_access_token": ")" +
             base64_encode(std::string("P1\xff\xfe")) + "\"}",
         "Could not decrypt the saved sign-in token: the token is not UTF-8 text"},
        {"unknown format ignores the protected key",
         R"({"format": "other", "protected_access_token": ")" + good_text + "\"}", nullptr},
    };
    for (const BadFileCase& c : cases) {
        TempDir dir;
        const fs::path file = dir / "auth_token.json";
        write_file(file, c.content);
        AuthSession session(file, fake_protector());
        std::optional<std::string> token;
        const std::string out = printed([&] { token = session.get_token(); });
        EXPECT_FALSE(token.has_value()) << c.name;
        if (c.warning != nullptr) {
            // A substring is enough here, as some cases list just the part of the message that
            // matters.
            EXPECT_THAT(out, HasSubstr(c.warning)) << c.name;
        } else {
            EXPECT_EQ(out, "") << c.name;
        }
        EXPECT_EQ(read_file(file), c.content) << c.name;  // nothing written
    }
}

TEST(TokenFile, GoodProtectedFileIsReadOnceAndKept) {
    TempDir dir;
    const fs::path file = dir / "auth_token.json";
    AuthSession writer(file, fake_protector());
    writer.store_token(SECRET);
    // Stops the test here if nothing was saved, since the reads below would then prove nothing.
    ASSERT_TRUE(fs::exists(file));

    // A second session is needed because the writer already holds the token in memory and would
    // not show that the file can be read.
    AuthSession session(file, fake_protector());
    EXPECT_EQ(session.get_token(), SECRET);
    // Held after the first read: a later change of the file does not matter in this run.
    fs::remove(file);
    EXPECT_EQ(session.get_token(), SECRET);
}

TEST(TokenFile, FailedOrInexactProtectionWritesNothing) {
    // Mode 0 makes protect return nothing. Mode 1 makes it return a blob that unprotects to the
    // token with an "x" in front.
    for (int mode = 0; mode < 2; ++mode) {
        TempDir dir;
        const fs::path file = dir / "auth_token.json";
        bool fail = mode == 0;
        bool corrupt = mode == 1;
        AuthSession session(file, fake_protector(&fail, &corrupt));
        const std::string out = printed([&] { session.store_token(SECRET); });
        // The reason after the colon depends on the mode, so the shared beginning is checked.
        EXPECT_THAT(out, HasSubstr("[WARNING] Could not encrypt the saved sign-in token: "));
        EXPECT_THAT(out, HasSubstr("this run only"));
        EXPECT_THAT(out, Not(HasSubstr(SECRET)));
        EXPECT_EQ(session.get_token(), SECRET);
        // In mode 1 protect itself succeeded, so an absent file shows that the blob is tried out
        // before anything is written.
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(TokenFile, WriteFailureWarnsAndKeepsTheTokenForThisRun) {
    TempDir dir;
    // The token file's folder is a file, so the write cannot succeed.
    write_file(dir / "blocked", "");
    AuthSession session(dir / "blocked" / "auth_token.json", fake_protector());
    const std::string out = printed([&] { session.store_token(SECRET); });
    // Protection works in this test and the later step, the write, fails, hence a different
    // message from the encryption failure.
    EXPECT_THAT(out, HasSubstr("[WARNING] Could not save encrypted auth token: "));
    EXPECT_THAT(out, Not(HasSubstr(SECRET)));
    EXPECT_EQ(session.get_token(), SECRET);
}

TEST(TokenFile, ClearForgetsTokenAndDocumentAndDeletesTheFile) {
    TempDir dir;
    const fs::path file = dir / "auth_token.json";
    AuthSession session(file, fake_protector());
    session.store_token(SECRET);
    // The second argument is the token the document was fetched with; it has to match the held
    // token for the document to be kept.
    session.set_cached_entitlements(json{{"email", "a@b.c"}}, SECRET);
    // Without this check the later expectation of an empty cache would also pass if nothing had
    // ever been cached.
    ASSERT_TRUE(session.get_cached_entitlements().has_value());
    session.clear_saved_token();
    EXPECT_FALSE(session.get_token().has_value());
    EXPECT_FALSE(session.get_cached_entitlements().has_value());
    EXPECT_FALSE(fs::exists(file));
    // Clearing again with no file is harmless.
    session.clear_saved_token();
}

TEST(TokenFile, NewTokenDropsTheCachedDocumentAndStaleResultsAreNotApplied) {
    TempDir dir;
    AuthSession session(dir / "auth_token.json", fake_protector());
    session.store_token("first");
    session.set_cached_entitlements(json{{"email", "first@x"}}, "first");
    session.store_token("second");
    // Storing a different token is enough to drop the document; no separate clear is needed.
    EXPECT_FALSE(session.get_cached_entitlements().has_value());
    // A fetch made with the old token finishing late neither caches nor signs out.
    session.set_cached_entitlements(json{{"email", "first@x"}}, "first");
    EXPECT_FALSE(session.get_cached_entitlements().has_value());
    // The comparison with the held token protects the newer sign-in: "first" no longer matches, so
    // nothing is cleared. The same call with "second" below does sign out.
    session.clear_if_token("first");
    EXPECT_EQ(session.get_token(), "second");
    session.clear_if_token("second");
    EXPECT_FALSE(session.get_token().has_value());
}

TEST(TokenFile, KeyringItemsFollowTheFile) {
    TempDir dir;
    const fs::path file = dir / "auth_token.json";
    FakeKeyring keyring;
    AuthSession session(file, keyring.protector());
    session.store_token("first");
    ASSERT_EQ(keyring.items.size(), 1u);
    const std::optional<json> doc = read_json_file(file);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["format"], "keyring-test-v1");
    // The file holds the reference and not the token, so it is useless without the keyring item it
    // points to.
    EXPECT_EQ(base64_decode_strict((*doc)["protected_access_token"].get<std::string>()), "ref-0");

    // Another launch reads it through the keyring; a new sign-in replaces the item.
    AuthSession next_launch(file, keyring.protector());
    EXPECT_EQ(next_launch.get_token(), "first");
    next_launch.store_token("second");
    // The new token went in as "ref-1" and "ref-0" was forgotten. Two entries here would mean that
    // replaced sign-ins pile up in the keyring.
    EXPECT_EQ(keyring.items, (std::map<std::string, std::string>{{"ref-1", "second"}}));

    // Signing out, from a session that never read the file, drops the item too.
    AuthSession signing_out(file, keyring.protector());
    // This session has not called get_token, so the reference has to come from the file, and it
    // must be read before the file is deleted or the item would be orphaned.
    signing_out.clear_saved_token();
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_FALSE(fs::exists(file));

    // So does a 401 for the held token.
    session.store_token("third");
    session.clear_if_token("third");
    EXPECT_TRUE(keyring.items.empty());
}

TEST(TokenFile, FailedStoresLeaveNoKeyringItemBehind) {
    TempDir dir;
    FakeKeyring keyring;
    keyring.fail_write_back = true;
    // protect creates an item before the read-back shows it is wrong, so the failed store has to
    // forget that item again.
    AuthSession inexact(dir / "auth_token.json", keyring.protector());
    const std::string out = printed([&] { inexact.store_token(SECRET); });
    EXPECT_THAT(out, HasSubstr("the protected token did not read back"));
    EXPECT_TRUE(keyring.items.empty());

    // Takes effect in protectors already handed out too, since they read the flag through the
    // keyring object.
    keyring.fail_write_back = false;
    write_file(dir / "blocked", "");
    AuthSession unwritable(dir / "blocked" / "auth_token.json", keyring.protector());
    // Here the item is stored and reads back correctly, but no file can point to it, so it must
    // still be removed. The output is captured merely to keep it out of the test log.
    printed([&] { unwritable.store_token(SECRET); });
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_EQ(unwritable.get_token(), SECRET);
}

TEST(TokenFile, AnotherProtectionsFileIsNotRead) {
    TempDir dir;
    const fs::path file = dir / "auth_token.json";
    AuthSession windows_like(file, fake_protector());
    windows_like.store_token(SECRET);
    FakeKeyring keyring;
    AuthSession session(file, keyring.protector());
    // The session expects "keyring-test-v1" and finds the other format, so it treats the file as
    // holding no token. The expectation sits inside the lambda so that anything printed by the
    // read is captured.
    const std::string out = printed([&] { EXPECT_FALSE(session.get_token().has_value()); });
    EXPECT_EQ(out, "");
}

TEST(Utf8, Validation) {
    EXPECT_TRUE(is_valid_utf8("plain"));
    EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xf0\x9f\x91\x8d"));
    // In order: a lead byte with nothing after it, an overlong form of "/", a surrogate half
    // (U+D800), a value above U+10FFFF, and a continuation byte without a lead.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace corvale
