#pragma once
// Store saves are written by the background store writer; a test that looks at the files (or at
// the warnings a failed write prints) first waits for the writes queued so far.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "../support/file_io.h"
#include "core/app/json_store.h"
#include "core/app/store_writer.h"

namespace corvale::testing {

// True once every save queued so far is on disk (or has failed and warned).
inline bool saves_written() {
    return store_writer().flush(std::chrono::seconds(30));
}

// The file's bytes once the saves queued so far are written.
inline std::string written_file(const std::filesystem::path& path) {
    EXPECT_TRUE(saves_written());
    return read_file(path);
}

// The file's parsed document once the saves queued so far are written.
inline std::optional<json> written_json(const std::filesystem::path& path) {
    EXPECT_TRUE(saves_written());
    return read_json_file(path);
}

// What was printed since CaptureStdout(), including the warnings of the saves queued so far.
inline std::string captured_stdout_after_saves() {
    EXPECT_TRUE(saves_written());
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace corvale::testing
