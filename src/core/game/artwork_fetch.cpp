// The artwork request. It needs one response header (the attribution address), which the shared
// HTTP facility does not hand back, so it drives libcurl itself with the same conventions:
// certificate checks on, the same trust bundle, a fresh connection, the time-out bounding the
// set-up and each wait for data.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "core/game/game_thumbnail.h"
#include "core/services/auth_session.h"
#include "core/services/http.h"

namespace corvale {

namespace {

// Gathers the results of one request. `fetch` keeps it on its stack, and libcurl passes its
// address to both callbacks as `user`.
struct Transfer {
    std::string body;
    std::optional<std::string> attribution;
    bool too_large = false;
};

// libcurl calls this for each chunk of the body, so the reply builds up over several calls.
// Returning a count other than the one offered makes libcurl fail the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before the append, so `body` never grows past the limit: exactly 16 MB still passes,
    // one byte more stops the transfer.
    if (t->body.size() + n > MAX_ARTWORK_BYTES) {
        t->too_large = true;
        return 0;  // stops the transfer
    }
    t->body.append(data, n);
    return n;
}

// Called once per header line, status lines included. The data is not null-terminated, hence the
// copy built from pointer and length.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string line(data, n);
    const auto colon = line.find(':');
    // A status line such as "HTTP/1.1 302 Found" has no colon and so reaches the other branch.
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, and HTTP/2 sends them in lower case.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "x-artwork-attribution-url") {
            // Only the first colon splits the line, so an address keeps the one after its scheme.
            std::string value = line.substr(colon + 1);
            const char* ws = " \t\r\n";
            const auto first = value.find_first_not_of(ws);
            // Drops the line ending as well as padding. A blank value becomes "", which
            // `get_game_thumbnail` treats like a missing header.
            value = first == std::string::npos
                        ? ""
                        : value.substr(first, value.find_last_not_of(ws) - first + 1);
            t->attribution = value;
        }
    } else if (line.rfind("HTTP/", 0) == 0) {
        t->attribution.reset();  // a new response (after a redirect) starts over
    }
    return n;
}

ArtworkReply fetch(const std::string& base_url, const std::string& game_name,
                   const std::string& token) {
    ArtworkReply reply;
    CURL* h = curl_easy_init();
    if (h == nullptr) {
        reply.error = "could not start a request";
        return reply;
    }
    Transfer t;
    const std::string url = base_url + "/game-art/thumbnail?game_name=" + url_encode(game_name);
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // libcurl does not copy this list, so it must stay alive until the transfer has ended.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for time-outs, which would be a hazard in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Bounds only the connection set-up. No limit is set on the total time, so a slow but steady
    // download may take longer than 20 seconds.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ARTWORK_TIMEOUT_S);
    // No byte for the whole time-out counts as a stalled peer.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, ARTWORK_TIMEOUT_S);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (const auto bundle = certificate_bundle_from_environment())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    const CURLcode code = curl_easy_perform(h);
    // An oversized body surfaces as a generic write error, so the flag picks the clearer text,
    // "artwork larger than 16 MB". `status` keeps its initial 0 on this path.
    if (code != CURLE_OK) {
        reply.error = t.too_large ? "artwork larger than " +
                                        std::to_string(MAX_ARTWORK_BYTES / (1024 * 1024)) + " MB"
                                  : std::string(curl_easy_strerror(code));
    } else {
        // HTTP errors such as 404 also arrive here, because libcurl counts them as completed
        // transfers; the caller judges the status.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
        reply.body = std::move(t.body);
        reply.attribution_url = t.attribution;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return reply;
}

}  // namespace

ArtworkFetch backend_artwork_fetch(const ApiContext& api) {
    // Copied so that the returned function does not depend on `api` outliving this call.
    const std::string base_url = api.base_url;
    return [base_url](const std::string& game_name, const std::string& token) {
        return fetch(base_url, game_name, token);
    };
}

}  // namespace corvale
