/*
 * Streams the release installer to disk while hashing it, and reports success only when transfer,
 * length and digest all pass. download_installer hands the work to download_once, where the
 * reply-head and data callbacks record why they stopped a transfer and the checks afterwards turn
 * the first problem found into the failure text. The callbacks share the chunk buffer, the byte
 * count and the hash. The file must be flushed and closed before its size is checked.
 */
#include "core/update/installer_download.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "core/app/config.h"
#include "core/services/http.h"
#include "core/update/update_integrity.h"

namespace corvale {

namespace {

std::string first12(const std::string& text) {
    return text.substr(0, 12);
}

// Tests the start of the lower-cased type because parameters may follow it: "Text/HTML;
// charset=utf-8" counts as HTML.
bool is_html(const std::string& content_type) {
    std::string lowered;
    for (char c : content_type)
        lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lowered.rfind("text/html", 0) == 0 || lowered.rfind("application/xhtml", 0) == 0;
}

}  // namespace

std::string installer_url(const InstallerDownload& download) {
    std::string query;
    // download_once turns away a missing digest before it builds the address, so the time branch
    // serves code that calls installer_url directly.
    if (download.expected_sha256 && !download.expected_sha256->empty()) {
        query = url_encode(*download.expected_sha256);
    } else {
        const long long now = download.now_seconds ? download.now_seconds()
                                                   : static_cast<long long>(std::time(nullptr));
        query = std::to_string(now);
    }
    return download.website_url + "/downloads/CorvaleSetup.exe?sha256=" + query;
}

namespace {

InstallerDownloadResult download_once(const InstallerDownload& download,
                                      const std::function<void(const std::string&)>& status,
                                      int progress_interval_ms) {
    InstallerDownloadResult result;
    // Returns a copy of result as it stands, so a failure after the transfer still carries the
    // byte count, and a digest mismatch also carries the computed digest.
    auto fail = [&result](std::string why) {
        result.ok = false;
        result.failure = std::move(why);
        return result;
    };
    // An unchecked installer is never started, so there is no point fetching one.
    if (!download.expected_sha256 || !is_sha256_hex(*download.expected_sha256))
        return fail(
            "The update manifest has no checksum - refusing to run an unchecked "
            "installer.");

    std::ofstream out(download.target, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail("Cannot write the installer to " + path_to_utf8(download.target) + ".");

    HttpRequest request;
    request.url = installer_url(download);
    request.timeout_s = download.timeout_s;
    request.same_origin_redirects_only = true;
    // With a manifest size the limit is exactly that size, so a single extra byte stops the
    // transfer.
    const std::uint64_t limit =
        download.expected_size ? *download.expected_size : MAX_INSTALLER_BYTES;
    request.max_reply_bytes = static_cast<size_t>(limit);

    long long expected = 0;  // Content-Length, 0 when absent
    std::string refused_head;
    // Judges the reply by its head. The reason is kept in refused_head because this callback can
    // return only a yes or no; the checks after the transfer read it.
    request.on_reply_head = [&](long long length, const std::string& type) {
        expected = length > 0 ? length : 0;
        if (is_html(type)) {
            refused_head =
                "The server answered with a web page (" + type + ") instead of the installer.";
            return false;
        }
        // Without a Content-Length there is nothing to compare yet, and the size is left to the
        // check of the file on disk.
        if (download.expected_size && expected > 0 &&
            static_cast<std::uint64_t>(expected) != *download.expected_size) {
            refused_head = "The installer is " + std::to_string(expected) +
                           " bytes, the manifest says " + std::to_string(*download.expected_size) +
                           " - aborting.";
            return false;
        }
        return true;
    };

    Sha256Stream hash;
    std::string chunk;
    chunk.reserve(UPDATE_DOWNLOAD_CHUNK);
    std::uint64_t received = 0;
    bool write_failed = false;
    bool too_long = false;
    auto last_status = std::chrono::steady_clock::now();
    auto show_progress = [&] {
        last_status = std::chrono::steady_clock::now();
        if (!status)
            return;
        // The division rounds down, so 199 of 200 bytes shows 99% and 100% appears only once
        // everything announced has arrived.
        if (expected > 0)
            status(std::string(DOWNLOADING_TEXT) + " " +
                   std::to_string(received * 100 / static_cast<std::uint64_t>(expected)) + "%");
        else
            status(DOWNLOADING_TEXT);
    };
    // Hash and file take the same bytes in the same order, which is what lets the digest speak for
    // the file. An empty chunk succeeds without doing anything, so the closing call is harmless
    // when the data ended on a chunk boundary.
    auto flush_chunk = [&] {
        if (chunk.empty())
            return true;
        hash.update(chunk);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
        if (!out) {
            write_failed = true;
            return false;
        }
        return true;
    };
    const auto interval = std::chrono::milliseconds(progress_interval_ms);
    const HttpResponse response = http_stream(
        request,
        [&](std::string_view piece) {
            // Checked before the piece is buffered, so nothing past the limit is hashed or
            // written.
            if (received + piece.size() > limit) {
                too_long = true;
                return false;
            }
            // A piece can straddle chunks. With 262000 bytes buffered, a piece of 1000 gives 144
            // to fill the chunk, which is flushed, and the other 856 start the next one.
            while (!piece.empty()) {
                const size_t take = std::min(piece.size(), UPDATE_DOWNLOAD_CHUNK - chunk.size());
                chunk.append(piece.substr(0, take));
                piece.remove_prefix(take);
                received += take;
                if (chunk.size() == UPDATE_DOWNLOAD_CHUNK) {
                    if (!flush_chunk())
                        return false;
                    show_progress();
                }
            }
            // Keeps the status line moving on a slow connection, where filling a whole chunk may
            // take long. show_progress resets the timer, so a chunk just reported isn't reported
            // again at once.
            if (std::chrono::steady_clock::now() - last_status >= interval)
                show_progress();
            return true;
        },
        nullptr, "update-download-closer");
    // The last bytes rarely fill a chunk and are still in memory here. Closing comes before the
    // tests below because a buffered write may fail only at that point, which out.fail() then
    // shows.
    const bool flushed = flush_chunk();
    out.close();
    result.bytes = received;

    // The reasons noted by the callbacks are tested ahead of response.error, so the log gets the
    // specific cause and not a general transfer error.
    if (!refused_head.empty())
        return fail(refused_head);
    if (write_failed || !flushed || out.fail())
        return fail("Cannot write the installer to " + path_to_utf8(download.target) + ".");
    if (too_long)
        return fail("The installer is longer than " + std::to_string(limit) + " bytes - aborting.");
    // A connection lost midway can leave both an error and a short count. The error is passed over
    // in that case, so the message below can say how many bytes are missing.
    const bool short_of_expected = expected > 0 && received < static_cast<std::uint64_t>(expected);
    if (response.error && !short_of_expected)
        return fail(*response.error);
    if (!response.error && response.status != 200)
        return fail("HTTP " + std::to_string(response.status) + " for the installer.");
    if (expected > 0 && status)
        show_progress();
    if (short_of_expected)
        return fail("Download incomplete (" + std::to_string(received) + " of " +
                    std::to_string(expected) + " bytes) - aborting to avoid a broken install.");

    std::error_code ec;
    // Measures the stored file, not the received count, so the checks below apply to what would be
    // started.
    const std::uint64_t on_disk = std::filesystem::file_size(download.target, ec);
    if (ec)
        return fail("Cannot read the downloaded installer: " + ec.message());
    if (download.expected_size) {
        if (on_disk != *download.expected_size)
            return fail("Downloaded file is " + std::to_string(on_disk) +
                        " bytes, the manifest says " + std::to_string(*download.expected_size) +
                        " - aborting.");
    } else if (on_disk < MIN_INSTALLER_BYTES) {
        // The 20 MiB floor matters only without a manifest size; with one, the exact comparison
        // above replaces it.
        return fail("Downloaded file looks far too small for a real installer - aborting.");
    }
    result.sha256 = hash.finish_hex();
    if (result.sha256.empty())
        return fail("The installer's checksum could not be computed.");
    if (!digests_match(result.sha256, *download.expected_sha256))
        return fail("Downloaded file's checksum doesn't match the server's - got " +
                    first12(result.sha256) + "..., expected " + first12(*download.expected_sha256) +
                    "... - aborting rather than install a corrupted file.");
    result.ok = true;
    return result;
}

}  // namespace

InstallerDownloadResult download_installer(const InstallerDownload& download,
                                           const std::function<void(const std::string&)>& status,
                                           int progress_interval_ms) {
    InstallerDownloadResult result = download_once(download, status, progress_interval_ms);
    if (!result.ok) {
        // A rejected installer is never left behind where it could be started by hand.
        std::error_code ec;
        // download_once has returned, so its stream is closed and no longer holds the file open,
        // which would block removal on Windows. The error code keeps a failed removal from
        // throwing or replacing the download's own failure text. A missing digest also ends here,
        // which clears any file from an earlier attempt.
        std::filesystem::remove(download.target, ec);
    }
    return result;
}

}  // namespace corvale
