// The template image cache against a private development website.
#include "core/diagrams/loadout_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "devserver_fixture.h"
#include "temp_dir.h"

namespace corvale::loadout_client {
namespace {

namespace fs = std::filesystem;

// Opened in binary so the bytes compare exactly with a reply body. A file that cannot be opened
// reads as an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SetUp gives cache_ a path inside the temporary folder but does not create it, so a test can tell
// from its existence whether the client touched the disk.
class LoadoutClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.last_error();
        cache_ = dir_.path() / "loadout-images";
    }
    // Counts the logged requests whose path starts with /loadout-images/; rfind with position 0
    // can match only at the very start. An entry without a path counts as no match.
    size_t image_requests() {
        size_t n = 0;
        for (const auto& e : server_.request_log())
            if (e.value("path", std::string()).rfind("/loadout-images/", 0) == 0)
                ++n;
        return n;
    }
    testing::DevServer server_;
    testing::TempDir dir_;
    fs::path cache_;
};

TEST_F(LoadoutClientTest, ConcurrentCallersDownloadEachTemplateOnce) {
    const std::string ids[] = {"character_warrior", "assault_rifle", "spear_polearm", "smg"};
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own slots, t * 4 + k, with no lock and no
    // reallocation.
    std::vector<std::string> got(16 * 4);
    std::atomic<int> failures{0};
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 4; ++k) {
                // Each thread starts one id further on: thread 0 begins with character_warrior,
                // thread 1 with assault_rifle, thread 4 with character_warrior again. Four threads
                // therefore begin with the same id, and each id is asked for 16 times.
                const std::string& id = ids[(t + k) % 4];
                // An exception leaving a thread function would end the whole test program, so it
                // is counted here and checked after the joins.
                try {
                    got[size_t(t * 4 + k)] =
                        get_image_path(id, server_.base_url(), cache_).filename().string();
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[size_t(t * 4 + k)], ids[(t + k) % 4] + ".png");
    // 64 calls, one request per id. The count is taken before the direct fetches below, so these
    // cannot add to it.
    EXPECT_EQ(image_requests(), 4u);
    for (const std::string& id : ids) {
        const std::string body = read_all(cached_path(cache_, id));
        EXPECT_EQ(body, server_.get("/loadout-images/" + id + ".png").body) << id;
        EXPECT_FALSE(fs::exists(cached_path(cache_, id).string() + ".tmp"));
    }
    // Cached: no further request.
    server_.clear_request_log();
    EXPECT_EQ(get_image_path("smg", server_.base_url(), cache_), cached_path(cache_, "smg"));
    EXPECT_EQ(image_requests(), 0u);
}

TEST_F(LoadoutClientTest, HostileIdsAreRefusedWithNothingRequested) {
    // The explicit length in the string with the zero byte keeps all three characters; the plain
    // literal would stop at "a". Device names are refused in any letter case.
    const std::string cases[] = {"",
                                 ".",
                                 "..",
                                 "../secret",
                                 "a/b",
                                 "a\\b",
                                 "%2e%2e",
                                 "%2F",
                                 "/etc/passwd",
                                 "C:evil",
                                 "C:\\x",
                                 std::string("a\0b", 3),
                                 "CON",
                                 "nul",
                                 "Com1",
                                 "lpt9",
                                 "x.png",
                                 "a b",
                                 std::string(300, 'a'),
                                 "\xc3\xa9t\xc3\xa9"};
    for (const std::string& id : cases) {
        EXPECT_FALSE(is_valid_template_id(id)) << id;
        EXPECT_THROW(get_image_path(id, server_.base_url(), cache_), std::runtime_error) << id;
    }
    EXPECT_EQ(image_requests(), 0u);
    // Not even the cache folder is made for a refused id.
    EXPECT_FALSE(fs::exists(cache_));
    // A device name is refused only as the whole id: "console" and "com10" merely begin like one.
    for (const char* ok : {"smg", "character_warrior", "A-1", "console", "com10"})
        EXPECT_TRUE(is_valid_template_id(ok)) << ok;
}

TEST_F(LoadoutClientTest, BadRepliesAreNotCached) {
    const std::string png = server_.get("/loadout-images/smg.png").body;
    ASSERT_TRUE(looks_like_complete_png(png));
    // A 20,000 x 20,000 header: refused by its size, never decoded.
    std::string huge = png;
    // 20,000 is 0x4e20, stored high byte first. In a PNG the 8 byte signature, the 4 byte length
    // and the 4 byte chunk type come first, so the width sits at offset 16 and the height at 20.
    const char side[] = {0, 0, 0x4e, 0x20};
    huge.replace(16, 4, side, 4);
    huge.replace(20, 4, side, 4);
    // Binary bodies are served from the website's own folder; the others are scripted.
    struct Case {
        const char* name;
        nlohmann::json script;
        std::string file;
    };
    // A script object is queued as the next reply; a null script means the bytes in file are
    // written to the served folder. Cutting 20 bytes removes the 12 byte end chunk and part of the
    // chunk before it.
    const Case cases[] = {
        {"html",
         {{"body", "<html><body>Not here</body></html>"}, {"content_type", "text/html"}},
         ""},
        {"status", {{"status", 404}, {"body", "missing"}}, ""},
        {"dropped", {{"body", std::string(400, 'x')}, {"drop_after_bytes", 40}}, ""},
        {"truncated", nullptr, png.substr(0, png.size() - 20)},
        {"huge", nullptr, huge},
    };
    const fs::path served = server_.data_dir() / "loadout-images" / "pistol.png";
    fs::create_directories(served.parent_path());
    for (const Case& c : cases) {
        if (c.script.is_object()) {
            nlohmann::json script = c.script;
            script["method"] = "GET";
            script["path"] = "/loadout-images/pistol.png";
            ASSERT_TRUE(server_.queue(script)) << c.name;
        } else {
            // The temporary stream closes at the end of this statement, so the whole file is on
            // disk before the request.
            std::ofstream(served, std::ios::binary) << c.file;
        }
        EXPECT_THROW(get_image_path("pistol", server_.base_url(), cache_), std::runtime_error)
            << c.name;
        EXPECT_FALSE(fs::exists(cached_path(cache_, "pistol"))) << c.name;
        EXPECT_FALSE(fs::exists(cached_path(cache_, "pistol").string() + ".tmp")) << c.name;
        // Does nothing for the scripted cases. After the file cases it clears the bad image, which
        // would otherwise be served to the retry below.
        fs::remove(served);
    }
    // The next call retries and keeps the real image.
    EXPECT_EQ(get_image_path("pistol", server_.base_url(), cache_), cached_path(cache_, "pistol"));
    EXPECT_EQ(read_all(cached_path(cache_, "pistol")),
              server_.get("/loadout-images/pistol.png").body);
}

TEST(LoadoutClientLocks, OneLockPerIdKeptForGood) {
    EXPECT_EQ(&template_lock("a"), &template_lock("a"));
    EXPECT_NE(&template_lock("a"), &template_lock("b"));
    // Different ids never wait for each other.
    std::lock_guard<std::mutex> hold(template_lock("a"));
    // Holding "a" must leave "b" free. The lock taken here has to be released by hand, or it would
    // stay held for later users of that id.
    EXPECT_TRUE(template_lock("b").try_lock());
    template_lock("b").unlock();
}

}  // namespace
}  // namespace corvale::loadout_client
