/*
 * Finds cover artwork for a game, first in a disk cache and then through the fetch function in
 * `ThumbnailEnv`. A fresh image and metadata pair is answered without token or network; otherwise
 * a reply with status 200 is stored and returned. If the transfer or the storing fails, an image
 * already on disk serves whatever its age.
 */
#include "core/game/game_thumbnail.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/app/config.h"
#include "core/app/json_store.h"
#include "core/game/game_name.h"
#include "core/services/auth_session.h"
#include "core/services/digest.h"

namespace corvale {

namespace {

namespace fs = std::filesystem;

void warn(const std::string& text) {
    std::printf("[WARNING] %s\n", text.c_str());
    std::fflush(stdout);
}

// The overloads taking an error code report false instead of throwing when a path cannot be
// examined.
bool both_exist(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::is_regular_file(a, ec) && fs::is_regular_file(b, ec);
}

// The stored fetch time and attribution; absent when the file is unreadable or not ours.
struct CacheMeta {
    double fetched_at = 0;
    std::string attribution_url;
};

// An absent result makes the cached pair count as missing, so the lookup goes on to fetch again.
std::optional<CacheMeta> read_meta(const fs::path& file) {
    // Metadata is a line of JSON; anything large is not ours.
    const std::optional<json> meta = read_json_file(file, 64 * 1024);
    if (!meta || !meta->is_object())
        return std::nullopt;
    const auto fetched = meta->find("fetched_at");
    if (fetched == meta->end() || !fetched->is_number())
        return std::nullopt;
    CacheMeta result;
    result.fetched_at = fetched->get<double>();
    const auto url = meta->find("attribution_url");
    if (url != meta->end() && url->is_string() && !url->get<std::string>().empty())
        result.attribution_url = url->get<std::string>();
    else
        result.attribution_url = std::string(DEFAULT_ARTWORK_ATTRIBUTION_URL);
    return result;
}

// Empty on success, else the error text.
std::string write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot open " + path_to_utf8(file) + " for writing";
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failure such as a full disk may only show in the stream
    // state afterwards.
    out.close();
    if (!out)
        return "cannot write " + path_to_utf8(file);
    return "";
}

// Stores the fetched image and its metadata. Empty on success, else the error text.
std::string store(const fs::path& image, const fs::path& meta_file, const std::string& body,
                  const std::string& attribution, double now) {
    // The temporary file sits beside the image, so the rename stays on one file system and a
    // half-written image never carries the final name.
    fs::path tmp = image;
    tmp += ".tmp";
    if (std::string error = write_bytes(tmp, body); !error.empty()) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return error;
    }
    std::error_code ec;
    fs::rename(tmp, image, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return "cannot replace " + path_to_utf8(image);
    }
    json meta = json::object();
    meta["fetched_at"] = now;
    meta["attribution_url"] = attribution;
    // Written after the image, so a new fetch time never vouches for an old picture. If this
    // fails, the new image is already in place and the caller's fallback finds it.
    if (auto error = atomic_write_json(meta_file, meta, std::nullopt))
        return *error;
    return "";
}

}  // namespace

std::string thumbnail_cache_key(std::string_view game_name) {
    // Spellings that normalise alike, such as "Apex  Legends" and "apex legends", share one cache
    // entry, and the hex digest is a valid file name whatever the game's name contains.
    return sha256_hex("v2:" + normalise_game_name(game_name));
}

std::optional<GameThumbnail> get_game_thumbnail(const std::string& game_name,
                                                const ThumbnailEnv& env) {
    const std::string name = strip_game_name(game_name);
    // Compared in normalised form, so "General" and " GENERAL " stop here as well.
    if (name.empty() || normalise_game_name(name) == "general")
        return std::nullopt;

    std::error_code ec;
    fs::create_directories(env.cache_dir, ec);
    if (ec) {
        warn("Could not create game artwork cache: " + ec.message());
        return std::nullopt;
    }
    const std::string key = thumbnail_cache_key(name);
    const fs::path image = env.cache_dir / (key + ".img");
    const fs::path meta_file = env.cache_dir / (key + ".json");
    // Read once, so the same moment judges the cached copy's age and stamps a newly fetched one.
    const double now = env.now();

    if (both_exist(image, meta_file)) {
        // The comparison is strict: a copy exactly 2592000 seconds old has expired.
        if (auto meta = read_meta(meta_file); meta && now - meta->fetched_at < CACHE_SECONDS)
            return GameThumbnail{image, meta->attribution_url};
    }

    // Asked for only after the cache has missed, so fresh artwork shows without a sign-in. Without
    // a token the lookup ends here, even if an expired image exists.
    const std::optional<std::string> token = env.token ? env.token() : std::nullopt;
    if (!token)
        return std::nullopt;

    // The backend receives the trimmed name with its original case; only the cache key uses the
    // normalised form.
    const ArtworkReply reply = env.fetch(name, *token);
    std::string error;
    if (reply.error) {
        error = *reply.error;
    } else if (reply.status != 200) {
        // The backend answered and has nothing for us: no stale image then.
        return std::nullopt;
    } else {
        const std::string attribution = reply.attribution_url && !reply.attribution_url->empty()
                                            ? *reply.attribution_url
                                            : std::string(DEFAULT_ARTWORK_ATTRIBUTION_URL);
        error = store(image, meta_file, reply.body, attribution, now);
        if (error.empty())
            return GameThumbnail{image, attribution};
    }

    // Reached after a failed transfer or a failed store, with `error` holding the text of
    // whichever it was.
    warn("Could not fetch game thumbnail for '" + name + "': " + error);
    // Neither age nor metadata is consulted here, so the image serves even when its ".json" file
    // is missing or unreadable.
    if (fs::is_regular_file(image, ec))
        return GameThumbnail{image, std::string(DEFAULT_ARTWORK_ATTRIBUTION_URL)};
    return std::nullopt;
}

ThumbnailEnv default_thumbnail_env() {
    ThumbnailEnv env;
    env.cache_dir = config().GAME_ART_CACHE_DIR;
    // Runs at each lookup that needs it, so the token is the one the session gives at that moment.
    env.token = [] { return default_api_context().session->get_token(); };
    env.fetch = backend_artwork_fetch(default_api_context());
    // The wall clock is needed because fetch times are stored and compared in later runs; a steady
    // clock has no fixed starting point.
    env.now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    return env;
}

std::optional<GameThumbnail> get_game_thumbnail(const std::string& game_name) {
    return get_game_thumbnail(game_name, default_thumbnail_env());
}

}  // namespace corvale
