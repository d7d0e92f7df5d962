#pragma once
// Accounts: sign-up and sign-in with Argon2id password hashes, opaque random bearer tokens
// stored only as SHA-256 hashes, expiry and revocation, the account document, display names
// and the memory onboarding. Password hashing is bounded: a few hashes at a time (each takes
// tens of megabytes), failed sign-ins are limited per e-mail and per address, and an unknown
// e-mail costs the same verification as a known one.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "api.h"

namespace devserver {

class Accounts {
  public:
    explicit Accounts(Context& ctx) : ctx_(ctx) {}
    void register_routes(Api& api);

    // The user behind a bearer token; detail says why not (unknown, expired, revoked).
    std::optional<User> authenticate(const std::string& token, std::string& detail);
    // Creates an account (used by sign-up and the demo seed); empty on a duplicate e-mail.
    std::optional<User> create_user(const std::string& email, const std::string& password,
                                    const std::string& display_name);
    std::string issue_token(int64_t user_id);
    std::string random_display_name();
    // Forgets the failed sign-ins (test control's reset).
    void forget_failures();

  private:
    // At most kConcurrentHashes password hashes run at once; the rest wait their turn.
    class HashSlot {
      public:
        explicit HashSlot(Accounts& accounts);
        ~HashSlot();

      private:
        Accounts& accounts_;
    };
    struct Failures {
        int count = 0;
        int64_t window_start = 0;
    };
    // Seconds until `key` may try again; 0 when it may now.
    int64_t retry_after(const std::string& key, int limit);
    void note_failure(const std::string& key);
    const std::string& dummy_hash();

    void signup(Call& call);
    void login(Call& call);
    void logout(Call& call);
    void entitlements(Call& call);
    void update_display_name(Call& call);
    void randomize_display_name(Call& call);
    void memory_onboarding(Call& call);

    Context& ctx_;
    std::mutex hash_mutex_;
    std::condition_variable hash_free_;
    int hashing_ = 0;
    std::mutex failures_mutex_;
    std::map<std::string, Failures> failures_;
    std::once_flag dummy_once_;
    std::string dummy_hash_;
};

std::string sha256_hex(const std::string& data);
std::string random_hex(size_t bytes);

}  // namespace devserver
