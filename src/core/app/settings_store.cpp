/*
 * Loads settings as the defaults overlaid with what was last saved, and hands saves to the store
 * writer, whose pending document takes precedence over the file.
 */
#include "core/app/settings_store.h"

#include <cstdio>

#include "core/app/json_store.h"
#include "core/app/store_writer.h"

namespace corvale {

namespace {

// A real settings document is a few hundred bytes; anything this large is not ours.
constexpr std::uintmax_t MAX_SETTINGS_BYTES = 4ull * 1024 * 1024;

}  // namespace

json load_settings(const std::filesystem::path& file) {
    json settings = DEFAULT_SETTINGS();
    JsonDocument document;
    // A queued save may not have reached the disk yet, so reading the file now could bring back
    // older settings.
    if (const std::shared_ptr<const json> pending = store_writer().pending(file))
        document.value = *pending;
    else
        document = read_json_document(file, MAX_SETTINGS_BYTES);
    const std::optional<json>& stored = document.value;
    // A damaged document is kept aside, never overwritten by the defaults' next save.
    if (document.damaged || (stored && !stored->is_object())) {
        if (auto error = keep_aside(file, "settings")) {
            std::printf("[WARNING] %s\n", error->c_str());
            std::fflush(stdout);
        }
        return settings;
    }
    if (!stored)
        return settings;
    // Walks the keys of the defaults, so a stored key unknown to them is left out. A stored value
    // replaces the default whole, without a type check or a merge of nested objects.
    for (auto& [key, value] : settings.items()) {
        auto found = stored->find(key);
        if (found != stored->end())
            value = *found;
    }
    return settings;
}

json load_settings() {
    return load_settings(config().SETTINGS_FILE);
}

void save_settings(const json& settings, const std::filesystem::path& file) {
    // The write runs later on another thread, so it gets its own copy of the settings and of the
    // path.
    store_writer().schedule(file, std::make_shared<const json>(settings), [file](const json& doc) {
        if (auto error = atomic_write_json(file, doc, 2)) {
            std::printf("[WARNING] Could not save settings to %s: %s\n", path_to_utf8(file).c_str(),
                        error->c_str());
            std::fflush(stdout);
        }
    });
}

void save_settings(const json& settings) {
    save_settings(settings, config().SETTINGS_FILE);
}

}  // namespace corvale
