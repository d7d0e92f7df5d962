/*
 * Drives the update rules directly, without a server: how two version strings are ordered, when
 * two SHA-256 hex strings count as equal, and when an Ed25519 signature vouches for a version and
 * digest. The larger checks are tables whose rows name the failing input. Signature tests make new
 * key pairs with OpenSSL on each run, sign a message as the release side would, and hand the
 * verifier the Base64 forms.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "core/services/base64.h"
#include "core/update/update_integrity.h"
#include "core/update/version_order.h"

namespace corvale {
namespace {

// expected is exactly -1, 0 or 1, not just a sign, because the test compares it for equality and
// negates it.
struct OrderCase {
    const char* a;
    const char* b;
    int expected;  // compare_versions(a, b)
};

TEST(VersionOrder, ComparesPartByPartAsWholeNumbers) {
    // One bad part makes the whole version count as 0, not just that part. "1.-5" shows it:
    // dropping the part would make it equal to "1", and reading it as 1.0 would make it newer, but
    // the expected answer is older.
    const OrderCase cases[] = {
        {"3.13.174", "3.13.174", 0},
        {"3.13.175", "3.13.174", 1},
        {"3.14", "3.13.174", 1},
        {"1.10", "1.9", 1},
        {"1.2.10", "1.2.9", 1},
        {"1.2.0", "1.2", 1},  // a prefix is the older
        {"1.2", "1.2.0", -1},
        {"01.002", "1.2", 0},  // leading zeros are the same number
        {"  3.14  ", "3.13", 1},
        {"3. 14", "3.14", 0},  // spaces around a part
        {"beta", "0", 0},
        {"beta", "3.13.174", -1},
        {"3.13.174", "beta", 1},
        {"1..2", "0", 0},  // an empty part
        {"1.2.", "0", 0},
        {"", "0", 0},
        {"-1.5", "0", 0},  // a signed part is not a whole number
        {"1.-5", "1", -1},
        {"+1", "0", 0},
        {"1.2a", "0", 0},
        {"0x10", "0", 0},
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},  // past 64 bits
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The same pair the other way round must give the opposite answer, so each row tests both
        // directions; 0 stays 0.
        EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VersionOrder, TenThousandDigitPartIsNewerWithoutOverflow) {
    const std::string huge(10000, '9');
    EXPECT_TRUE(is_newer_version(huge, "3.13.174"));
    EXPECT_FALSE(is_newer_version("3.13.174", huge));
    // The huge first parts are equal, so the comparison has to get past them and decide on 1
    // against 0.
    EXPECT_EQ(compare_versions(huge + ".1", huge + ".0"), 1);
    // Parts are kept as strings of digits, which is why length cannot overflow them. The minus
    // sign turns the whole key into the single part "0".
    EXPECT_EQ(version_key("-" + huge), std::vector<std::string>{"0"});
}

TEST(Digest, ComparesHexIgnoringCaseOnly) {
    const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The near misses change one thing each: the last digit 8 becomes 9, a digit is missing or
    // added, or a letter lies outside hex.
    struct Case {
        std::string expected;
        bool match;
    } cases[] = {
        {digest, true},
        {upper, true},
        {digest.substr(0, 63) + "9", false},
        {digest.substr(0, 63), false},        // too short
        {digest + "0", false},                // too long
        {digest.substr(0, 63) + "g", false},  // not hex
        {"", false},
        {std::string(64, ' '), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(digests_match(digest, c.expected), c.match) << c.expected;
    EXPECT_TRUE(is_sha256_hex(upper));
    // Two characters are swapped for two others, so the length stays 64 and only the letters can
    // be at fault.
    EXPECT_FALSE(is_sha256_hex("zz" + digest.substr(2)));
}

TEST(Digest, StreamedDigestEqualsWholeDigest) {
    // "te", nothing and "st" add up to "test". The empty update in the middle must leave the state
    // unchanged.
    Sha256Stream stream;
    stream.update("te");
    stream.update("");
    stream.update("st");
    EXPECT_EQ(stream.finish_hex(),
              "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
}

// An Ed25519 pair made with OpenSSL, as the release signing tool would.
struct KeyPair {
    std::string public_base64;
    EVP_PKEY* key = nullptr;
    KeyPair() {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        // A raw Ed25519 public key is 32 bytes. len goes in as the buffer's capacity and comes
        // back as the number of bytes written.
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        public_base64 = base64_encode(std::string(reinterpret_cast<char*>(raw), len));
    }
    // The pair owns its key. Keep it as one local object, since a copy would hold the same pointer
    // and free it again.
    ~KeyPair() { EVP_PKEY_free(key); }
    std::string sign(const std::string& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char sig[64];
        size_t len = sizeof sig;
        // No digest is named because Ed25519 does its own hashing; OpenSSL accepts it only through
        // the one-shot EVP_DigestSign() used next, not through separate updates.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(ctx);
        return base64_encode(std::string(reinterpret_cast<char*>(sig), len));
    }
};

TEST(ManifestSignature, VerifiesOnlyTheSignedVersionAndDigestWithTheRightKey) {
    const KeyPair release;
    const KeyPair other;
    const std::string version = "3.14.0";
    const std::string sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    // The signed message is the version, one newline and the digest, in that order. The verifier
    // must rebuild the same bytes.
    const std::string signature = release.sign(version + "\n" + sha);
    std::string bad_base64 = signature;
    // '*' is not in the Base64 alphabet, and replacing a character keeps the length, so decoding
    // itself has to fail.
    bad_base64[3] = '*';
    // Rows vary one argument of the valid call. The altered digest swaps its first digit for 0 and
    // is still proper hex, so only the signature check can reject it.
    struct Case {
        const char* name;
        std::string version, sha256, signature, key;
        bool valid;
    } cases[] = {
        {"valid", version, sha, signature, release.public_base64, true},
        {"wrong key", version, sha, signature, other.public_base64, false},
        {"altered version", "3.14.1", sha, signature, release.public_base64, false},
        {"altered digest", version, "0" + sha.substr(1), signature, release.public_base64, false},
        {"missing", version, sha, "", release.public_base64, false},
        {"malformed Base64", version, sha, bad_base64, release.public_base64, false},
        {"signature cut short", version, sha, signature.substr(0, 40), release.public_base64,
         false},
        {"no key", version, sha, signature, "", false},
        {"key of wrong length", version, sha, signature, base64_encode("short"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verify_manifest_signature(c.version, c.sha256, c.signature, c.key), c.valid)
            << c.name;
}

}  // namespace
}  // namespace corvale
