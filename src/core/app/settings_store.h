#pragma once
// Loads and saves the settings document (companion_settings.json).

#include <filesystem>

#include "core/app/config.h"

namespace corvale {

// A copy of DEFAULT_SETTINGS overlaid with the stored values of the keys it knows. A missing,
// unreadable or corrupt file, or one whose top level is not an object, gives the defaults.
json load_settings(const std::filesystem::path& file);
json load_settings();

// Queues the whole record for the store writer (store_writer.h); loads see it at once. A failed
// write prints the warning and leaves the old file in place.
void save_settings(const json& settings, const std::filesystem::path& file);
void save_settings(const json& settings);

}  // namespace corvale
