/*
 * Runs HTTP requests through libcurl, either collecting the reply body or handing it to a callback
 * as it arrives. Both kinds go through follow_redirects, which runs one hop at a time: prepare
 * fills a fresh Transfer, curl drives it and calls on_write and on_progress, and finish turns
 * curl's result into an HttpResponse. The callbacks can only tell curl to abort, so they leave the
 * reason in Transfer's flags for finish to read. A streaming hop may add a second thread, used
 * only to break the transfer's wait when a CancelSignal is set.
 */
#include "core/services/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/services/cancel_signal.h"
#include "core/services/service_result.h"
#include "platform/process_info.h"
#include "platform/thread_name.h"

namespace corvale {

namespace {

// Requests may start on several threads at once; call_once lets one of them run the set-up while
// the others wait for it to end.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one hop. It owns the curl handle and the header list, and curl keeps pointers to
// the object itself, `errbuf` and `payload`, so it has to stay at one address until the transfer
// is over and is passed by reference only.
struct Transfer {
    CURL* easy = nullptr;
    size_t max_reply_bytes = MAX_REPLY_BYTES;
    // Null means that the body is collected in `body`. Both callbacks are borrowed from the
    // streaming call's arguments, which outlive the transfer because that call blocks.
    const std::function<bool(std::string_view)>* on_chunk = nullptr;
    const std::function<bool(long long, const std::string&)>* on_reply_head = nullptr;
    bool head_seen = false;
    std::string body;
    bool too_large = false;
    bool stopped = false;
    bool timed_out = false;
    long timeout_s = 15;
    // No real byte count is -1, so the first progress call counts as activity and starts the
    // clock.
    curl_off_t last_down = -1;
    curl_off_t last_up = -1;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    std::string payload;

    ~Transfer() {
        curl_slist_free_all(headers);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
    }
};

// Receives each piece of the body. Returning fewer bytes than were offered makes curl abort with a
// write error, so `stopped` or `too_large` is set first to tell finish what really happened.
size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    if (t->on_chunk != nullptr) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        // Only a status-200 body goes to the caller's callback. The body of an error reply or a
        // redirect falls through and is collected, so the caller can still read the error detail
        // from the response.
        if (code == 200) {
            if (!t->head_seen && t->on_reply_head != nullptr && *t->on_reply_head) {
                t->head_seen = true;
                curl_off_t length = -1;
                curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                char* type = nullptr;
                curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type);
                if (!(*t->on_reply_head)(static_cast<long long>(length),
                                         type != nullptr ? std::string(type) : std::string())) {
                    t->stopped = true;
                    return 0;
                }
            }
            if (!(*t->on_chunk)(std::string_view(data, len))) {
                t->stopped = true;
                return 0;
            }
            return len;
        }
    }
    // Checked before appending, so `body` never grows past the limit. Pieces given to on_chunk
    // have already returned above and are not counted here.
    if (t->body.size() + len > t->max_reply_bytes) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, len);
    return len;
}

// The per-wait time-out: curl calls this at least once a second; any byte sent or received, or
// a connection still being set up (bounded by CURLOPT_CONNECTTIMEOUT), restarts the clock.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // A pretransfer time of 0 means the connection is not ready to carry the request yet. With a
    // time-out of 15, bytes at second 10 followed by silence end the transfer at the first call
    // from second 25 on.
    if (pretransfer == 0 || dlnow != t->last_down || ulnow != t->last_up) {
        t->last_down = dlnow;
        t->last_up = ulnow;
        t->last_activity = now;
        return 0;
    }
    if (now - t->last_activity >= std::chrono::seconds(t->timeout_s)) {
        // The non-zero return makes curl report an abort by callback, not a time-out, so finish
        // depends on this flag for the right message.
        t->timed_out = true;
        return 1;
    }
    return 0;
}

std::string size_text(size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// Sets up one transfer; false when curl could not be initialised.
bool prepare(Transfer& t, const HttpRequest& request) {
    global_init_once();
    t.easy = curl_easy_init();
    if (t.easy == nullptr)
        return false;
    t.max_reply_bytes = request.max_reply_bytes;
    CURL* h = t.easy;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its time-outs, which would affect the whole process and
    // does not suit transfers on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by follow_redirects below, which checks where they lead.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl has its trust store compiled in; the bundle variables are how a packaged build
    // (and a test) supplies its own.
    const std::optional<std::string> bundle = certificate_bundle_from_environment();
    if (bundle)
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
    // The time-out bounds the connection set-up and then each wait for data (on_progress); a
    // long answer that keeps arriving is never cut.
    t.timeout_s = request.timeout_s > 0 ? request.timeout_s : 1;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, t.timeout_s);
    // Despite the name this is about the callback: curl calls on_progress only while NOPROGRESS is
    // off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Lets curl fail early when the announced Content-Length is already over the limit; on_write
    // catches a collected body whose size was not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.max_reply_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    if (request.body) {
        t.payload = json_text(*request.body);
        t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
    }
    if (request.bearer_token) {
        const std::string line = "Authorization: Bearer " + *request.bearer_token;
        // curl copies the text into the list, so `line` may go out of scope here.
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    for (const std::string& line : request.headers)
        t.headers = curl_slist_append(t.headers, line.c_str());
    // A screenshot makes a large body; waiting for "100 Continue" would only add a delay.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the verb in the request line. What kind of request curl sends is decided
        // by the options below: with POSTFIELDS it carries a body, without them (a plain DELETE)
        // it goes out like a GET.
        if (request.method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.body || request.method == "POST" || request.method == "PATCH" ||
            request.method == "PUT") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t.payload.size()));
            // curl stores the pointer and does not copy the text, which is why the JSON lives in
            // `t.payload` and not in a local. For a POST, PATCH or PUT without a body the payload
            // is empty and a zero-length body is sent.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.payload.c_str());
        }
    }
    return true;
}

bool is_https(const std::string& url) {
    return url.size() >= 8 &&
           (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
}

// Whether the failure happened before a usable connection existed.
bool connection_failed(CURLcode code, CURL* h, const std::string& url) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_PROXY:
            return true;
        // The time-out code alone does not tell whether a connection existed. For https the end of
        // the TLS handshake counts, for http the TCP connect; a time of 0 means that point was
        // never reached. An https call that times out during the handshake is therefore a failed
        // connection.
        case CURLE_OPERATION_TIMEDOUT: {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            curl_off_t connected_at = 0;
            curl_easy_getinfo(h,
                              is_https(url) ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                              &connected_at);
            return status == 0 && connected_at == 0;
        }
        default:
            return false;
    }
}

// Translates the end of a transfer into a response. The order of the tests matters: a deliberate
// stop, the idle time-out and the size limit all make curl return an error code, so the flags are
// looked at before curl's own text. The status and the body received so far are kept in each case.
HttpResponse finish(Transfer& t, CURLcode code, const std::string& url,
                    std::string* redirect_url = nullptr) {
    HttpResponse response;
    if (t.easy != nullptr) {
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
        char* location = nullptr;
        if (redirect_url != nullptr &&
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location != nullptr)
            *redirect_url = location;
    }
    response.body = std::move(t.body);
    if (code == CURLE_OK || t.stopped) {
        response.connected = true;
        return response;
    }
    if (t.timed_out) {
        response.error = "Operation timed out after " + std::to_string(t.timeout_s * 1000) +
                         " milliseconds without data";
        response.connected = true;
        return response;
    }
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "The server's reply is larger than " + size_text(t.max_reply_bytes) + ".";
    } else if (t.errbuf[0] != '\0') {
        response.error = t.errbuf;
    } else {
        response.error = curl_easy_strerror(code);
    }
    response.connected = !connection_failed(code, t.easy, url);
    return response;
}

HttpResponse setup_failure() {
    HttpResponse response;
    response.error = "The HTTP client could not be set up.";
    return response;
}

HttpResponse request_once(const HttpRequest& request, std::string* redirect_url) {
    Transfer t;
    if (!prepare(t, request))
        return setup_failure();
    const CURLcode code = curl_easy_perform(t.easy);
    return finish(t, code, request.url, redirect_url);
}

// One streamed hop. It uses curl's multi interface where request_once uses curl_easy_perform,
// because a wait in curl_multi_poll can be woken from another thread.
HttpResponse stream_once(const HttpRequest& request,
                         const std::function<bool(std::string_view)>& on_chunk,
                         CancelSignal* cancel, const std::string& closer_thread_name,
                         std::string* redirect_url) {
    Transfer t;
    if (!prepare(t, request))
        return setup_failure();
    t.on_chunk = &on_chunk;
    t.on_reply_head = &request.on_reply_head;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), t.easy) != CURLM_OK)
        return setup_failure();

    // The closer thread sleeps until the signal is set or the stream has ended; only the
    // former wakes the transfer, which then notices the signal and stops at once.
    std::mutex closer_mutex;
    std::condition_variable closer_cv;
    bool woken = false;
    bool ended = false;
    std::thread closer;
    int hook_id = 0;
    if (cancel != nullptr) {
        // Runs on the setting thread with the signal's lock held, so it only raises a flag and
        // notifies. If the signal is already set it runs right here, before the closer thread
        // exists; `woken` keeps the news, and the closer's wait then ends at once.
        hook_id = cancel->add_wake_hook([&] {
            std::lock_guard<std::mutex> lock(closer_mutex);
            woken = true;
            closer_cv.notify_all();
        });
        closer = std::thread([&] {
            platform::set_current_thread_name(closer_thread_name);
            std::unique_lock<std::mutex> lock(closer_mutex);
            // The predicate covers a notification sent before this wait began as well as a
            // spurious wake-up.
            closer_cv.wait(lock, [&] { return woken || ended; });
            // curl_multi_wakeup may be called from another thread, unlike the other multi
            // functions used here. `multi` still exists at this point, as the streaming thread
            // joins this one before cleaning up.
            if (woken && !ended)
                curl_multi_wakeup(multi.get());
        });
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    bool cancelled = false;
    std::optional<std::string> multi_error;
    while (true) {
        if (cancel != nullptr && cancel->is_set()) {
            cancelled = true;
            break;
        }
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            multi_error = curl_multi_strerror(mc);
            break;
        }
        int queued = 0;
        // Only one easy handle was added, so a DONE message is about this transfer. The result is
        // copied out at once because the message is not valid after further multi calls.
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        // Asked again because the signal may have been set during curl_multi_perform, for instance
        // from inside on_chunk.
        if (cancel != nullptr && cancel->is_set()) {
            cancelled = true;
            break;
        }
        // A wake-up sent between the check above and this call is not lost: curl remembers it and
        // the poll returns at once. The limit of 1000 ms brings the loop back to
        // curl_multi_perform in a silent transfer, so that on_progress can measure the idle time.
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }

    // The hook and the closer refer to locals of this function, so both must be gone before it
    // returns. The inner block releases closer_mutex before the join, since the closer needs it to
    // finish. It must not be held for remove_wake_hook either: that call takes the signal's lock,
    // and a hook running under the signal's lock waits for closer_mutex, so the two threads would
    // block each other.
    if (cancel != nullptr) {
        {
            std::lock_guard<std::mutex> lock(closer_mutex);
            ended = true;
            closer_cv.notify_all();
        }
        closer.join();
        cancel->remove_wake_hook(hook_id);
    }
    // Detached before the clean-up on return, where `multi`, declared after `t`, is destroyed
    // first.
    curl_multi_remove_handle(multi.get(), t.easy);

    // CURLE_OK makes finish keep the partial status and body without an error, as a cancelled call
    // is not a failure.
    if (cancelled) {
        HttpResponse response = finish(t, CURLE_OK, request.url);
        response.cancelled = true;
        return response;
    }
    // The multi handle itself failed, so there is no result code for the transfer; a received
    // status is then the only evidence of a connection.
    if (multi_error) {
        HttpResponse response = finish(t, CURLE_OK, request.url);
        response.error = *multi_error;
        response.connected = response.status != 0;
        return response;
    }
    return finish(t, result, request.url, redirect_url);
}

// "scheme://host:port" of a URL, lower case, the default port filled in; absent when unparsable.
std::optional<std::string> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* value = nullptr;
        // Asks for the scheme's default port when the URL names none, so an https URL without a
        // port compares equal to the same one with port 443.
        const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        if (curl_url_get(handle.get(), part, &value, flags) != CURLUE_OK || value == nullptr)
            return std::nullopt;
        std::string text(value);
        // curl allocated the string; it is freed right after copying so that no later return can
        // leak it.
        curl_free(value);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        origin += (origin.empty() ? "" : part == CURLUPART_HOST ? "://" : ":") + text;
    }
    return origin;
}

// A request whose redirect to another origin would hand a secret to that origin.
bool carries_secret(const HttpRequest& request) {
    // Only a "password" key at the top level of a JSON object is noticed, not one nested deeper.
    return request.bearer_token.has_value() ||
           (request.body && request.body->is_object() && request.body->contains("password"));
}

bool is_redirect(long status) {
    // Other 3xx codes, such as 304, go back to the caller as ordinary replies.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Replaces the redirect reply altogether, so its status and body are not mistaken for an answer.
// `connected` is true because a server did reply.
HttpResponse refused(const char* why) {
    HttpResponse response;
    response.error = why;
    response.connected = true;
    response.redirect_refused = true;
    return response;
}

// Repeats `once` until a reply is not a redirect to follow or a rule forbids the next hop. The
// URL, method and body change on a copy, while `first` stays as it was for the checks on secrets
// and origin.
template <typename Once>
HttpResponse follow_redirects(const HttpRequest& first, const Once& once) {
    HttpRequest request = first;
    const std::optional<std::string> origin = origin_of(first.url);
    std::vector<std::string> visited{first.url};
    for (int hops = 0;; ++hops) {
        std::string location;
        HttpResponse response = once(request, &location);
        if (!is_redirect(response.status) || location.empty() || response.cancelled)
            return response;
        // Compares the full URL text, the first URL included, so a redirect back to the start is
        // caught on its first return.
        if (std::find(visited.begin(), visited.end(), location) != visited.end())
            return refused("redirect loop");
        // With a limit of 10, redirects arriving at hops 0 to 9 are followed; the eleventh arrives
        // at hops 10, and 11 > 10 refuses it.
        if (hops + 1 > MAX_REDIRECTS)
            return refused("too many redirects");
        // Tests `first`, not `request`, so the rule still holds after a hop has dropped the body
        // with the password. Comparing with the first origin also stops a chain from moving away
        // step by step, and an origin that cannot be parsed counts as different.
        if ((carries_secret(first) || first.same_origin_redirects_only) &&
            (!origin || origin_of(location) != origin))
            return refused("redirected to another host");
        visited.push_back(location);
        request.url = location;
        // As browsers and curl do: 301, 302 and 303 turn a POST into a GET without its body.
        if (response.status != 307 && response.status != 308 && request.method == "POST") {
            // With the body gone, prepare leaves out its Content-Type line too; the token and the
            // caller's own headers are sent again.
            request.method = "GET";
            request.body.reset();
        }
    }
}

}  // namespace

HttpResponse http_request(const HttpRequest& request) {
    return follow_redirects(request, [](const HttpRequest& r, std::string* location) {
        return request_once(r, location);
    });
}

// Each hop gets its own closer thread and checks the signal before doing any work, so setting it
// between two hops still cancels. `on_chunk` sees nothing of the redirect replies, as their status
// is not 200.
HttpResponse http_stream(const HttpRequest& request,
                         const std::function<bool(std::string_view)>& on_chunk,
                         CancelSignal* cancel, const std::string& closer_thread_name) {
    return follow_redirects(request, [&](const HttpRequest& r, std::string* location) {
        return stream_once(r, on_chunk, cancel, closer_thread_name, location);
    });
}

std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so a UTF-8 character becomes several escapes; a space gives "%20" and
    // '/' gives "%2F". The unsigned type keeps the index into HEX from being negative.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::optional<std::string> certificate_bundle_from_environment() {
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset, and the search goes on to the next
        // name.
        if (value != nullptr && *value != '\0')
            return std::string(value);
    }
    return std::nullopt;
}

// Has to run before requests start on other threads: prepare reads these variables with getenv for
// each transfer, which must not overlap with a change to the environment.
bool setup_certificate_trust(const std::filesystem::path& executable) {
    // An unknown executable path must not turn into a "cacert.pem" in the working folder.
    if (executable.empty() || !executable.has_parent_path())
        return false;
    std::error_code ec;
    const std::filesystem::path bundle = executable.parent_path() / "cacert.pem";
    // The error_code form turns a file system failure into false instead of an exception.
    if (!std::filesystem::is_regular_file(bundle, ec))
        return false;
    const std::string value = path_to_utf8(bundle);
    // Both are set because CURL_CA_BUNDLE is looked up first: with SSL_CERT_FILE alone, a value
    // already in CURL_CA_BUNDLE would win over the packaged file.
    platform::set_environment_variable("SSL_CERT_FILE", value);
    platform::set_environment_variable("CURL_CA_BUNDLE", value);
    return true;
}

}  // namespace corvale
