/*
 * Runs the token functions against the system's real DPAPI, with nothing faked. A token is
 * protected into a blob and unprotected again, and the tests check that the bytes come back
 * unchanged and that two blobs of one token differ. Damaged, shortened or foreign input must give
 * an empty optional, not wrong bytes. One test opens a blob with CryptUnprotectData directly to
 * read the description stored in it.
 */
#include "platform/token_protection.h"

#include <gtest/gtest.h>
#include <windows.h>
// dpapi.h needs windows.h first.
#include <dpapi.h>

#include <string>

namespace corvale {
namespace {

using platform::protect_token;
using platform::unprotect_token;

TEST(TokenProtection, IsAvailableOnWindows) {
    EXPECT_TRUE(platform::token_protection_available());
}

class TokenRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(TokenRoundTrip, UnprotectGivesBackTheExactBytes) {
    const std::string& token = GetParam();
    const std::optional<std::string> blob = protect_token(token);
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->find(token), std::string::npos) << "the token must not appear in the clear";
    EXPECT_EQ(unprotect_token(*blob), token);
}

struct NamedToken {
    const char* name;
    std::string bytes;
};

// The "nul" entry gives its length, 4 + 1 + 3 = 8, because a plain literal would end at the zero
// byte after "with".
const NamedToken kTokens[] = {
    {"jwt", "eyJhbGciOiJIUzI1NiJ9.payload.signature"},
    {"utf8", "caf\xc3\xa9-\xe2\x9c\x93-token"},
    {"nul", std::string("with\0nul", 8)},
    {"long", std::string(4096, 'x')},
};

// The parameter holds only the bytes, so the name is found by index. The values listed in the
// instantiation must therefore stay in the order of `kTokens`.
std::string token_name(const ::testing::TestParamInfo<std::string>& param_info) {
    return kTokens[param_info.index].name;
}

INSTANTIATE_TEST_SUITE_P(Tokens, TokenRoundTrip,
                         ::testing::Values(kTokens[0].bytes, kTokens[1].bytes, kTokens[2].bytes,
                                           kTokens[3].bytes),
                         token_name);

TEST(TokenProtection, BlobCarriesTheDescription) {
    const std::optional<std::string> blob = protect_token("secret-token");
    ASSERT_TRUE(blob.has_value());
    DATA_BLOB in{static_cast<DWORD>(blob->size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(blob->data()))};
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    // The third argument, the optional entropy, is null. The call succeeds only if the blob was
    // protected without any. The description and the output are allocated by the call and freed
    // with LocalFree.
    ASSERT_TRUE(::CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out));
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description, L"Corvale authentication token");
    ::LocalFree(description);
    ::LocalFree(out.pbData);
}

TEST(TokenProtection, EachProtectionIsFresh) {
    // A random salt per call: two blobs of one token differ, both unprotect to it.
    const auto first = protect_token("same-token");
    const auto second = protect_token("same-token");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(unprotect_token(*second), "same-token");
}

TEST(TokenProtection, TamperedBlobIsRejected) {
    const std::optional<std::string> blob = protect_token("secret-token-for-tamper-test");
    ASSERT_TRUE(blob.has_value());
    // Keeps the offsets below inside the blob: the largest is 70, so `size - from_end` cannot wrap
    // around.
    ASSERT_GT(blob->size(), 100u);
    // One flipped bit in the encrypted data or the signature at the end of the blob. (Wine's
    // DPAPI leaves the header - description, algorithm fields - out of its signature, so
    // header bytes are not tried here; Windows signs those as well.)
    for (const size_t from_end : {size_t{1}, size_t{20}, size_t{50}, size_t{70}}) {
        const size_t at = blob->size() - from_end;
        std::string tampered = *blob;
        // XOR with 1 changes the byte whatever its value, so the copy is sure to differ from the
        // blob.
        tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
        EXPECT_EQ(unprotect_token(tampered), std::nullopt)
            << "byte " << at << " of " << blob->size();
    }
}

TEST(TokenProtection, TruncatedAndForeignBlobsAreRejected) {
    const std::optional<std::string> blob = protect_token("secret-token");
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(unprotect_token(blob->substr(0, blob->size() - 1)), std::nullopt);
    EXPECT_EQ(unprotect_token(blob->substr(0, 10)), std::nullopt);
    EXPECT_EQ(unprotect_token(""), std::nullopt);
    EXPECT_EQ(unprotect_token("not a protected blob at all"), std::nullopt);
}

}  // namespace
}  // namespace corvale
