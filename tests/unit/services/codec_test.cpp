// Base64, digests and the cancel signal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/services/base64.h"
#include "core/services/cancel_signal.h"
#include "core/services/digest.h"

namespace corvale {
namespace {

// The inputs run from zero to six bytes, so each remainder of length divided by three turns up:
// one byte left over gives two padding signs ("f" to "Zg=="), two give one ("fo" to "Zm8="), none
// gives no padding.
TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(plain), encoded);
        // Wrapping the plain text in an optional means empty input must decode to a present, empty
        // string; nullopt would fail.
        EXPECT_EQ(base64_decode_strict(encoded), std::optional<std::string>(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // Dropping 0 to 3 leading bytes gives lengths 256, 255, 254 and 253, which covers all three
    // padding cases and shifts each byte value to another place in its group of three.
    for (size_t cut = 0; cut < 4; ++cut) {
        const std::string part = bytes.substr(cut);
        EXPECT_EQ(base64_decode_strict(base64_encode(part)), part);
    }
}

TEST(Base64, StrictDecodingRejectsAnythingOutsideTheCanonicalForm) {
    // "Zh==" has valid characters and length, but h is 100001 in binary and one output byte uses
    // just its top two bits. The low four must be zero, as in "Zg==", or two texts would decode to
    // "f".
    for (const char* bad : {"Zm9", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "Zg=", "Z===", "Zm=v", "=Zm9",
                            "Zh==", "Zm9=Zm9v", "Zm9v====", "\xc3\xa9Zm9"}) {
        EXPECT_FALSE(base64_decode_strict(bad).has_value()) << bad;
    }
}

TEST(Digest, KnownVectors) {
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CancelSignal, HooksRunOnceAndNotAfterRemoval) {
    CancelSignal signal;
    int first = 0;
    int second = 0;
    const int id1 = signal.add_wake_hook([&] { ++first; });
    const int id2 = signal.add_wake_hook([&] { ++second; });
    signal.remove_wake_hook(id2);
    EXPECT_FALSE(signal.is_set());
    signal.set();
    // The second set() must leave the first hook's count at 1.
    signal.set();
    EXPECT_TRUE(signal.is_set());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    signal.remove_wake_hook(id1);
    // A hook added after the signal was set runs at once.
    int late = 0;
    signal.add_wake_hook([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancelSignal, SetFromAnotherThreadWakesTheHook) {
    CancelSignal signal;
    std::atomic<bool> woken{false};
    signal.add_wake_hook([&] { woken = true; });
    // The join comes before the load, so the hook has to have run by the time the setting thread
    // ends.
    std::thread setter([&] { signal.set(); });
    setter.join();
    EXPECT_TRUE(woken.load());
}

}  // namespace
}  // namespace corvale
