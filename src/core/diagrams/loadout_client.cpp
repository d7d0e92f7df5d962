/*
 * Serves template images from a disk cache, fetching over HTTP on a miss. An id is checked first,
 * then the cache is looked up, then the lookup is repeated under that id's lock before any
 * download. A reply reaches the disk only after its PNG header and ending have been checked, and
 * it gets there through a temporary file and a rename. This order matters because later calls
 * accept a cached file by its existence alone and never look inside it.
 */
#include "core/diagrams/loadout_client.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/app/config.h"
#include "core/services/http.h"

namespace corvale::loadout_client {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// A template is a small drawing; this bounds what one reply may hold.
constexpr size_t kMaxTemplateBytes = 8u * 1024 * 1024;

// Big-endian read; the caller must make sure that at + 3 is inside `b`. The cast to uint8 comes
// first because a plain char may be signed, and a byte of 0x80 or above would then spread its sign
// into the higher bits.
std::uint32_t be32(std::string_view b, size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) |
           (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Compares in upper case, so "nul" and "Com7" are caught as well. The four-character test lets
// "com" and "com10" through.
bool reserved_device_name(std::string_view id) {
    std::string upper;
    for (char c : id)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* n : kNames)
        if (upper == n)
            return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           upper[3] >= '0' && upper[3] <= '9';
}

// Writes `bytes` to `target` + ".tmp" and renames it over `target`; the temporary file never
// stays behind.
void write_atomically(const fs::path& target, std::string_view bytes) {
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec;
    // A failure here is not reported on its own: without the folder the open below fails, and that
    // throws.
    fs::create_directories(target.parent_path(), ec);
    {
        // Opened by path, not by a narrow name: the data folder may hold any character.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a full disk can show up here as a failed stream,
        // before the rename makes the file visible.
        if (out)
            out.close();
        if (!out) {
            fs::remove(tmp, ec);
            throw std::runtime_error("Cannot write " + path_to_utf8(tmp));
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        // A second error code keeps `ec` intact for the message below.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error("Cannot store " + path_to_utf8(target) + ": " + ec.message());
    }
}

}  // namespace

bool is_valid_template_id(std::string_view id) {
    if (id.empty() || id.size() > 64)
        return false;
    const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return plain && !reserved_device_name(id);
}

fs::path cached_path(const fs::path& cache_dir, const std::string& template_id) {
    return cache_dir / (template_id + ".png");
}

// The 33 bytes are the signature (8), the chunk's length (4), type (4), data (13) and CRC (4).
// Testing the size first keeps the reads at offsets 8, 16 and 20 in bounds.
std::optional<PngSize> png_size(std::string_view b) {
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (b.size() < 33 || b.substr(0, 8) != kPngSignature || be32(b, 8) != 13 ||
        b.substr(12, 4) != "IHDR")
        return std::nullopt;
    PngSize size{be32(b, 16), be32(b, 20)};
    if (size.width == 0 || size.height == 0 || size.width > MAX_TEMPLATE_SIDE ||
        size.height > MAX_TEMPLATE_SIDE)
        return std::nullopt;
    return size;
}

bool looks_like_complete_png(std::string_view b) {
    // The last chunk is IEND: zero length, its type, and its fixed CRC.
    static constexpr std::string_view kIend = {"\0\0\0\0IEND\xae\x42\x60\x82", 12};
    // Needs at least 33 + 12 = 45 bytes, so the ending cannot overlap the header. The chunks
    // between the two are not examined.
    return png_size(b).has_value() && b.size() >= 33 + kIend.size() &&
           b.substr(b.size() - kIend.size()) == kIend;
}

// The returned reference stays valid after `guard` is released: the mutex lives on the heap behind
// a unique_ptr, and entries are never erased.
std::mutex& template_lock(const std::string& template_id) {
    // Leaked on purpose: workers may still hold a lock while the process ends.
    static std::mutex* guard = new std::mutex;
    static auto* locks = new std::map<std::string, std::unique_ptr<std::mutex>>;
    std::lock_guard<std::mutex> hold(*guard);
    std::unique_ptr<std::mutex>& slot = (*locks)[template_id];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

fs::path get_image_path(const std::string& template_id, const std::string& website_url,
                        const fs::path& cache_dir) {
    // Must come before the id is used, since it becomes part of both a file name and a URL. The
    // message quotes at most 80 characters of it.
    if (!is_valid_template_id(template_id))
        throw std::runtime_error("Refused template id '" + template_id.substr(0, 80) + "'");
    const fs::path path = cached_path(cache_dir, template_id);
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return path;
    std::lock_guard<std::mutex> hold(template_lock(template_id));
    // A thread that waited for the lock finds the file its predecessor stored and skips the
    // download.
    if (fs::is_regular_file(path, ec))
        return path;
    HttpRequest request;
    request.url = website_url + "/loadout-images/" + template_id + ".png";
    request.timeout_s = 20;
    request.max_reply_bytes = kMaxTemplateBytes;
    // Runs with the id's lock held, so one id is fetched by one thread at a time while other ids
    // proceed. The lock also keeps two threads from writing the same ".tmp" file.
    const HttpResponse reply = http_request(request);
    if (reply.error)
        throw std::runtime_error(*reply.error);
    if (reply.status == 0)
        throw std::runtime_error("No reply from " + request.url);
    if (reply.status >= 400)
        throw std::runtime_error("HTTP " + std::to_string(reply.status) + " for " + request.url);
    if (!png_size(reply.body))
        throw std::runtime_error("Not a usable PNG image: " + request.url);
    if (!looks_like_complete_png(reply.body))
        throw std::runtime_error("Incomplete PNG image: " + request.url);
    write_atomically(path, reply.body);
    return path;
}

fs::path get_image_path(const std::string& template_id) {
    return get_image_path(template_id, config().WEBSITE_URL, config().LOADOUT_IMAGES_CACHE_DIR);
}

}  // namespace corvale::loadout_client
