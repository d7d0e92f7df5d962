/*
 * Answers requests for the update manifest, the installer, loadout pictures and two fixed help
 * pages, mostly from files under the data folder. A manifest placed there by hand is passed on;
 * otherwise one is put together from the release version and the installer's hash, size and
 * signature. Signing and the published public key both go through the same stored secret key,
 * which is created by whichever asks first, so the two match. Loadout pictures come from disk when
 * present and are otherwise built from the template. The handlers share one Context by reference.
 */
#include "website.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "artwork.h"
#include "core/app/json_parse.h"

#ifndef CORVALE_RELEASE_VERSION
// Last resort for the manifest's version, used when the build defines none and neither the live
// release version nor the startup option is set.
#define CORVALE_RELEASE_VERSION "0.0.0"
#endif

namespace devserver {

namespace {

namespace fs = std::filesystem;

// The manifest's URL, the path on disk and the download route all use this name, so a change here
// moves them together.
constexpr const char* kInstallerName = "CorvaleSetup.exe";

// False means the file could not be opened. An empty file gives true and an empty string, so
// callers that need content must check it themselves, as signing_key does with the size.
bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string sha256_file_hex(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    char buffer[65536];
    // The last block is usually short, which makes read fail although gcount is positive, so both
    // are tested. A 70000-byte file is hashed as 65536 and then 4464 bytes, and the next read
    // yields 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(md, buffer, static_cast<size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, digest, &len);
    EVP_MD_CTX_free(md);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xa5 becomes "a5". The digits are lowercase, which matters
        // because this text is also part of the signed message.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The id becomes part of a file name, so slashes and dots are refused and it cannot lead out of
// the image folder. The characters are taken as unsigned because isalnum is undefined for negative
// values.
bool valid_template_id(const std::string& id) {
    if (id.empty() || id.size() > 64)
        return false;
    for (unsigned char c : id) {
        if (!(std::isalnum(c) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

constexpr const char* kSigningKeyName = "update_signing_key";

// The secret key (libsodium's 64 bytes, public key included), made once and kept owner-only.
bool signing_key(Context& ctx, unsigned char (&secret)[crypto_sign_SECRETKEYBYTES]) {
    // Held over both reading and creating, so two first requests in this process cannot each make
    // a pair and sign with different keys.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path path = fs::path(ctx.options.data_dir) / kSigningKeyName;
    std::string stored;
    // A key file of any other length is treated as absent and overwritten with a new pair, after
    // which a public key handed out earlier no longer matches new signatures.
    if (read_file(path, stored) && stored.size() == crypto_sign_SECRETKEYBYTES) {
        std::memcpy(secret, stored.data(), stored.size());
        return true;
    }
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_keypair(public_key, secret);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write returns false, so the caller goes without a key this time. The file left
    // behind has the wrong size, and the next call therefore makes a fresh pair.
    const bool written = ::write(fd, secret, sizeof secret) == static_cast<ssize_t>(sizeof secret);
    ::close(fd);
    return written;
}

std::string to_base64(const unsigned char* bytes, size_t size) {
    // The computed length includes the closing NUL, which the resize below removes. A 64-byte
    // signature needs 89 bytes here and ends up as 88 characters.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Base64 Ed25519 signature over version + "\n" + sha256; empty when there is no key.
std::string sign_manifest(Context& ctx, const std::string& version, const std::string& sha256) {
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    if (!signing_key(ctx, secret))
        return {};
    // A verifier has to rebuild exactly these bytes, with one newline between and none at the end.
    // Version "0.0.0" with a 64-digit hash makes a 70-byte message.
    const std::string message = version + "\n" + sha256;
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret);
    sodium_memzero(secret, sizeof secret);
    return to_base64(signature, sizeof signature);
}

void version_manifest(Context& ctx, Call& call) {
    fs::path site = fs::path(ctx.options.data_dir) / "website";
    std::string text;
    // A hand-placed manifest takes priority over everything below and gets no added hash or
    // signature. One that is not an object is answered with 500 rather than silently replaced by a
    // generated manifest.
    if (read_file(site / "version.json", text)) {
        auto parsed = corvale::parse_json<json>(text);
        if (!parsed.is_object()) {
            reply_detail(call.res, 500, "website/version.json is not a JSON object.");
            return;
        }
        call.res.set_header("Cache-Control", "no-cache");
        reply_json(call.res, 200, parsed);
        return;
    }
    std::string version;
    {
        // The version is copied in its own scope so that the release lock is not held while a
        // large installer is hashed.
        std::lock_guard lock(ctx.live.release_mutex);
        version = ctx.live.release_version;
    }
    if (version.empty())
        version = ctx.options.release_version.empty() ? CORVALE_RELEASE_VERSION
                                                      : ctx.options.release_version;
    json manifest{{"version", version},
                  {"url", ctx.base_url + "/downloads/" + kInstallerName},
                  {"notes", "Development build served by corvale-devserver."}};
    fs::path installer = site / "downloads" / kInstallerName;
    std::error_code ec;
    // Without an installer the manifest still names a version and a URL, but carries no sha256,
    // size or signature.
    if (fs::is_regular_file(installer, ec)) {
        // Cached by size and time so a large installer is hashed once.
        static std::mutex mutex;
        static std::string cached_key, cached_digest;
        std::string key =
            std::to_string(fs::file_size(installer, ec)) + ":" +
            std::to_string(fs::last_write_time(installer, ec).time_since_epoch().count());
        // Kept to the end of this block, so simultaneous first requests wait for one hashing
        // instead of each doing it, and the cached digest cannot change between being listed and
        // being signed.
        std::lock_guard lock(mutex);
        if (key != cached_key) {
            cached_digest = sha256_file_hex(installer);
            cached_key = key;
        }
        manifest["sha256"] = cached_digest;
        // The size lets a client accept an installer below its built-in size floor.
        manifest["size"] = static_cast<std::uint64_t>(fs::file_size(installer, ec));
        const std::string signature = sign_manifest(ctx, version, cached_digest);
        if (!signature.empty())
            manifest["signature"] = signature;
    }
    call.res.set_header("Cache-Control", "no-cache");
    reply_json(call.res, 200, manifest);
}

void installer(Context& ctx, Call& call) {
    fs::path path = fs::path(ctx.options.data_dir) / "website" / "downloads" / kInstallerName;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        reply_detail(call.res, 404, "No installer has been published on this development server.");
        return;
    }
    auto size = fs::file_size(path, ec);
    // The providers below run after this handler has returned, so the stream is shared with the
    // lambda that reads it and closes when the last copy of that lambda goes.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    // Chunked mode sends no total length. A read that falls short marks the end: 600000 bytes go
    // out as 262144, 262144 and 75712, and done follows the last. A file that is an exact multiple
    // needs one more, empty read.
    if (ctx.live.installer_chunked) {
        call.res.set_chunked_content_provider(
            "application/octet-stream", [file](size_t, httplib::DataSink& sink) {
                std::vector<char> buffer(262144);
                file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto n = file->gcount();
                if (n > 0 && !sink.write(buffer.data(), static_cast<size_t>(n)))
                    return false;
                if (!*file)
                    sink.done();
                return true;
            });
        return;
    }
    call.res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                                  [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // Sending less than the requested length is allowed; the
                                      // library calls again with the offset moved on. Seeking to
                                      // that offset each time also makes range requests work.
                                      std::vector<char> buffer(std::min<size_t>(length, 262144));
                                      file->seekg(static_cast<std::streamoff>(offset));
                                      file->read(buffer.data(),
                                                 static_cast<std::streamsize>(buffer.size()));
                                      auto n = file->gcount();
                                      // Stops the transfer when the file has become shorter than
                                      // the announced size; otherwise the same offset would be
                                      // asked for again and again.
                                      if (n <= 0)
                                          return false;
                                      return sink.write(buffer.data(), static_cast<size_t>(n));
                                  });
}

void loadout_image(Context& ctx, Call& call) {
    // The route's pattern captures anything before .png, slashes included, so the id has to be
    // checked here before it is used in a path.
    std::string id = call.req.matches[1].str();
    if (!valid_template_id(id)) {
        reply_detail(call.res, 400, "Template ids are letters, digits, '_' and '-' only.");
        return;
    }
    std::string png;
    // A file on disk overrides the built-in picture of the same id, and template_png is asked only
    // when there is none.
    if (!read_file(fs::path(ctx.options.data_dir) / "loadout-images" / (id + ".png"), png)) {
        auto built = template_png(id);
        if (!built) {
            reply_detail(call.res, 404, "Unknown loadout template '" + id + "'.");
            return;
        }
        png = std::move(*built);
    }
    // Clients may keep the picture for 365 days without asking again, so a changed picture under
    // the same id may not reach those who already have it.
    call.res.set_header("Cache-Control", "max-age=31536000, immutable");
    call.res.status = 200;
    call.res.set_content(png, "image/png");
}

// Title and body go into the markup unescaped. The callers here pass fixed text; anything taken
// from a request would have to be escaped first.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{font-family:'Segoe UI',sans-serif;background:#0b0b10;color:#e8e8f0;"
           "max-width:720px;margin:3em auto;padding:0 "
           "1em;line-height:1.5}a{color:#a78bfa}h2{margin-top:"
           "1.6em}</style></head><body>" +
           body + "</body></html>";
}

const char* const kSupportBody = R"html(<h1>Corvale help &amp; support</h1>
<p>This page is served by the Corvale development server.</p>
<h2>Common questions</h2>
<h3 id="open-over-game">How do I open Corvale over my game?</h3>
<p>Press the hotkey shown in Settings, click the floating launcher, or choose "Open Corvale" in the tray menu.</p>
<h3 id="no-language-model">Why does Ondrel say no language model is configured?</h3>
<p>The development server answers without a model unless it was started with <code>--engine upstream</code>.</p>
<h3 id="squads">How do squads work?</h3>
<p>Create a squad and share its invite code; members see each other's notes, reactions and shared Codices.</p>
<h2>Contact</h2>
<p>Use the support form linked from the program's Help menu.</p>)html";

const char* const kGetStartedBody = R"html(<h1>Get started with Corvale</h1>
<ol><li>Download and run the installer.</li><li>Sign in or create an account.</li>
<li>Start a game and press the hotkey to ask Ondrel.</li></ol>
<p>Development builds update by installing a new build by hand.</p>)html";

}  // namespace

// Derives the public half from the stored secret key, so there is no second file to keep in step.
// Calling this before any manifest was signed creates the pair.
std::string update_public_key_base64(Context& ctx) {
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    if (!signing_key(ctx, secret))
        return {};
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(public_key, secret);
    sodium_memzero(secret, sizeof secret);
    return to_base64(public_key, sizeof public_key);
}

void register_website_routes(Api& api) {
    // The lambdas below keep this reference, so the Context must outlive the routes.
    Context& ctx = api.context();
    using F = Api::Flags;
    api.add("GET", "/version.json", F::kNone, [&ctx](Call& c) { version_manifest(ctx, c); });
    api.add("GET", std::string("/downloads/") + kInstallerName, F::kNone,
            [&ctx](Call& c) { installer(ctx, c); });
    api.add("GET", R"(/loadout-images/(.*)\.png)", F::kNone,
            [&ctx](Call& c) { loadout_image(ctx, c); });
    api.add("GET", "/support.html", F::kNone, [](Call& c) {
        c.res.set_content(page("Corvale help & support", kSupportBody), "text/html; charset=utf-8");
    });
    api.add("GET", "/get-started.html", F::kNone, [](Call& c) {
        c.res.set_content(page("Get started with Corvale", kGetStartedBody),
                          "text/html; charset=utf-8");
    });
}

}  // namespace devserver
