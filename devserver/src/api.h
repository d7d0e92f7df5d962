#pragma once
// Route registration with the checks every route shares: request log and scripted replies
// (test control), body size limits, bearer authentication, JSON body parsing, and the reply
// shapes for errors (a `detail` text, or a `detail` array of {loc, msg, type} on validation).

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "context.h"

namespace devserver {

using json = nlohmann::ordered_json;

constexpr size_t kSmallBodyLimit = 1024 * 1024;
constexpr size_t kLargeBodyLimit = 12 * 1024 * 1024;

struct User {
    int64_t id = 0;
    std::string email;
    std::string display_name;
};

std::string to_text(const json& value);  // never throws on odd UTF-8
void reply_json(httplib::Response& res, int status, const json& body);
void reply_detail(httplib::Response& res, int status, const std::string& detail);
size_t utf8_length(const std::string& text);

// Reads a JSON body's fields and gathers validation failures.
class Fields {
  public:
    explicit Fields(const json& body) : body_(body) {}
    bool has(const char* key) const {
        return body_.is_object() && body_.contains(key) && !body_[key].is_null();
    }
    std::string text(const char* key, size_t min_chars, size_t max_chars, bool required = true);
    std::optional<int64_t> integer(const char* key, bool required = true);
    bool boolean(const char* key, bool fallback);
    const json* value(const char* key) const;
    void fail(const std::string& key, const std::string& msg);
    bool ok() const { return errors_.empty(); }
    json detail() const { return errors_; }
    // Answers 422 with the collected failures; returns true when it did.
    bool reject(httplib::Response& res) const;

  private:
    const json& body_;
    json errors_ = json::array();
};

class Call {
  public:
    Call(const httplib::Request& r, httplib::Response& s) : req(r), res(s) {}
    const httplib::Request& req;
    httplib::Response& res;
    std::optional<User> user;
    json body;  // parsed JSON body (an object), or empty object when there is none

    // Integer path parameter n (regex group); answers 404 and returns nullopt when invalid.
    std::optional<int64_t> id_param(size_t n);
    std::string query(const char* key) const {
        return req.has_param(key) ? req.get_param_value(key) : std::string();
    }
};

class Api {
  public:
    enum Flags : unsigned { kNone = 0, kAuth = 1, kLargeBody = 2, kJsonBody = 4 };
    using Handler = std::function<void(Call&)>;

    Api(httplib::Server& server, Context& ctx) : server_(server), ctx_(ctx) {}
    void add(const std::string& method, const std::string& pattern, unsigned flags,
             Handler handler);
    // Unknown paths: 404 in the shared shape, still logged and scriptable.
    void add_fallbacks();
    Context& context() { return ctx_; }

  private:
    void dispatch(const httplib::Request& req, httplib::Response& res, unsigned flags,
                  const Handler& handler);
    httplib::Server& server_;
    Context& ctx_;
};

}  // namespace devserver
