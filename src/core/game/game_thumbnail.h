#pragma once
// Game cover artwork fetched through the backend and cached on disk for 30 days. Two files per
// game share a base name: the SHA-256 of "v2:" and the normalised name, with ".img" (the bytes
// as received) and ".json" (`fetched_at`, `attribution_url`).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

struct ApiContext;

inline constexpr double CACHE_SECONDS = 2592000;  // 30 days
inline constexpr std::string_view DEFAULT_ARTWORK_ATTRIBUTION_URL = "https://rawg.io/";
inline constexpr long ARTWORK_TIMEOUT_S = 20;
// Covers are a few hundred kilobytes; a reply beyond this is treated as a failed transfer.
inline constexpr std::size_t MAX_ARTWORK_BYTES = 16u * 1024 * 1024;

struct GameThumbnail {
    std::filesystem::path image_path;
    std::string attribution_url;
};

// What one artwork request brought back. `error` is set when no complete reply arrived
// (unreachable, time-out, reply too large); then `status` is 0.
struct ArtworkReply {
    long status = 0;
    std::string body;
    std::optional<std::string> attribution_url;  // X-Artwork-Attribution-Url
    std::optional<std::string> error;
};

// GET /game-art/thumbnail?game_name=… with the bearer token.
using ArtworkFetch =
    std::function<ArtworkReply(const std::string& game_name, const std::string& token)>;

// Everything the lookup touches, so tests can replace the clock, the token and the network.
struct ThumbnailEnv {
    std::filesystem::path cache_dir;
    std::function<std::optional<std::string>()> token;
    ArtworkFetch fetch;
    std::function<double()> now;  // seconds since the Unix epoch
};

// The program's environment: the game-art folder, the held sign-in token and the backend.
ThumbnailEnv default_thumbnail_env();

// The backend request over `api` (base URL and session).
ArtworkFetch backend_artwork_fetch(const ApiContext& api);

// 64 lower-case hex digits: SHA-256 of "v2:" + normalise_game_name(name).
std::string thumbnail_cache_key(std::string_view game_name);

// (image path, attribution) from the cache or the backend; absent for no name, "general",
// no token, an error status, or a failure with nothing cached. A network failure falls back to
// an expired cached image with the default attribution.
std::optional<GameThumbnail> get_game_thumbnail(const std::string& game_name,
                                                const ThumbnailEnv& env);
std::optional<GameThumbnail> get_game_thumbnail(const std::string& game_name);

}  // namespace corvale
