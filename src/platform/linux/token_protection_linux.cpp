// The saved sign-in token in the user's keyring, through the Secret Service D-Bus API
// (gnome-keyring, KWallet, KeePassXC...). The token is one keyring item of our own schema,
// found by a random `slot` attribute; the blob handed back to the caller (and so the token
// file) holds only that slot, never the token.
//
// Every call is bounded: it runs with a GCancellable that a timer cancels after CALL_BOUND, and
// after one such time-out the process stops asking. Nothing here ever unlocks or creates a
// keyring, so no call waits on a password prompt; a locked keyring is simply unavailable.

#include <libsecret/secret.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "platform/token_protection.h"

namespace corvale::platform {

namespace {

constexpr auto CALL_BOUND = std::chrono::seconds(10);
constexpr const char* ITEM_LABEL = "Corvale authentication token";
constexpr std::size_t SLOT_BYTES = 16;

const SecretSchema* token_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.corvale.Token";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "slot";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

std::mutex g_state_mutex;
std::string g_problem;
bool g_service_timed_out = false;

void set_problem(std::string text) {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    g_problem = std::move(text);
}

bool service_timed_out() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    return g_service_timed_out;
}

// GDBus would otherwise try to autolaunch a bus (dbus-launch on X11), which we never want.
bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A cancellable that cancels itself once CALL_BOUND has passed.
class Deadline {
  public:
    Deadline() : cancellable_(g_cancellable_new()), timer_([this] { run(); }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        timer_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* get() const { return cancellable_; }
    bool passed() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, CALL_BOUND, [this] { return done_; }))
            g_cancellable_cancel(cancellable_);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    GCancellable* cancellable_;
    std::thread timer_;  // last: starts once everything it uses exists
};

// One bounded conversation with the Secret Service.
class Conversation {
  public:
    Conversation() = default;
    ~Conversation() {
        if (service_ != nullptr)
            g_object_unref(service_);
        g_clear_error(&error_);
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Connects and opens an encrypted session; false (problem recorded) when nobody answers.
    bool open() {
        if (service_timed_out()) {
            set_problem("the Secret Service did not answer earlier in this run");
            return false;
        }
        if (!session_bus_configured()) {
            set_problem("no D-Bus session bus");
            return false;
        }
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable(), &error_);
        if (service_ == nullptr) {
            fail("the Secret Service did not answer");
            return false;
        }
        return true;
    }

    // True when the default keyring exists and is unlocked, so storing needs no prompt.
    bool default_keyring_open() {
        SecretCollection* collection = secret_collection_for_alias_sync(
            service_, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable(), &error_);
        if (collection == nullptr) {
            fail(error_ != nullptr ? "the default keyring could not be read"
                                   : "there is no default keyring");
            return false;
        }
        const bool locked = secret_collection_get_locked(collection) != FALSE;
        g_object_unref(collection);
        if (locked) {
            set_problem("the default keyring is locked");
            return false;
        }
        return true;
    }

    // Records what went wrong; a passed deadline also stops later calls from waiting again.
    void fail(const char* what) {
        std::string text = what;
        if (deadline_.passed()) {
            text += " in time";
            std::lock_guard<std::mutex> lock(g_state_mutex);
            g_service_timed_out = true;
        } else if (error_ != nullptr && error_->message != nullptr) {
            text += std::string(": ") + error_->message;
        }
        set_problem(std::move(text));
    }

    bool failed() const { return error_ != nullptr || deadline_.passed(); }
    SecretService* service() const { return service_; }
    GCancellable* cancellable() const { return deadline_.get(); }
    GError** error() { return &error_; }

  private:
    Deadline deadline_;
    SecretService* service_ = nullptr;
    GError* error_ = nullptr;
};

// The attributes that find one slot's item; the strings must outlive the table.
class SlotAttributes {
  public:
    explicit SlotAttributes(const std::string& slot)
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_, const_cast<char*>("slot"), const_cast<char*>(slot.c_str()));
    }
    ~SlotAttributes() { g_hash_table_unref(table_); }
    SlotAttributes(const SlotAttributes&) = delete;
    SlotAttributes& operator=(const SlotAttributes&) = delete;
    GHashTable* get() const { return table_; }

  private:
    GHashTable* table_;
};

std::string new_slot() {
    unsigned char bytes[SLOT_BYTES];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device rd;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string slot;
    for (unsigned char b : bytes) {
        slot += hex[b >> 4];
        slot += hex[b & 0xf];
    }
    return slot;
}

// Blobs are slots we made; anything else (tampered, another OS's blob) is not looked up.
bool is_slot(const std::string& blob) {
    if (blob.size() != SLOT_BYTES * 2)
        return false;
    for (char c : blob) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The items of `slot`, locked ones included but never unlocked; null with the problem recorded.
GList* find_items(Conversation& talk, const std::string& slot, SecretSearchFlags flags) {
    const SlotAttributes attributes(slot);
    GList* items = secret_service_search_sync(talk.service(), token_schema(), attributes.get(),
                                              flags, talk.cancellable(), talk.error());
    if (items == nullptr) {
        if (talk.failed())
            talk.fail("the keyring could not be searched");
        else
            set_problem("the keyring holds no unlocked token for this sign-in");
    }
    return items;
}

}  // namespace

bool token_protection_available() {
    Conversation talk;
    return talk.open() && talk.default_keyring_open();
}

std::string token_protection_problem() {
    std::lock_guard<std::mutex> lock(g_state_mutex);
    return g_problem;
}

std::string token_protection_format() {
    return "secret-service-v1";
}

std::optional<std::string> protect_token(const std::string& plain) {
    Conversation talk;
    if (!talk.open() || !talk.default_keyring_open())
        return std::nullopt;
    std::string slot = new_slot();
    const SlotAttributes attributes(slot);
    SecretValue* value =
        secret_value_new(plain.data(), static_cast<gssize>(plain.size()), "text/plain");
    const gboolean stored = secret_service_store_sync(
        talk.service(), token_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, ITEM_LABEL,
        value, talk.cancellable(), talk.error());
    secret_value_unref(value);
    if (!stored) {
        talk.fail("the keyring did not store the token");
        return std::nullopt;
    }
    return slot;
}

std::optional<std::string> unprotect_token(const std::string& blob) {
    if (!is_slot(blob)) {
        set_problem("the saved reference is not one of ours");
        return std::nullopt;
    }
    Conversation talk;
    if (!talk.open())
        return std::nullopt;
    GList* items = find_items(talk, blob, SECRET_SEARCH_LOAD_SECRETS);
    if (items == nullptr)
        return std::nullopt;
    std::optional<std::string> plain;
    if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(items->data))) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        plain = std::string(bytes, length);
        secret_value_unref(value);
    } else {
        set_problem("the keyring did not hand out the token");
    }
    g_list_free_full(items, g_object_unref);
    return plain;
}

void forget_protected_token(const std::string& blob) {
    if (!is_slot(blob))
        return;
    Conversation talk;
    if (!talk.open())
        return;
    // Item by item, so that a locked one is left alone instead of asking for an unlock.
    GList* items = find_items(talk, blob, SECRET_SEARCH_ALL);
    for (GList* it = items; it != nullptr; it = it->next) {
        if (secret_item_get_locked(SECRET_ITEM(it->data)))
            continue;
        if (!secret_item_delete_sync(SECRET_ITEM(it->data), talk.cancellable(), talk.error())) {
            talk.fail("the keyring did not delete the token");
            g_clear_error(talk.error());
        }
    }
    g_list_free_full(items, g_object_unref);
}

}  // namespace corvale::platform
