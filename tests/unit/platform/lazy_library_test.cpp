// Libraries opened on first use: a missing library or function is a null table with a reason
// logged once, never a crash; a present one is opened once however many threads ask first.
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "latch.h"

namespace corvale::platform {
namespace {

// The table that the binders fill. The second pointer exists to be bound to a name libm does not
// export.
struct MathFunctions {
    double (*cos)(double);
    double (*absent)(double);
};

// Leaves the absent pointer unbound, which must not count as a failure: a binder asks just for
// what it needs.
void bind_cos(MathFunctions& f, SymbolBinder& bind) {
    bind(f.cos, "cos");
}

void bind_cos_and_absent(MathFunctions& f, SymbolBinder& bind) {
    bind(f.cos, "cos");
    bind(f.absent, "corvale_no_such_function");
}

struct Case {
    const char* name;
    const char* soname;
    LazyLibrary<MathFunctions>::Bind bind;
    const char* error;  // nullptr when the table loads
};

class LazyLibraryCases : public ::testing::TestWithParam<Case> {};

// Calls get() twice while standard output is captured, so a second attempt that logged again would
// show as a second warning. Both calls must give the same pointer, be it the table or null.
TEST_P(LazyLibraryCases, AnswersTheTableOrSaysWhatIsMissingOnce) {
    const Case& c = GetParam();
    LazyLibrary<MathFunctions> library(c.soname, c.bind);
    ::testing::internal::CaptureStdout();
    const MathFunctions* first = library.get();
    const MathFunctions* again = library.get();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, again);
    if (!c.error) {
        ASSERT_NE(first, nullptr);
        EXPECT_DOUBLE_EQ(first->cos(0.0), 1.0);
        EXPECT_EQ(library.error(), "");
        EXPECT_EQ(log, "");
        return;
    }
    EXPECT_EQ(first, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // For the missing library the expected text stops after the colon, because what follows is
    // left open.
    EXPECT_EQ(library.error().rfind(c.error, 0), 0u) << library.error();
    // Equality with a single line is what proves that the reason was logged once.
    EXPECT_EQ(log, "[WARNING] " + library.error() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LazyLibraryCases,
    ::testing::Values(Case{"present", "libm.so.6", bind_cos, nullptr},
                      Case{"missing_function", "libm.so.6", bind_cos_and_absent,
                           "libm.so.6 could not be loaded: it has no corvale_no_such_function"},
                      Case{"missing_library", "libcorvale-no-such-library.so.1", bind_cos,
                           "libcorvale-no-such-library.so.1 could not be loaded: "}),
    [](const auto& param) { return std::string(param.param.name); });

std::atomic<int> binds{0};

void counting_bind(MathFunctions& f, SymbolBinder& bind) {
    binds.fetch_add(1);
    bind(f.cos, "cos");
}

// Holds eight threads at a latch and releases them together, so that their first calls to get()
// overlap as far as possible. One run of the binder and one shared pointer show that the late ones
// got the first one's table.
TEST(LazyLibrary, ConcurrentFirstUseOpensOnce) {
    LazyLibrary<MathFunctions> library("libm.so.6", counting_bind);
    testing::Latch go;
    // Sized before any thread starts, so the references the threads capture stay valid. Each
    // thread writes its own slot, and the slots are read only after the joins, so no lock is
    // needed.
    std::vector<const MathFunctions*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&] {
            go.wait();
            slot = library.get();
        });
    }
    go.open();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(binds.load(), 1);
    for (const MathFunctions* functions : seen) {
        ASSERT_NE(functions, nullptr);
        EXPECT_EQ(functions, seen.front());
    }
}

}  // namespace
}  // namespace corvale::platform
