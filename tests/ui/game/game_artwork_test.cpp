#include "ui/game/game_artwork.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTest>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "../../support/temp_dir.h"
#include "core/app/dispatch.h"

namespace corvale {
namespace {

using testing::TempDir;

std::filesystem::path write_png(const TempDir& dir, const std::string& name, QColor colour) {
    QImage image(46, 21, QImage::Format_RGB32);
    image.fill(colour);
    const auto path = dir / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

// Holds A's lookup back until released. Shared with the workers, which may outlive the test.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool release_a = false;
    bool a_returned = false;
};

TEST(GameArtwork, LateResultForAnEarlierGameIsDropped) {
    TempDir dir;
    const auto red = write_png(dir, "a.img", Qt::red);
    const auto blue = write_png(dir, "b.img", Qt::blue);
    auto gate = std::make_shared<Gate>();

    {
        GameArtwork artwork(
            [gate, red, blue](const std::string& name) -> std::optional<GameThumbnail> {
                if (name == "A") {
                    std::unique_lock lock(gate->m);
                    gate->cv.wait(lock, [&] { return gate->release_a; });
                    gate->a_returned = true;
                    return GameThumbnail{red, "https://rawg.io/a"};
                }
                return GameThumbnail{blue, "https://rawg.io/b"};
            });
        int changes = 0;
        artwork.set_on_artwork_changed([&] { ++changes; });

        artwork._request_game_thumbnail("A");
        artwork._request_game_thumbnail("B");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !artwork.current_image().isNull(); }, 15000));
        EXPECT_EQ(artwork.current_image().pixelColor(0, 0), QColor(Qt::blue));
        {
            std::lock_guard lock(gate->m);
            gate->release_a = true;
        }
        gate->cv.notify_all();
        // A's worker has decoded its picture and the main loop has had it (and dropped it).
        ASSERT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 15000));
        {
            std::lock_guard lock(gate->m);
            EXPECT_TRUE(gate->a_returned);
        }
        EXPECT_EQ(artwork._current_game_thumbnail_name(), "B");
        EXPECT_EQ(artwork.current_image().pixelColor(0, 0), QColor(Qt::blue));
        EXPECT_EQ(artwork.current_attribution_url(), "https://rawg.io/b");
        EXPECT_EQ(artwork.current_image().format(), QImage::Format_RGB888);
        EXPECT_EQ(changes, 1);

        // A new request drops the shown image at once.
        artwork._request_game_thumbnail("C");
        EXPECT_TRUE(artwork.current_image().isNull());
    }  // the artwork goes while C's worker may still run: it holds only copies
    // C's result arrives and finds no artwork to land in.
    EXPECT_TRUE(QTest::qWaitFor([] { return workers_settled(); }, 15000));
}

TEST(OpenArtworkImage, RejectsGarbageAndOversizedImages) {
    TempDir dir;
    std::string error;
    std::ofstream(dir / "garbage.img", std::ios::binary) << "<html>not an image</html>";
    EXPECT_TRUE(open_artwork_image((dir / "garbage.img").string(), &error).isNull());
    EXPECT_FALSE(error.empty());

    // A well-formed PNG header (its CRC is right) claiming 100000 x 100000 pixels must not be
    // decoded.
    const unsigned char header[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                                    13,   'I',  'H', 'D', 'R',  0,    1,    0x86, 0xA0, 0,    1,
                                    0x86, 0xA0, 8,   2,   0,    0,    0,    0x27, 0x30, 0x9C, 0x9F};
    std::ofstream(dir / "bomb.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(header), sizeof(header));
    error.clear();
    EXPECT_TRUE(open_artwork_image((dir / "bomb.img").string(), &error).isNull());
    EXPECT_FALSE(error.empty());

    EXPECT_TRUE(open_artwork_image((dir / "missing.img").string(), &error).isNull());
}

}  // namespace
}  // namespace corvale
