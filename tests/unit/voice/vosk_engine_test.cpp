// Vosk's model lookup and its run-time library: an incomplete model is no model, and a library
// or model that cannot load is a clear failure, never a crash.
#include "core/voice/vosk_engine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"

namespace corvale::voice {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(VoskModelLookup, OnlyCompleteEnglishModelsCount) {
    testing::TempDir cache;
    EXPECT_EQ(find_vosk_model(cache.path() / "absent"), std::nullopt);
    touch(cache.path() / "vosk-model-small-en-us-0.15" / "am" / "final.mdl");  // no conf/
    touch(cache.path() / "vosk-model-small-de-0.15" / "am" / "final.mdl");
    fs::create_directories(cache.path() / "vosk-model-small-de-0.15" / "conf");
    EXPECT_EQ(find_vosk_model(cache.path()), std::nullopt);
    fs::create_directories(cache.path() / "vosk-model-small-en-us-0.15" / "conf");
    EXPECT_EQ(find_vosk_model(cache.path()), cache.path() / "vosk-model-small-en-us-0.15");
}

TEST(VoskLibrary, MissingLibraryIsAMissingComponent) {
    testing::TempDir dir;
    EXPECT_THROW(make_vosk_engine(dir.path() / "libvosk.so", dir.path()), MissingComponent);
    touch(dir.path() / "not-a-library.so");
    EXPECT_THROW(make_vosk_engine(dir.path() / "not-a-library.so", dir.path()), MissingComponent);
}

TEST(VoskLibrary, AModelThatDoesNotLoadIsAPlainFailure) {
    fs::path library;
    for (const auto& candidate : vosk_library_candidates({})) {
        if (fs::is_regular_file(candidate))
            library = candidate;
    }
    if (library.empty())
        GTEST_SKIP() << "libvosk is not unpacked here (scripts/setup)";
    testing::TempDir model;
    touch(model.path() / "am" / "final.mdl");
    fs::create_directories(model.path() / "conf");
    try {
        make_vosk_engine(library, model.path());
        ADD_FAILURE() << "an empty model loaded";
    } catch (const MissingComponent& e) {
        ADD_FAILURE() << "the library itself failed: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(model.path().string()), std::string::npos);
    }
}

}  // namespace
}  // namespace corvale::voice
