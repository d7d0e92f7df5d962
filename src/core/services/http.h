#pragma once
// The one HTTP facility of every backend client, over libcurl: certificate verification on, a
// new connection per call, redirects followed (a request carrying a password or a token only
// within its own scheme, host and port), no retries, no user-agent of our own. A call's
// time-out bounds the connection set-up and each wait for data, never the whole transfer.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/config.h"

namespace corvale {

class CancelSignal;

// A reply larger than this is a failure (downloads from the website may be larger).
inline constexpr size_t MAX_REPLY_BYTES = 16u * 1024 * 1024;
inline constexpr size_t MAX_DOWNLOAD_BYTES = 64u * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::optional<json> body;                 // sent as JSON when present
    std::optional<std::string> bearer_token;  // "Authorization: Bearer ..." when present
    std::vector<std::string> headers;         // further "Name: value" lines
    long timeout_s = 15;
    size_t max_reply_bytes = MAX_REPLY_BYTES;
    // Redirects are followed only within the first URL's scheme, host and port (as for a
    // request carrying a secret).
    bool same_origin_redirects_only = false;
    // http_stream only: called once before the first piece of a status-200 body with its
    // Content-Length (-1 when the reply has none) and Content-Type ("" when none); returning
    // false stops reading, as on_chunk does.
    std::function<bool(long long content_length, const std::string& content_type)> on_reply_head;
};

struct HttpResponse {
    long status = 0;  // 0 when no reply arrived
    std::string body;
    // curl's description of why the request did not complete; absent when the whole reply (of
    // any status) arrived or the reader stopped it on purpose.
    std::optional<std::string> error;
    bool connected = false;  // a connection (with its TLS handshake) was established
    bool cancelled = false;  // http_stream only: the cancel signal ended the transfer
    // A redirect was not followed ("redirected to another host", "too many redirects"): `error`
    // says which and `status` is 0.
    bool redirect_refused = false;
};

// At most this many redirects are followed for one call.
inline constexpr int MAX_REDIRECTS = 10;

// One blocking request; the reply body is collected up to request.max_reply_bytes.
HttpResponse http_request(const HttpRequest& request);

// A blocking request whose status-200 body is handed to `on_chunk` piece by piece as it
// arrives; `on_chunk` returns false to stop reading (no error then). Bodies of other statuses
// are collected as by http_request. When `cancel` is given, a closer thread named
// `closer_thread_name` waits for it and wakes the transfer at once, and the call returns with
// `cancelled` set; the thread ends before this function returns.
HttpResponse http_stream(const HttpRequest& request,
                         const std::function<bool(std::string_view)>& on_chunk,
                         CancelSignal* cancel, const std::string& closer_thread_name);

// Percent-encoding of one query value.
std::string url_encode(std::string_view text);

// The certificate bundle that replaces the built-in trust store: CURL_CA_BUNDLE, else
// SSL_CERT_FILE; absent when neither is set.
std::optional<std::string> certificate_bundle_from_environment();

// Start-up: when a packaged "cacert.pem" lies beside `executable`, points SSL_CERT_FILE and
// CURL_CA_BUNDLE at it so every later call verifies against it. Returns whether it did.
bool setup_certificate_trust(const std::filesystem::path& executable);

}  // namespace corvale
