/*
 * Drives the thumbnail lookup with a scripted backend, a clock the test can move and a real
 * temporary folder. A test queues replies in a FakeBackend, passes env() to get_game_thumbnail,
 * then inspects the returned record, the files on disk and the recorded calls. The environment's
 * callbacks read the fake's fields when they are called, so a test ages the cache by raising now
 * and signs out by resetting token between two lookups. Files stored by one lookup stay in the
 * fake's folder and are seen by the next one.
 */
#include "core/game/game_thumbnail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "../../support/file_io.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/services/digest.h"

namespace corvale {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;
using testing::read_file;

// In seconds, the unit of FakeBackend::now, so multiples can be added to the clock directly.
constexpr double DAY = 86400;

// A backend that answers from a queue and records what it was asked.
struct FakeBackend {
    // Used up from the front, one per fetch. An empty queue is a valid state: it plays the part of
    // a failed connection.
    std::vector<ArtworkReply> replies;
    std::vector<std::pair<std::string, std::string>> calls;  // (game_name, token)
    double now = 1'700'000'000;
    std::optional<std::string> token = "tok";
    TempDir dir;

    // The callbacks capture this, so the fake has to outlive the environment and stay at the same
    // address. Building a new environment for each lookup loses nothing, because the state lives
    // in the fake.
    ThumbnailEnv env() {
        ThumbnailEnv e;
        e.cache_dir = dir / "game-art";
        e.token = [this] { return token; };
        e.now = [this] { return now; };
        e.fetch = [this](const std::string& name, const std::string& t) {
            calls.emplace_back(name, t);
            // Status 0 together with an error text means no reply came at all; a reply with an
            // error status has no error text.
            if (replies.empty())
                return ArtworkReply{0, "", std::nullopt, "connection refused"};
            ArtworkReply r = replies.front();
            replies.erase(replies.begin());
            return r;
        };
        return e;
    }
    static ArtworkReply ok(std::string body, std::optional<std::string> url = std::nullopt) {
        return ArtworkReply{200, std::move(body), std::move(url), std::nullopt};
    }
};

TEST(ThumbnailCacheKey, IsSha256OfV2AndTheNormalisedName) {
    // Pins the exact text that is hashed. Another prefix or another normalisation would give each
    // game a new key, and images already stored under the old one would no longer be found.
    EXPECT_EQ(thumbnail_cache_key("Elden Ring"), sha256_hex("v2:elden ring"));
    // Outer blanks go, the inner run of blanks and a tab becomes one space, and letter case is
    // folded. The space itself still counts, as the last check shows.
    EXPECT_EQ(thumbnail_cache_key("  ELDEN \t  ring "), thumbnail_cache_key("elden ring"));
    EXPECT_EQ(thumbnail_cache_key("Elden Ring").size(), 64u);
    EXPECT_NE(thumbnail_cache_key("Elden Ring"), thumbnail_cache_key("EldenRing"));
}

TEST(GameThumbnail, FetchStoresImageMetadataAndAttribution) {
    FakeBackend b;
    b.replies = {FakeBackend::ok("PNGDATA", "https://rawg.io/games/elden-ring")};
    const auto got = get_game_thumbnail("  Elden Ring ", b.env());
    ASSERT_TRUE(got);
    // Has to stop the test on failure, since calls[0] is read next.
    ASSERT_EQ(b.calls.size(), 1u);
    // The query carries the trimmed, not the normalised, name.
    EXPECT_EQ(b.calls[0], (std::pair<std::string, std::string>{"Elden Ring", "tok"}));
    const std::string key = thumbnail_cache_key("Elden Ring");
    EXPECT_EQ(got->image_path, b.dir / "game-art" / (key + ".img"));
    EXPECT_EQ(got->attribution_url, "https://rawg.io/games/elden-ring");
    EXPECT_EQ(read_file(got->image_path), "PNGDATA");
    const auto meta = read_json_file(b.dir / "game-art" / (key + ".json"));
    ASSERT_TRUE(meta);
    EXPECT_DOUBLE_EQ((*meta)["fetched_at"].get<double>(), b.now);
    EXPECT_EQ((*meta)["attribution_url"], "https://rawg.io/games/elden-ring");
    // No image may be left behind under the temporary name once the lookup has returned.
    EXPECT_FALSE(fs::exists(b.dir / "game-art" / (key + ".img.tmp")));
}

TEST(GameThumbnail, CacheIsReusedUnder30DaysAndRefetchedAfter) {
    FakeBackend b;
    b.replies = {FakeBackend::ok("OLD")};
    ASSERT_TRUE(get_game_thumbnail("Hades", b.env()));
    // Missing header: the default attribution is stored and returned.
    b.now += 29 * DAY;
    b.token.reset();  // offline and signed out: the cache alone answers
    const auto cached = get_game_thumbnail("hades", b.env());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->attribution_url, DEFAULT_ARTWORK_ATTRIBUTION_URL);
    EXPECT_EQ(b.calls.size(), 1u);

    b.token = "tok";
    // 29 + 2 = 31 days since the only fetch. If the cache hit above had renewed the stored time,
    // the entry would be 2 days old here and no second call would follow.
    b.now += 2 * DAY;
    b.replies = {FakeBackend::ok("NEW", "https://rawg.io/games/hades")};
    const auto fresh = get_game_thumbnail("HADES", b.env());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(b.calls.size(), 2u);
    EXPECT_EQ(read_file(fresh->image_path), "NEW");
}

TEST(GameThumbnail, NetworkErrorFallsBackToTheExpiredImageButAnErrorStatusDoesNot) {
    FakeBackend b;
    b.replies = {FakeBackend::ok("OLD", "https://rawg.io/games/x")};
    ASSERT_TRUE(get_game_thumbnail("X", b.env()));
    b.now += 31 * DAY;

    ::testing::internal::CaptureStdout();
    const auto offline = get_game_thumbnail("X", b.env());  // queue empty: connection refused
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(offline);
    EXPECT_EQ(read_file(offline->image_path), "OLD");
    // The stored address ends in /x, but the expired image comes back with the default
    // attribution.
    EXPECT_EQ(offline->attribution_url, DEFAULT_ARTWORK_ATTRIBUTION_URL);
    EXPECT_EQ(out, "[WARNING] Could not fetch game thumbnail for 'X': connection refused\n");

    // Here the server did answer, so the old image is not offered although it is still on disk.
    b.replies = {ArtworkReply{500, "boom", std::nullopt, std::nullopt}};
    EXPECT_FALSE(get_game_thumbnail("X", b.env()));
}

TEST(GameThumbnail, NothingForNoNameGeneralOrNoToken) {
    FakeBackend b;
    EXPECT_FALSE(get_game_thumbnail("", b.env()));
    EXPECT_FALSE(get_game_thumbnail("   ", b.env()));
    // The reserved name is compared after trimming and case folding.
    EXPECT_FALSE(get_game_thumbnail(" GENERAL ", b.env()));
    b.token.reset();
    EXPECT_FALSE(get_game_thumbnail("Hades", b.env()));
    // The empty queue would also have led to no thumbnail, so only this check shows that the
    // backend was not asked.
    EXPECT_TRUE(b.calls.empty());
    // With nothing cached a network failure gives nothing.
    b.token = "tok";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(get_game_thumbnail("Hades", b.env()));
    ::testing::internal::GetCapturedStdout();
}

TEST(GameThumbnail, GarbageMetadataCountsAsNoCache) {
    FakeBackend b;
    b.replies = {FakeBackend::ok("OLD")};
    ASSERT_TRUE(get_game_thumbnail("Hades", b.env()));
    const fs::path meta = b.dir / "game-art" / (thumbnail_cache_key("Hades") + ".json");
    // The later entries parse as JSON but have the wrong shape: a text or null as the time, an
    // array in place of the object. Each has to lead to a new fetch and not to an exception.
    for (const std::string garbage :
         {"\x00\x01garbage", "{\"fetched_at\": \"yesterday\"}", "[]", "{\"fetched_at\": null}"}) {
        // The temporary stream closes at the end of the statement, so the lookup below reads the
        // complete file.
        std::ofstream(meta, std::ios::binary | std::ios::trunc) << garbage;
        b.replies = {FakeBackend::ok("NEW")};
        const auto got = get_game_thumbnail("Hades", b.env());
        ASSERT_TRUE(got);
        EXPECT_EQ(read_file(got->image_path), "NEW");
    }
    // One first fetch plus one for each of the four entries. The clock never moves, so metadata
    // that was accepted would have saved a call.
    EXPECT_EQ(b.calls.size(), 5u);
}

TEST(GameThumbnail, UnwritableCacheFolderWarnsAndGivesNothing) {
    FakeBackend b;
    // A plain file under the folder's name makes creating the folder fail even for a user whom
    // permission bits would not stop.
    std::ofstream(b.dir / "game-art") << "a file where the folder should be";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(get_game_thumbnail("Hades", b.env()));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::StartsWith("[WARNING] Could not create game artwork cache: "));
    // The folder is prepared before the backend is asked, so no request is spent on an image that
    // could not be stored.
    EXPECT_TRUE(b.calls.empty());
}

}  // namespace
}  // namespace corvale
