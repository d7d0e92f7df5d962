#pragma once
// The template image cache: silhouettes and weapon art the website publishes as PNG files under
// /loadout-images/<id>.png. A published template never changes, so each is downloaded once and
// kept for good. Safe from any number of threads: one lock per template id.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::loadout_client {

// Letters, digits, '_' and '-', 1 to 64 characters, and not a name Windows reserves for a
// device (CON, NUL, COM1, ...). Everything else is refused before any request or path is made.
bool is_valid_template_id(std::string_view template_id);

// `cache_dir`/<id>.png. The id must be valid.
std::filesystem::path cached_path(const std::filesystem::path& cache_dir,
                                  const std::string& template_id);

// Templates are small drawings; anything wider or taller than this is refused unread.
inline constexpr std::uint32_t MAX_TEMPLATE_SIDE = 4096;

// Width and height from a PNG's signature and header chunk; absent when `bytes` does not start
// like a PNG image or its size is zero or above MAX_TEMPLATE_SIDE.
struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<PngSize> png_size(std::string_view bytes);
// A PNG whose header is sound and whose byte stream ends with the IEND chunk (a cut-off
// download does not).
bool looks_like_complete_png(std::string_view bytes);

// The lock of one template id, made on first use under one guard and kept for the life of the
// process.
std::mutex& template_lock(const std::string& template_id);

// Blocks: the cached file's path, downloading `<website_url>/loadout-images/<id>.png` first when
// it is not cached. Throws std::runtime_error on a refused id, a network failure, a status of
// 400 or above, a reply that is not a whole PNG image, or a file that cannot be written. Never
// call on the UI thread.
std::filesystem::path get_image_path(const std::string& template_id, const std::string& website_url,
                                     const std::filesystem::path& cache_dir);
// The same against config()'s website and LOADOUT_IMAGES_CACHE_DIR.
std::filesystem::path get_image_path(const std::string& template_id);

}  // namespace corvale::loadout_client
