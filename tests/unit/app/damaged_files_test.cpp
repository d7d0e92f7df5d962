// Damaged settings and game-profile files are kept aside, never replaced by defaults on the
// next save; temporary files a killed save left behind are cleared at start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "../../support/file_io.h"
#include "../../support/store_writes.h"
#include "../../support/temp_dir.h"
#include "core/app/json_store.h"
#include "core/app/settings_store.h"
#include "core/game/game_profiles.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The bytes are a std::string rather than a C string because one sample contains NUL bytes that
// must reach the disk.
struct Damage {
    const char* name;
    std::string bytes;
};

std::vector<Damage> damaged_documents() {
    // The binary sample passes its length, 11, because without it the string would end at the
    // first NUL, after 8 bytes. The array and the string are valid JSON but not objects, and the
    // last two are well formed as well, so only their size or depth can get them refused.
    return {
        {"truncated", R"({"font_size": 18, "alpha": 0.)"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"an array", R"([1, 2, 3])"},
        {"a string", R"("settings")"},
        {"over the size cap", "{\"pad\": \"" + std::string(5 * 1024 * 1024, 'x') + "\"}"},
        {"nested too deep", std::string(5000, '[') + std::string(5000, ']')},
    };
}

struct Store {
    const char* name;
    const char* file;
    const char* warning;
    std::function<void(const fs::path&)> read_and_save;
};

const Store stores[] = {
    {"settings", "companion_settings.json", "The settings file was unreadable; kept it as ",
     [](const fs::path& file) {
         // Loading comes before saving, as in the program: the load moves the damaged file aside,
         // which leaves the name free for the new document.
         json settings = load_settings(file);
         settings["font_size"] = 15;
         save_settings(settings, file);
     }},
    {"game profiles", "game_profiles.json", "The game profiles file was unreadable; kept it as ",
     [](const fs::path& file) {
         (void)get_profile("Hades", file);
         save_profile("Hades", {{"default_include_screen", true}}, file);
     }},
};

TEST(DamagedFiles, AreKeptAsideAndTheNextSaveStartsFromDefaults) {
    for (const Store& store : stores) {
        for (const Damage& damage : damaged_documents()) {
            // A new folder for each pair keeps the backup name predictable: with no earlier copy
            // present it ends in plain .unreadable, without a number.
            testing::TempDir dir;
            const fs::path file = dir.path() / store.file;
            testing::write_file(file, damage.bytes);
            ::testing::internal::CaptureStdout();
            store.read_and_save(file);
            EXPECT_TRUE(testing::saves_written());
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string where = std::string(store.name) + ", " + damage.name;
            EXPECT_THAT(out, HasSubstr(store.warning)) << where;
            const fs::path kept = fs::path(file.string() + ".unreadable");
            ASSERT_TRUE(fs::exists(kept)) << where;
            EXPECT_EQ(testing::read_file(kept), damage.bytes) << where << ": the damaged bytes";
            EXPECT_TRUE(read_json_file(file).has_value()) << where << ": a fresh document";
        }
    }
}

TEST(DamagedFiles, DamagedTwiceKeepsBothCopies) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "companion_settings.json";
    // The first load moves the file away, so the second round writes a new one under the same
    // name. Its backup must not overwrite the first, hence the -2 suffix.
    for (const char* bytes : {"{first", "{second"}) {
        testing::write_file(file, bytes);
        ::testing::internal::CaptureStdout();
        (void)load_settings(file);
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(testing::read_file(file.string() + ".unreadable"), "{first");
    EXPECT_EQ(testing::read_file(file.string() + ".unreadable-2"), "{second");
}

TEST(DamagedFiles, AMissingOrGoodFileIsLeftAlone) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "companion_settings.json";
    // A missing file yields the defaults, and loading alone must not create it.
    EXPECT_EQ(load_settings(file)["font_size"], DEFAULT_SETTINGS()["font_size"]);
    EXPECT_FALSE(fs::exists(file));
    testing::write_file(file, R"({"font_size": 18})");
    EXPECT_EQ(load_settings(file)["font_size"], 18);
    EXPECT_FALSE(fs::exists(file.string() + ".unreadable"));
}

TEST(StaleTemporaryFiles, OnlyOldFilesOfOurPatternGo) {
    testing::TempDir dir;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Entry {
        std::string name;
        bool old;
        bool removed;
    };
    // A name matches with a leading full stop, a ten-character random part and .tmp at the very
    // end; "short" has only five characters. The bookmarks row matches too but was just written,
    // so its age alone saves it.
    const Entry entries[] = {
        {".history.json.a1b2c3d4e5.tmp", true, true},
        {".companion_settings.json.zzzzzzzzzz.tmp", true, true},
        {".history.json.a1b2c3d4e5.tmp.keep", true, false},  // not ours
        {"history.json.a1b2c3d4e5.tmp", true, false},        // no leading full stop
        {".history.json.short.tmp", true, false},            // wrong random part
        {".bookmarks.json.0123456789.tmp", false, false},    // a save in progress
        {"history.json", true, false},
    };
    for (const Entry& e : entries) {
        testing::write_file(dir.path() / e.name, "{}");
        // The time is set back after the write, since writing would make the file new again.
        if (e.old)
            fs::last_write_time(dir.path() / e.name, old);
    }
    // The count covers just the two rows marked as removed.
    EXPECT_EQ(remove_stale_temporary_files(dir.path()), 2);
    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(dir.path() / e.name), !e.removed) << e.name;
}

}  // namespace
}  // namespace corvale
