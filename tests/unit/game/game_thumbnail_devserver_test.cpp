// The artwork cache against the development backend: what reaches the server is read from its
// request log.

#include <gtest/gtest.h>

#include <fstream>

#include "../../support/temp_dir.h"
#include "core/game/game_thumbnail.h"
#include "core/services/auth_session.h"
#include "devserver_fixture.h"

namespace corvale {
namespace {

constexpr double DAY = 86400;

// Runs the artwork cache against a live local server with a signed-in account. The base address is
// copied only after the server has started.
class ArtworkAgainstDevServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.last_error();
        token = server.create_account("art@example.com", "password123");
        ASSERT_FALSE(token.empty());
        api.base_url = server.base_url();
    }

    // The token and the time are read through this at the moment of each call, so a test moves the
    // clock by changing now and never has to wait.
    ThumbnailEnv env() {
        ThumbnailEnv e;
        e.cache_dir = dir / "game-art";
        e.token = [this] { return std::optional<std::string>(token); };
        e.fetch = backend_artwork_fetch(api);
        e.now = [this] { return now; };
        return e;
    }
    std::size_t artwork_requests() { return server.request_log("/game-art/thumbnail").size(); }

    corvale::testing::DevServer server;
    corvale::testing::TempDir dir;
    ApiContext api;
    std::string token;
    double now = 1'700'000'000;
};

// Returns up to n bytes from the start of the file. It is cut to the number really read, so a
// short or missing file gives a shorter string instead of zero padding.
std::string head(const std::filesystem::path& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST_F(ArtworkAgainstDevServer, FetchesOnceThenServesFromCacheUntil30Days) {
    const auto first = get_game_thumbnail("  Hollow Knight ", env());
    ASSERT_TRUE(first);
    // The eight bytes that open every PNG file.
    EXPECT_EQ(head(first->image_path, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(first->attribution_url.empty());
    const auto log = server.request_log("/game-art/thumbnail");
    ASSERT_EQ(log.size(), 1u);
    // The name is trimmed before it is sent, but its letter case is kept.
    EXPECT_EQ(log[0]["query"]["game_name"], "Hollow Knight");
    EXPECT_EQ(log[0]["token_present"], true);

    // 29 days on, and for the same name in other letter case and spacing: no request at all.
    ASSERT_TRUE(server.clear_request_log());
    // Still inside the 30 days; the step of 2 further down makes it 31.
    now += 29 * DAY;
    const auto cached = get_game_thumbnail("HOLLOW   knight", env());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->image_path, first->image_path);
    EXPECT_EQ(cached->attribution_url, first->attribution_url);
    EXPECT_EQ(artwork_requests(), 0u);

    // 31 days: asked again.
    now += 2 * DAY;
    ASSERT_TRUE(get_game_thumbnail("Hollow Knight", env()));
    EXPECT_EQ(artwork_requests(), 1u);
}

TEST_F(ArtworkAgainstDevServer, ServerDownGivesTheExpiredImageAnErrorStatusGivesNothing) {
    const auto first = get_game_thumbnail("Celeste", env());
    ASSERT_TRUE(first);
    // Past the 30 days, so the cached image no longer answers by itself and the call has to try
    // the server.
    now += 31 * DAY;

    server.stop();
    ::testing::internal::CaptureStdout();
    // Standard output is captured around this call alone, and released before the first check that
    // could end the test.
    const auto offline = get_game_thumbnail("Celeste", env());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->image_path, first->image_path);
    // The image is the expired one, but its link is the default and not the one stored with the
    // first fetch.
    EXPECT_EQ(offline->attribution_url, DEFAULT_ARTWORK_ATTRIBUTION_URL);
    EXPECT_EQ(out.rfind("[WARNING] Could not fetch game thumbnail for 'Celeste': ", 0), 0u) << out;

    ASSERT_TRUE(server.restart());
    // The scripted reply is used for the next matching request. The expired image is still in the
    // cache folder, yet a server that answers with an error gives no result, unlike one that
    // cannot be reached.
    ASSERT_TRUE(server.queue({{"method", "GET"},
                              {"path", "/game-art/thumbnail"},
                              {"status", 502},
                              {"body", {{"detail", "RAWG unavailable"}}}}));
    EXPECT_FALSE(get_game_thumbnail("Celeste", env()));
}

}  // namespace
}  // namespace corvale
