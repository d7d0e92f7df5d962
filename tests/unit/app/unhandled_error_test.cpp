// What the outermost handler and the main-loop guards print about an exception.

#include "core/app/unhandled_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace corvale {
namespace {

// Not derived from std::exception, so it has no message and can be described by its type name
// alone.
struct Failure {};

namespace storage {
// Sits in a nested namespace so that the expected name has to include every enclosing scope.
class DiskFull : public std::runtime_error {
  public:
    DiskFull() : std::runtime_error("no space left") {}
};
}  // namespace storage

// The description is taken inside the handler, because there is a current exception only while one
// is being handled.
std::string describe(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return describe_current_exception();
    }
    return "nothing thrown";
}

TEST(DescribeCurrentException, NamesTheThrownTypeReadably) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw std::runtime_error("boom"); }, "std::runtime_error: boom"},
        // The dynamic type, though caught as std::exception.
        {[] { throw storage::DiskFull(); },
         "corvale::(anonymous namespace)::storage::DiskFull: no space left"},
        {[] { throw std::out_of_range("index 7"); }, "std::out_of_range: index 7"},
        // Not a std::exception: the type is all there is.
        {[] { throw 42; }, "int"},
        {[] { throw Failure{}; }, "corvale::(anonymous namespace)::Failure"},
        {[] { throw "text"; }, "char const*"},
    };
    for (const auto& [thrower, expected] : cases)
        EXPECT_EQ(describe(thrower), expected);
}

std::string report(const std::optional<std::filesystem::path>& log_path) {
    // A file from tmpfile is deleted by the system when it is closed.
    std::FILE* out = std::tmpfile();
    if (out == nullptr)
        return "no temporary file";
    try {
        throw Failure{};
    } catch (...) {
        report_unhandled_error(out, log_path);
    }
    // Moves back to the start, and is also required by C between writing to and reading from the
    // same stream.
    std::rewind(out);
    std::string text;
    char buffer[256];
    // fgets takes at most 255 characters at a time, so a longer line arrives in pieces that are
    // joined here.
    while (std::fgets(buffer, sizeof buffer, out) != nullptr)
        text += buffer;
    std::fclose(out);
    return text;
}

TEST(ReportUnhandledError, NamesTheErrorAndWhereTheLogIs) {
    EXPECT_EQ(report(std::nullopt), "Unhandled error: corvale::(anonymous namespace)::Failure\n");
    // Built with the path operator so that the separator in log.string() matches the platform.
    const std::filesystem::path log = std::filesystem::path("data") / "companion.log";
    EXPECT_EQ(report(log),
              "Unhandled error: corvale::(anonymous namespace)::Failure\n\n(Full "
              "details above were written to " +
                  log.string() + ")\n");
}

}  // namespace
}  // namespace corvale
