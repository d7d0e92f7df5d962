#pragma once
// Accounts: sign-up and sign-in with Argon2id password hashes, opaque random bearer tokens
// stored only as SHA-256 hashes, expiry and revocation, the account document, display names
// and the memory onboarding.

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

  private:
    void signup(Call& call);
    void login(Call& call);
    void logout(Call& call);
    void entitlements(Call& call);
    void update_display_name(Call& call);
    void randomize_display_name(Call& call);
    void memory_onboarding(Call& call);

    Context& ctx_;
};

std::string sha256_hex(const std::string& data);
std::string random_hex(size_t bytes);

}  // namespace devserver
