/*
 * Wraps each registered route in one shared pipeline and gives handlers the tools to read input
 * and shape replies. A request goes through dispatch, which resolves the bearer token, lets test
 * control log or answer it, then checks size, login and JSON before the handler receives a Call.
 * Handlers read fields through Fields, whose failures pile up until reject turns them into one
 * 422. The order of the checks decides which error a client sees when several apply.
 */
#include "api.h"

#include <cstdio>
#include <exception>

#include "accounts.h"
#include "core/app/json_parse.h"
#include "test_control.h"

namespace devserver {

std::string to_text(const json& value) {
    // An indent of -1 keeps the output on one line, and the replace handler puts U+FFFD where a
    // byte is not valid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void reply_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(to_text(body), "application/json");
}

void reply_detail(httplib::Response& res, int status, const std::string& detail) {
    reply_json(res, status, json{{"detail", detail}});
}

size_t utf8_length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped. "é" is C3 A9: C3
        // counts, A9 does not, so the length is 1.
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

void Fields::fail(const std::string& key, const std::string& msg) {
    errors_.push_back(
        json{{"loc", json::array({"body", key})}, {"msg", msg}, {"type", "value_error"}});
}

// The pointer refers into the body, so it holds only while that body is unchanged. A key set to
// null gives a pointer to a null value, not nullptr, and callers test for both.
const json* Fields::value(const char* key) const {
    if (!body_.is_object())
        return nullptr;
    auto found = body_.find(key);
    if (found == body_.end())
        return nullptr;
    return &*found;
}

// Checks type and length but returns the string even when the length fails. Callers must look at
// ok() or reject() before they use it. Limits count characters, not bytes.
std::string Fields::text(const char* key, size_t min_chars, size_t max_chars, bool required) {
    const json* v = value(key);
    if (!v || v->is_null()) {
        if (required)
            fail(key, std::string("Field '") + key + "' is required.");
        return {};
    }
    if (!v->is_string()) {
        fail(key, std::string("Field '") + key + "' must be a string.");
        return {};
    }
    std::string text = v->get<std::string>();
    size_t length = utf8_length(text);
    if (length < min_chars) {
        // A minimum of 1 gets its own wording, since "at least 1 characters" would read badly.
        fail(key, min_chars == 1 ? std::string("Field '") + key + "' must not be empty."
                                 : std::string("Field '") + key + "' must be at least " +
                                       std::to_string(min_chars) + " characters.");
    } else if (length > max_chars) {
        fail(key, std::string("Field '") + key + "' must be at most " + std::to_string(max_chars) +
                      " characters.");
    }
    return text;
}

std::optional<int64_t> Fields::integer(const char* key, bool required) {
    const json* v = value(key);
    if (!v || v->is_null()) {
        if (required)
            fail(key, std::string("Field '") + key + "' is required.");
        return std::nullopt;
    }
    // The JSON type decides, not the value: 3 passes, while 3.0 and "3" are refused.
    if (!v->is_number_integer()) {
        fail(key, std::string("Field '") + key + "' must be an integer.");
        return std::nullopt;
    }
    return v->get<int64_t>();
}

bool Fields::boolean(const char* key, bool fallback) {
    const json* v = value(key);
    if (!v || v->is_null())
        return fallback;
    if (!v->is_boolean()) {
        fail(key, std::string("Field '") + key + "' must be true or false.");
        return fallback;
    }
    return v->get<bool>();
}

bool Fields::reject(httplib::Response& res) const {
    if (errors_.empty())
        return false;
    // The detail array carries the failures in the order in which they were recorded.
    reply_json(res, 422, json{{"detail", errors_}});
    return true;
}

std::optional<int64_t> Call::id_param(size_t n) {
    if (req.matches.size() <= n)
        return std::nullopt;
    std::string text = req.matches[n].str();
    // Fifteen digits reach at most 999999999999999, far below the int64_t limit, so the
    // multiplication below cannot overflow.
    if (text.empty() || text.size() > 15) {
        reply_detail(res, 404, "Not Found");
        return std::nullopt;
    }
    int64_t value = 0;
    // Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2 = 42. A sign or a letter
    // ends in 404, so "-5" is treated as an unknown path.
    for (char c : text) {
        if (c < '0' || c > '9') {
            reply_detail(res, 404, "Not Found");
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

namespace {

// Returns the token, or an empty string when the header is missing, uses another scheme or holds
// nothing but blanks. The scheme matches in any case and trailing blanks are cut: "bearer abc  "
// gives "abc".
std::string bearer_token(const httplib::Request& req) {
    std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size())
        return {};
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return {};
    }
    std::string token = header.substr(prefix.size());
    auto last = token.find_last_not_of(" \t");
    return last == std::string::npos ? std::string() : token.substr(0, last + 1);
}

}  // namespace

void Api::add(const std::string& method, const std::string& pattern, unsigned flags,
              Handler handler) {
    // The wrapper owns copies of the flags and the handler but only points to this Api, which must
    // therefore live as long as the server handles requests.
    auto wrapped = [this, flags, handler = std::move(handler)](const httplib::Request& req,
                                                               httplib::Response& res) {
        dispatch(req, res, flags, handler);
    };
    if (method == "GET")
        server_.Get(pattern, wrapped);
    else if (method == "POST")
        server_.Post(pattern, wrapped);
    else if (method == "PATCH")
        server_.Patch(pattern, wrapped);
    else if (method == "DELETE")
        server_.Delete(pattern, wrapped);
    else if (method == "PUT")
        server_.Put(pattern, wrapped);
}

void Api::add_fallbacks() {
    for (const char* method : {"GET", "POST", "PATCH", "DELETE", "PUT"}) {
        // The pattern matches every path and the server takes the first route that fits, so this
        // must be called after the real routes are added. With kNone, an unknown path gives 404
        // even without a token.
        add(method, R"(/.*)", kNone, [](Call& call) { reply_detail(call.res, 404, "Not Found"); });
    }
}

void Api::dispatch(const httplib::Request& req, httplib::Response& res, unsigned flags,
                   const Handler& handler) {
    try {
        std::string token = bearer_token(req);
        std::optional<User> user;
        std::string auth_detail = "Not authenticated";
        // Runs on routes without kAuth too, so that test control can record who sent the request.
        // Without a token the default detail stands.
        if (!token.empty())
            user = ctx_.accounts->authenticate(token, auth_detail);

        // Comes before the size and login checks, so requests that those refuse are still logged
        // and a scripted reply can replace their errors.
        if (ctx_.control) {
            ctx_.control->record(req, !token.empty(), user ? user->email : std::string());
            if (ctx_.control->serve_scripted(req, res))
                return;
        }

        size_t limit = (flags & kLargeBody) ? kLargeBodyLimit : kSmallBodyLimit;
        // A body of exactly the limit passes. With kLargeBody the message says 12 MB, otherwise 1
        // MB.
        if (req.body.size() > limit) {
            reply_detail(
                res, 413,
                "Request body too large (limit " + std::to_string(limit / (1024 * 1024)) + " MB).");
            return;
        }
        if (flags & kAuth) {
            if (!user) {
                res.set_header("WWW-Authenticate", "Bearer");
                reply_detail(res, 401, auth_detail);
                return;
            }
        }
        Call call(req, res);
        // Handlers may dereference user without a test only on routes registered with kAuth.
        call.user = user;
        call.body = json::object();
        // An empty body stays an empty object, so the handler reports its missing fields by name
        // instead of a parse error.
        if ((flags & kJsonBody) && !req.body.empty()) {
            auto parsed = corvale::parse_json<json>(req.body);
            if (parsed.is_discarded()) {
                // The parser gives the same discarded result for both causes, so the depth is
                // checked separately to choose the message.
                const char* why = corvale::json_depth_within(req.body)
                                      ? "Request body is not valid JSON."
                                      : "Request body is nested too deeply.";
                reply_json(res, 422,
                           json{{"detail", json::array({json{{"loc", json::array({"body"})},
                                                             {"msg", why},
                                                             {"type", "json_invalid"}}})}});
                return;
            }
            if (!parsed.is_object()) {
                reply_json(res, 422,
                           json{{"detail",
                                 json::array({json{{"loc", json::array({"body"})},
                                                   {"msg", "Request body must be a JSON object."},
                                                   {"type", "type_error"}}})}});
                return;
            }
            call.body = std::move(parsed);
        }
        handler(call);
    } catch (const std::exception& e) {
        // The exception text goes to the log only; the client gets a fixed message.
        std::fprintf(stderr, "[WARNING] %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                     e.what());
        reply_detail(res, 500, "Internal server error.");
    }
}

}  // namespace devserver
