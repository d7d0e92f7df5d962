/*
 * Turns account requests into reads and writes of the users and tokens tables. Sign-up and sign-in
 * both end in issue_token, and authenticate later finds the user again from the hash of that
 * token. Handlers collect input problems in a Fields object and stop at reject before changing
 * anything. Three locks guard the shared state: one for the count of running hashes, one for the
 * failed sign-ins, and the database lock around each query. A hash slot is taken before the
 * database lock, never while holding it.
 */
#include "accounts.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace devserver {

namespace {

constexpr size_t kMaxEmail = 254;
constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPassword = 1024;
constexpr size_t kMaxDisplayName = 32;
// The interactive setting of libsodium uses 64 MiB per hash, so four at once need about 256 MiB.
constexpr int kConcurrentHashes = 4;
// Failed sign-ins allowed per window, per e-mail and per client address.
constexpr int kFailuresPerEmail = 5;
// Four times the e-mail limit: one address can fail five times on each of four e-mails before its
// own limit stops it.
constexpr int kFailuresPerAddress = 20;
constexpr int64_t kFailureWindowSeconds = 60;

const std::array<const char*, 16> kAdjectives = {
    "Swift",  "Silent", "Crimson", "Lucky",  "Brave", "Frosty", "Clever", "Mighty",
    "Shadow", "Golden", "Wild",    "Stormy", "Quiet", "Rapid",  "Iron",   "Nimble"};
const std::array<const char*, 16> kNouns = {"Falcon", "Otter", "Wolf",   "Badger", "Raven", "Fox",
                                            "Lynx",   "Heron", "Viper",  "Bison",  "Moose", "Hawk",
                                            "Panda",  "Gecko", "Marten", "Drake"};

// Strips blanks at the ends only, so "  a b " becomes "a b". Text of nothing but blanks gives an
// empty string, which callers must check for themselves.
std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Wants exactly one "@" with something on both sides and no blanks. "a@b" passes, while "a@" fails
// because at + 1 equals the size. No dot or known domain is required.
bool plausible_email(const std::string& email) {
    auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string::npos &&
           email.find_first_of(" \t\r\n") == std::string::npos;
}

json token_reply(const std::string& token, const std::string& display_name) {
    return json{{"access_token", token}, {"token_type", "bearer"}, {"display_name", display_name}};
}

}  // namespace

// Gives 64 lowercase hex digits; the extra byte in the buffer holds the terminating zero. No salt
// is mixed in, because tokens are looked up by comparing this value in SQL and must hash the same
// each time.
std::string sha256_hex(const std::string& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                   raw.size());
    // sodium_bin2hex also writes a terminating zero, which must not stay in the string. For 32
    // bytes, 65 characters shrink to 64.
    hex.pop_back();
    return hex;
}

// The number runs from 10 to 99, giving 16 * 16 * 90 = 23040 names, and nothing here prevents
// repeats. The longest has 7 + 6 + 2 = 15 characters, so longer words must still keep within
// kMaxDisplayName.
std::string Accounts::random_display_name() {
    return std::string(kAdjectives[randombytes_uniform(kAdjectives.size())]) +
           kNouns[randombytes_uniform(kNouns.size())] +
           std::to_string(10 + randombytes_uniform(90));
}

// The handlers capture this, so the object must outlive the routes. Those that read call.user do
// so without a check and rely on kAuth; signup and login lack the flag because their callers have
// no token yet.
void Accounts::register_routes(Api& api) {
    using F = Api::Flags;
    api.add("POST", "/auth/signup", F::kJsonBody, [this](Call& c) { signup(c); });
    api.add("POST", "/auth/login", F::kJsonBody, [this](Call& c) { login(c); });
    api.add("POST", "/auth/logout", F::kAuth, [this](Call& c) { logout(c); });
    api.add("GET", "/entitlements/me", F::kAuth, [this](Call& c) { entitlements(c); });
    api.add("PATCH", "/auth/display-name", F::kAuth | F::kJsonBody,
            [this](Call& c) { update_display_name(c); });
    api.add("POST", "/auth/display-name/randomize", F::kAuth,
            [this](Call& c) { randomize_display_name(c); });
    api.add("POST", "/memory/onboarding", F::kAuth | F::kJsonBody,
            [this](Call& c) { memory_onboarding(c); });
}

Accounts::HashSlot::HashSlot(Accounts& accounts) : accounts_(accounts) {
    std::unique_lock lock(accounts_.hash_mutex_);
    // The condition is tested again after each wake-up, so a spurious one cannot let a fifth hash
    // start.
    accounts_.hash_free_.wait(lock, [this] { return accounts_.hashing_ < kConcurrentHashes; });
    ++accounts_.hashing_;
}

Accounts::HashSlot::~HashSlot() {
    {
        std::lock_guard lock(accounts_.hash_mutex_);
        --accounts_.hashing_;
    }
    // One slot became free, so one waiter is enough. The mutex is already released, which lets
    // that waiter go on without blocking on it.
    accounts_.hash_free_.notify_one();
}

// Made on first use; threads arriving meanwhile wait in call_once and then share the result. The
// secret behind it is random and is not kept.
const std::string& Accounts::dummy_hash() {
    std::call_once(dummy_once_, [this] {
        char hash[crypto_pwhash_STRBYTES];
        const std::string secret = random_hex(16);
        HashSlot slot(*this);
        // These limits must match those in create_user, because verification takes its cost from
        // the stored hash. Different limits would make unknown e-mails answer in a different time.
        if (crypto_pwhash_str(hash, secret.data(), secret.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
            dummy_hash_ = hash;
    });
    return dummy_hash_;
}

// Reads the count without adding to it. With a window begun at 100, five failures and a limit of
// five, a call at 130 returns 60 - 30 = 30; from 160 on, the entry is dropped and the result is 0.
int64_t Accounts::retry_after(const std::string& key, int limit) {
    std::lock_guard lock(failures_mutex_);
    auto found = failures_.find(key);
    if (found == failures_.end())
        return 0;
    const int64_t elapsed = ctx_.clock.now() - found->second.window_start;
    if (elapsed >= kFailureWindowSeconds) {
        failures_.erase(found);
        return 0;
    }
    return found->second.count >= limit ? kFailureWindowSeconds - elapsed : 0;
}

void Accounts::note_failure(const std::string& key) {
    std::lock_guard lock(failures_mutex_);
    const int64_t now = ctx_.clock.now();
    Failures& f = failures_[key];
    // A count of 0 marks an entry that the lookup above has just created. The window runs from its
    // first failure and later ones do not extend it.
    if (f.count == 0 || now - f.window_start >= kFailureWindowSeconds)
        f = Failures{0, now};
    ++f.count;
    // Bound the table against a flood of distinct e-mails.
    if (failures_.size() > 10000) {
        // Only entries whose window has passed are removed, so running counts survive the sweep.
        for (auto it = failures_.begin(); it != failures_.end();) {
            if (now - it->second.window_start >= kFailureWindowSeconds)
                it = failures_.erase(it);
            else
                ++it;
        }
    }
}

void Accounts::forget_failures() {
    std::lock_guard lock(failures_mutex_);
    failures_.clear();
}

std::optional<User> Accounts::create_user(const std::string& email, const std::string& password,
                                          const std::string& display_name) {
    char hash[crypto_pwhash_STRBYTES];
    // Hashing is slow on purpose; do it before taking the database lock.
    HashSlot slot(*this);
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;
    }
    // The slot is still held here, which fixes the order as slot first, then database. Code that
    // waits for a slot while holding this lock could deadlock with it. The lookup and the insert
    // share one hold, so no other holder of the lock can add the same e-mail between them.
    auto held = ctx_.db.lock();
    {
        Query exists(ctx_.db, "SELECT id FROM users WHERE email = ?");
        exists.bind(email);
        if (exists.step())
            return std::nullopt;
    }
    Query insert(
        ctx_.db,
        "INSERT INTO users (email, password_hash, display_name, created_at) VALUES (?, ?, ?, ?)");
    insert.bind(email).bind(std::string(hash)).bind(display_name).bind(ctx_.clock.now());
    if (!insert.run())
        return std::nullopt;
    // Still under the lock, so the last inserted id belongs to this row and not to another
    // thread's insert.
    return User{ctx_.db.last_insert_id(), email, display_name};
}

// The token is "cvd_" plus 64 hex digits, 68 characters, well below the 256 that authenticate
// accepts. The caller gets the only plain copy, as the table stores just the hash.
std::string Accounts::issue_token(int64_t user_id) {
    std::string token = "cvd_" + random_hex(32);
    auto held = ctx_.db.lock();
    Query insert(
        ctx_.db,
        "INSERT INTO tokens (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)");
    int64_t now = ctx_.clock.now();
    insert.bind(sha256_hex(token)).bind(user_id).bind(now).bind(now + ctx_.options.token_ttl);
    insert.run();
    return token;
}

std::optional<User> Accounts::authenticate(const std::string& token, std::string& detail) {
    // Refused before any hashing or locking, so an oversized header costs almost nothing.
    if (token.size() > 256) {
        detail = "Not authenticated";
        return std::nullopt;
    }
    auto held = ctx_.db.lock();
    Query q(ctx_.db,
            "SELECT u.id, u.email, u.display_name, t.expires_at, t.revoked FROM tokens t "
            "JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?");
    q.bind(sha256_hex(token));
    if (!q.step()) {
        detail = "Not authenticated";
        return std::nullopt;
    }
    // Revocation is tested before expiry, so a token that is both reports "Token revoked". The
    // numbers are column positions in the SELECT and must follow its order.
    if (q.integer(4) != 0) {
        detail = "Token revoked";
        return std::nullopt;
    }
    // A token issued at 1000 with a lifetime of 3600 works through 4599 and is refused at 4600.
    if (q.integer(3) <= ctx_.clock.now()) {
        detail = "Token expired";
        return std::nullopt;
    }
    return User{q.integer(0), q.text(1), q.text(2)};
}

void Accounts::signup(Call& call) {
    Fields f(call.body);
    std::string email = trim(f.text("email", 3, kMaxEmail));
    // The f.ok() test keeps a second complaint from being added when the length check has already
    // failed.
    if (f.ok() && !plausible_email(email))
        f.fail("email", "Enter a valid email address.");
    std::string password = f.text("password", kMinPassword, kMaxPassword);
    if (f.reject(call.res))
        return;
    auto user = create_user(email, password, random_display_name());
    if (!user) {
        reply_detail(call.res, 409, "An account with this email already exists.");
        return;
    }
    reply_json(call.res, 200, token_reply(issue_token(user->id), user->display_name));
}

void Accounts::login(Call& call) {
    Fields f(call.body);
    std::string email = trim(f.text("email", 1, kMaxEmail));
    std::string password = f.text("password", 1, kMaxPassword);
    if (f.reject(call.res))
        return;
    const std::string email_key = "email:" + email;
    const std::string address_key = "address:" + call.req.remote_addr;
    // Both limits are checked before any query or hash, so a blocked attempt stays cheap. The
    // longer wait counts: 12 s for the e-mail and 40 s for the address give 40.
    const int64_t wait = std::max(retry_after(email_key, kFailuresPerEmail),
                                  retry_after(address_key, kFailuresPerAddress));
    if (wait > 0) {
        call.res.set_header("Retry-After", std::to_string(wait));
        reply_detail(
            call.res, 429,
            "Too many sign-in attempts. Try again in " + std::to_string(wait) + " seconds.");
        return;
    }
    int64_t user_id = 0;
    std::string hash, display_name;
    {
        // The lock ends with this block, before the slow verification, so other requests can use
        // the database and the slot order is kept.
        auto held = ctx_.db.lock();
        Query q(ctx_.db, "SELECT id, password_hash, display_name FROM users WHERE email = ?");
        q.bind(email);
        if (q.step()) {
            user_id = q.integer(0);
            hash = q.text(1);
            display_name = q.text(2);
        }
    }
    // An unknown e-mail is checked against a throwaway hash so both answers take as long.
    const std::string& checked = user_id == 0 ? dummy_hash() : hash;
    bool verified = false;
    {
        // Taken only after dummy_hash has returned, since that takes a slot of its own on first
        // use. Otherwise waiting threads could hold all four slots while it waits for one.
        HashSlot slot(*this);
        verified = crypto_pwhash_str_verify(checked.c_str(), password.data(), password.size()) == 0;
    }
    // The id is tested as well, so a match with the throwaway hash could never sign anyone in.
    // Both cases count against both keys and get the same answer, which does not reveal whether
    // the e-mail exists.
    if (user_id == 0 || !verified) {
        note_failure(email_key);
        note_failure(address_key);
        reply_detail(call.res, 401, "Incorrect email or password.");
        return;
    }
    reply_json(call.res, 200, token_reply(issue_token(user_id), display_name));
}

void Accounts::logout(Call& call) {
    std::string header = call.req.get_header_value("Authorization");
    // The 7 is the length of "Bearer ".
    std::string token = header.size() > 7 ? header.substr(7) : std::string();
    auto held = ctx_.db.lock();
    // The row is marked, not deleted, so authenticate can still answer "Token revoked" instead of
    // treating the token as unknown.
    Query q(ctx_.db, "UPDATE tokens SET revoked = 1 WHERE token_hash = ?");
    q.bind(sha256_hex(token)).run();
    reply_json(call.res, 200, json{{"ok", true}});
}

void Accounts::entitlements(Call& call) {
    auto held = ctx_.db.lock();
    Query q(ctx_.db,
            "SELECT email, display_name, onboarding_completed, created_at FROM users WHERE id = ?");
    q.bind(call.user->id);
    // The user is read again by id, and a row that has since gone is answered like a missing
    // sign-in.
    if (!q.step()) {
        reply_detail(call.res, 401, "Not authenticated");
        return;
    }
    reply_json(call.res, 200,
               json{{"email", q.text(0)},
                    {"display_name", q.text(1)},
                    {"memory_onboarding_completed", q.integer(2) != 0},
                    {"user_id", call.user->id},
                    {"plan", "dev"},
                    {"created_at", Clock::iso(q.integer(3))}});
}

void Accounts::update_display_name(Call& call) {
    Fields f(call.body);
    // The wide limit of 1000 leaves the real rules to the checks below, which have their own
    // messages. Trimming comes first, so blanks at the ends do not count towards the 32 and only
    // inner line breaks or tabs are refused.
    std::string name = trim(f.text("display_name", 0, 1000));
    if (f.ok() && name.empty())
        f.fail("display_name", "Display name must not be empty.");
    if (f.ok() && utf8_length(name) > kMaxDisplayName)
        f.fail("display_name", "Display name must be at most 32 characters.");
    if (f.ok() && name.find_first_of("\r\n\t") != std::string::npos)
        f.fail("display_name", "Display name must be one line.");
    if (f.reject(call.res))
        return;
    auto held = ctx_.db.lock();
    Query q(ctx_.db, "UPDATE users SET display_name = ? WHERE id = ?");
    q.bind(name).bind(call.user->id).run();
    reply_json(call.res, 200, json{{"display_name", name}});
}

void Accounts::randomize_display_name(Call& call) {
    std::string name = random_display_name();
    auto held = ctx_.db.lock();
    Query q(ctx_.db, "UPDATE users SET display_name = ? WHERE id = ?");
    q.bind(name).bind(call.user->id).run();
    reply_json(call.res, 200, json{{"display_name", name}});
}

void Accounts::memory_onboarding(Call& call) {
    Fields f(call.body);
    const json* games = f.value("games");
    json game_list = json::array();
    // The null test must come first, as a missing field gives no pointer to inspect. An empty
    // array is accepted.
    if (!games || !games->is_array()) {
        f.fail("games", "Field 'games' must be an array of game names.");
    } else if (games->size() > 50) {
        f.fail("games", "At most 50 games.");
    } else {
        for (const auto& g : *games) {
            if (!g.is_string() || utf8_length(g.get<std::string>()) > 200) {
                f.fail("games", "Every game must be a name of at most 200 characters.");
                // The list may be half filled here, but the recorded failure makes reject return
                // before it is stored.
                break;
            }
            game_list.push_back(g);
        }
    }
    std::string playstyle = f.text("playstyle", 0, 2000);
    std::string answer_style = f.text("answer_style", 0, 2000);
    if (f.reject(call.res))
        return;
    // All answers go into one column as a single document, so a repeated onboarding replaces the
    // earlier one entirely.
    json stored{{"games", game_list}, {"playstyle", playstyle}, {"answer_style", answer_style}};
    auto held = ctx_.db.lock();
    Query q(ctx_.db, "UPDATE users SET onboarding_completed = 1, onboarding_json = ? WHERE id = ?");
    q.bind(to_text(stored)).bind(call.user->id).run();
    reply_json(call.res, 200, json{{"ok", true}, {"memory_onboarding_completed", true}});
}

}  // namespace devserver
