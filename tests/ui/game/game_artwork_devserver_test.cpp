// A then B quickly against the development backend: A's reply is held back, B's arrives first;
// A's late picture must never replace B's.

#include <gtest/gtest.h>
#include <QTest>

#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"
#include "core/services/auth_session.h"
#include "devserver_fixture.h"
#include "ui/game/game_artwork.h"

namespace corvale {
namespace {

// A 2 x 2 red picture as text, so a scripted reply can carry it.
constexpr const char* RED_XPM =
    "/* XPM */\nstatic char *red[] = {\"2 2 1 1\", \"a c #FF0000\", \"aa\", \"aa\"};\n";

TEST(GameArtworkAgainstDevServer, LateAnswerForANeverShowsForB) {
    corvale::testing::DevServer server;
    ASSERT_TRUE(server.start()) << server.last_error();
    const std::string token = server.create_account("ab@example.com", "password123");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(server.queue({{"method", "GET"},
                              {"path", "/game-art/thumbnail"},
                              {"stall_ms", 1500},
                              {"content_type", "image/x-xpixmap"},
                              {"body", RED_XPM}}));
    corvale::testing::TempDir dir;
    ApiContext api{server.base_url(), nullptr};
    ThumbnailEnv env;
    env.cache_dir = dir / "game-art";
    env.token = [token] { return std::optional<std::string>(token); };
    env.fetch = backend_artwork_fetch(api);
    env.now = [] { return 1'700'000'000.0; };

    GameArtwork artwork([env](const std::string& name) { return get_game_thumbnail(name, env); });
    artwork._request_game_thumbnail("Game A");
    // A's request must be the one that takes the stalled script.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.request_log("/game-art/thumbnail").size() == 1; }, 15000));
    artwork._request_game_thumbnail("Game B");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !artwork.current_image().isNull(); }, 15000));
    EXPECT_EQ(artwork.current_image().size(), QSize(460, 215));
    const auto a_file = dir / "game-art" / (thumbnail_cache_key("Game A") + ".json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(a_file); }, 15000));
    // A's worker has decoded its picture and the main loop has had it (and dropped it).
    ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 15000));
    EXPECT_EQ(artwork._current_game_thumbnail_name(), "Game B");
    EXPECT_EQ(artwork.current_image().size(), QSize(460, 215));
}

}  // namespace
}  // namespace corvale
