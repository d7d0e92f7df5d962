/*
 * Fetches Vosk's model list, picks a small US English model, downloads its zip archive and unpacks
 * it into the cache. The zip reader works on the archive in memory: it checks the whole central
 * directory before it touches the disk, then inflates and checksums one entry at a time. Files go
 * to a staging folder that is renamed to the final name once every entry is written. Failures are
 * thrown as exceptions, and network access goes through a replaceable fetch function.
 */
#include "core/voice/vosk_model_download.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/app/json_parse.h"
#include "core/services/digest.h"
#include "core/services/http.h"

namespace corvale::voice {

namespace fs = std::filesystem;

namespace {

// 4 MiB, passed to the fetch function as the limit for the list alone; the archive has its own
// limit.
constexpr size_t MAX_MODEL_LIST_BYTES = 4u * 1024 * 1024;
constexpr long MODEL_FETCH_TIMEOUT_S = 30;

// Throws and never returns, so code after a failed check can rely on that check having passed.
[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("Vosk model archive refused: " + why);
}

// Reads a little-endian number of up to 4 bytes, the byte order zip uses, and refuses the archive
// if it would run past the end. The bytes 50 4B 05 06 give 0x06054b50.
uint32_t le(std::string_view b, size_t at, size_t width) {
    if (at + width > b.size())
        refuse("it is truncated");
    uint32_t v = 0;
    // The cast through unsigned char matters: a plain char of 0x80 or more could be sign-extended
    // and set the higher bits.
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// The name becomes a folder directly under the cache, so separators, "." and ".." are ruled out.
// "vosk-model-small-en-us-0.15" passes.
bool plain_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 128)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// One file as the central directory describes it. The name still includes the model folder, and
// local_offset counts from the start of the archive.
struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressed = 0;
    uint32_t size = 0;
    uint32_t local_offset = 0;
};

// The path inside `folder` an entry names, or a refusal.
fs::path inner_path(const std::string& name, const std::string& folder) {
    // Backslashes and colons are refused because Windows reads them as separators and drive or
    // stream marks, and a zero byte because it would cut the path short in system calls.
    if (name.empty() || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos || name.find('\0') != std::string::npos ||
        name.front() == '/') {
        refuse("entry '" + name + "' is not a relative path");
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // With `<=`, a name ending in a slash yields one last empty part, so "m/am/" gives m, am and
    // "". The loop below drops that empty part.
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    // The first part must equal the folder and is then dropped, so "m/am/final.mdl" in folder "m"
    // becomes "am/final.mdl". The folder's own entry "m/" becomes an empty path.
    if (parts.front() != folder)
        refuse("entry '" + name + "' lies outside " + folder + "/");
    fs::path inner;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "..")
            refuse("entry '" + name + "' climbs out with ..");
        if (parts[i].empty() || parts[i] == ".")
            continue;
        inner /= parts[i];
    }
    return inner;
}

std::string inflate_entry(std::string_view data, const Entry& e) {
    // Method 0 is stored without compression, so both sizes must agree; method 8 is deflate.
    if (e.method == 0) {
        if (e.compressed != e.size)
            refuse("entry '" + e.name + "' has inconsistent sizes");
        return std::string(data);
    }
    if (e.method != 8)
        refuse("entry '" + e.name + "' uses an unknown compression");
    // Allocates the declared size up front. unpack_model_archive has by then checked the sum of
    // these sizes against its limit.
    std::string out(e.size, '\0');
    z_stream z{};
    // Negative window bits select raw deflate, because zip entries carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        refuse("zlib could not start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The whole input and output are available, so one call with Z_FINISH must reach the end of
    // the stream. inflateEnd runs before the result is judged, so a refusal doesn't leak zlib's
    // state.
    const int rc = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // More output than declared leaves avail_out at 0 without the stream's end.
    if (rc != Z_STREAM_END || produced != e.size)
        refuse("entry '" + e.name + "' is damaged");
    return out;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + path.string());
}

}  // namespace

// Returns the first suitable entry in list order. Unsuitable entries are skipped rather than
// failing the whole list.
std::optional<VoskModelChoice> choose_english_model(std::string_view model_list_json) {
    const auto list = parse_json<nlohmann::json>(model_list_json);
    if (!list.is_array())
        return std::nullopt;
    for (const auto& m : list) {
        if (!m.is_object())
            continue;
        // A missing key or a non-string value reads as "", so an entry without a language or type
        // fails the test below.
        const auto text = [&](const char* key) {
            const auto it = m.find(key);
            return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        if (text("lang") != "en-us" || text("type") != "small" || text("obsolete") == "true")
            continue;
        VoskModelChoice choice{text("name"), text("url"), text("md5")};
        if (!plain_folder_name(choice.name) || choice.url.rfind("https://", 0) != 0)
            continue;
        return choice;
    }
    return std::nullopt;
}

void unpack_model_archive(std::string_view bytes, const std::string& folder, const fs::path& dest) {
    if (!plain_folder_name(folder))
        refuse("'" + folder + "' is not a folder name");
    // End of the central directory: 22 bytes plus a comment of at most 65535.
    size_t eocd = std::string_view::npos;
    if (bytes.size() >= 22) {
        const size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
        // Searches backwards from the last place the 22-byte record can start. The decrement
        // happens in the condition, so `lowest` itself is still tested: a 100-byte archive is
        // tried from offset 78 down to 0. Without an archive comment the first try hits.
        for (size_t at = bytes.size() - 22 + 1; at-- > lowest;) {
            if (le(bytes, at, 4) == 0x06054b50) {
                eocd = at;
                break;
            }
        }
    }
    if (eocd == std::string_view::npos)
        refuse("it is not a zip archive");
    const uint32_t count = le(bytes, eocd + 10, 2);
    const uint32_t cd_offset = le(bytes, eocd + 16, 4);
    // All-ones values mark fields whose real value is held in zip64 records, which this reader
    // doesn't parse.
    if (cd_offset == 0xFFFFFFFFu || count == 0xFFFFu)
        refuse("zip64 archives are not models");

    std::vector<Entry> files;
    std::vector<fs::path> dirs;
    std::vector<fs::path> file_paths;
    // 64 bits wide because the sum of many 32-bit sizes could wrap around and slip under the
    // limit.
    uint64_t unpacked = 0;
    size_t at = cd_offset;
    for (uint32_t i = 0; i < count; ++i) {
        if (le(bytes, at, 4) != 0x02014b50)
            refuse("its central directory is damaged");
        const uint32_t made_by = le(bytes, at + 4, 2);
        const uint32_t flags = le(bytes, at + 8, 2);
        Entry e;
        e.method = static_cast<uint16_t>(le(bytes, at + 10, 2));
        e.crc = le(bytes, at + 16, 4);
        e.compressed = le(bytes, at + 20, 4);
        e.size = le(bytes, at + 24, 4);
        const uint32_t name_len = le(bytes, at + 28, 2);
        const uint32_t extra_len = le(bytes, at + 30, 2);
        const uint32_t comment_len = le(bytes, at + 32, 2);
        const uint32_t external = le(bytes, at + 38, 4);
        e.local_offset = le(bytes, at + 42, 4);
        if (at + 46 + name_len > bytes.size())
            refuse("it is truncated");
        e.name = std::string(bytes.substr(at + 46, name_len));
        // Moves to the next record: 46 fixed bytes plus the three variable parts. With a name of
        // 20 bytes and no extra field or comment that is 66 bytes.
        at += 46 + name_len + extra_len + comment_len;

        const fs::path inner = inner_path(e.name, folder);
        // For archives made on Unix (3 in the high byte of made_by), the upper half of the
        // external attributes holds the file mode, and 0120000 is the type of a symbolic link.
        const uint32_t unix_type = (external >> 16) & 0170000;
        if ((made_by >> 8) == 3 && unix_type == 0120000)
            refuse("entry '" + e.name + "' is a link");
        if (flags & 1u)
            refuse("entry '" + e.name + "' is encrypted");
        if (e.compressed == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu || e.local_offset == 0xFFFFFFFFu)
            refuse("zip64 archives are not models");
        // Zip marks a folder by a trailing slash. inner_path has already refused empty names, so
        // back() has a character to read.
        if (e.name.back() == '/') {
            dirs.push_back(inner);
            continue;
        }
        // A file entry named just like the model folder, with nothing after it, would otherwise
        // target the staging folder itself.
        if (inner.empty())
            refuse("entry '" + e.name + "' has no file name");
        unpacked += e.size;
        if (unpacked > MAX_MODEL_UNPACKED_BYTES)
            refuse("it unpacks to more than a model holds");
        // files and file_paths grow together, so one index serves both in the loop below.
        files.push_back(e);
        file_paths.push_back(inner);
    }

    // Unpacked beside the final folder, which replaces an incomplete one only when all is in.
    std::error_code ec;
    fs::create_directories(dest, ec);
    const fs::path staging = dest / (".unpacking-" + folder);
    // Clears what an interrupted run may have left, so old files can't end up in the new model.
    fs::remove_all(staging, ec);
    try {
        fs::create_directories(staging);
        for (const auto& d : dirs)
            fs::create_directories(staging / d);
        for (size_t i = 0; i < files.size(); ++i) {
            const Entry& e = files[i];
            if (le(bytes, e.local_offset, 4) != 0x04034b50)
                refuse("entry '" + e.name + "' has no local header");
            // The data follows the local header: 30 fixed bytes plus the name and extra lengths
            // given there. These are read again because the local extra field may differ in length
            // from the central one. With offset 0, a 10-byte name and no extra field, the data
            // starts at 40.
            const size_t data_at = e.local_offset + 30 + le(bytes, e.local_offset + 26, 2) +
                                   le(bytes, e.local_offset + 28, 2);
            if (data_at + e.compressed > bytes.size())
                refuse("it is truncated");
            const std::string content = inflate_entry(bytes.substr(data_at, e.compressed), e);
            // The checksum covers the unpacked content, so it is compared only after inflating and
            // before anything is written.
            if (crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                      static_cast<uInt>(content.size())) != e.crc) {
                refuse("entry '" + e.name + "' fails its checksum");
            }
            const fs::path target = staging / file_paths[i];
            // An archive needn't list its folders, so each file's parent is created here as well.
            fs::create_directories(target.parent_path());
            write_bytes(target, content);
        }
        const fs::path final_dir = dest / folder;
        // The old folder has to go first, because renaming onto a folder that still has files in
        // it fails.
        fs::remove_all(final_dir);
        fs::rename(staging, final_dir);
    } catch (...) {
        // The error_code overload keeps a failed cleanup from replacing the exception that is
        // rethrown next.
        fs::remove_all(staging, ec);
        throw;
    }
}

ModelFetch default_model_fetch() {
    return [](const std::string& url, size_t max_bytes) {
        HttpRequest request;
        request.url = url;
        request.timeout_s = MODEL_FETCH_TIMEOUT_S;
        request.max_reply_bytes = max_bytes;
        const HttpResponse response = http_request(request);
        // A transport error and any status other than 200 both become exceptions naming the URL,
        // so the caller handles one kind of failure.
        if (response.error)
            throw std::runtime_error(url + ": " + *response.error);
        if (response.status != 200)
            throw std::runtime_error(url + " answered " + std::to_string(response.status));
        return response.body;
    };
}

// The fetch function is a parameter, so the steps can run without a network. Each step throws on
// failure, and the returned path is the folder unpack_model_archive has just put in place.
fs::path download_english_model(const fs::path& cache, const ModelFetch& fetch,
                                const std::string& list_url) {
    std::string list;
    try {
        list = fetch(list_url, MAX_MODEL_LIST_BYTES);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("could not fetch Vosk's model-list: ") + e.what());
    }
    const auto choice = choose_english_model(list);
    if (!choice)
        throw std::runtime_error("Vosk's model-list names no small en-us model");
    std::string archive;
    try {
        archive = fetch(choice->url, MAX_MODEL_ARCHIVE_BYTES);
    } catch (const std::exception& e) {
        // Names the model-list here too, because voice_error_text looks for that marker to show
        // the internet message.
        throw std::runtime_error("could not download the model of Vosk's model-list: " +
                                 std::string(e.what()));
    }
    // Compares the archive as downloaded, before any of it is parsed. A list entry without an MD5
    // skips this step and relies on the checksums of the single entries.
    if (!choice->md5.empty() && md5_hex(archive) != choice->md5)
        refuse("its MD5 is not the listed one");
    unpack_model_archive(archive, choice->name, cache);
    return cache / choice->name;
}

}  // namespace corvale::voice
