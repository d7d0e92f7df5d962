#include "test_control.h"
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "accounts.h"
#include "core/app/json_parse.h"
#include "website.h"

namespace devserver {

namespace {

constexpr size_t kLogLimit = 10000;
constexpr size_t kBodyTextLimit = 64 * 1024;

struct SseEvent {
    int delay_ms = 0;
    std::string text;
};

void sleep_ms(int64_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t number_or(const json& obj, const char* key, int64_t fallback) {
    auto found = obj.find(key);
    if (found == obj.end() || !found->is_number())
        return fallback;
    return found->get<int64_t>();
}

std::vector<SseEvent> sse_events(const json& script) {
    std::vector<SseEvent> events;
    if (auto e = script.find("events"); e != script.end() && e->is_array()) {
        for (const auto& item : *e) {
            if (!item.is_object())
                continue;
            SseEvent ev;
            ev.delay_ms = static_cast<int>(number_or(item, "delay_ms", 0));
            if (item.contains("raw") && item["raw"].is_string()) {
                ev.text = item["raw"].get<std::string>() + "\n";
            } else if (item.contains("data")) {
                ev.text = "data: " + to_text(item["data"]) + "\n\n";
            } else {
                continue;
            }
            events.push_back(std::move(ev));
        }
    }
    if (auto p = script.find("pieces"); p != script.end() && p->is_array()) {
        int delay = static_cast<int>(number_or(script, "piece_delay_ms", 0));
        for (const auto& piece : *p) {
            events.push_back({delay, "data: " + to_text(json{{"delta", piece}}) + "\n\n"});
        }
        std::string end = script.value("end", std::string("done"));
        if (end == "done") {
            json done{{"done", true}};
            if (auto d = script.find("done"); d != script.end() && d->is_object()) {
                for (auto it = d->begin(); it != d->end(); ++it)
                    done[it.key()] = it.value();
            }
            events.push_back({delay, "data: " + to_text(done) + "\n\n"});
        } else if (end == "error") {
            events.push_back(
                {delay,
                 "data: " +
                     to_text(
                         json{{"error", script.value("error", std::string("Scripted failure"))}}) +
                     "\n\n"});
        }
    }
    return events;
}

json redacted_headers(const httplib::Request& req) {
    json headers = json::object();
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "authorization") {
            headers[name] = value.rfind("Bearer ", 0) == 0 ? "Bearer <redacted>" : "<redacted>";
        } else if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
                   lower == "local_port") {
            continue;
        } else {
            headers[name] = value;
        }
    }
    return headers;
}

}  // namespace

void TestControl::record(const httplib::Request& req, bool token_present,
                         const std::string& account_email) {
    json entry;
    entry["method"] = req.method;
    entry["path"] = req.path;
    json query = json::object();
    for (const auto& [k, v] : req.params)
        query[k] = v;
    entry["query"] = query;
    entry["headers"] = redacted_headers(req);
    entry["token_present"] = token_present;
    entry["account_email"] = account_email.empty() ? json(nullptr) : json(account_email);
    json body = nullptr;
    json body_text = nullptr;
    if (!req.body.empty()) {
        auto parsed = corvale::parse_json<json>(req.body);
        if (!parsed.is_discarded()) {
            // Passwords are secrets like tokens: the log shows that one was sent, not its value.
            if (parsed.is_object() && parsed.contains("password"))
                parsed["password"] = "<redacted>";
            body = std::move(parsed);
        } else {
            body_text = req.body.substr(0, kBodyTextLimit);
        }
    }
    entry["body"] = std::move(body);
    entry["body_text"] = std::move(body_text);
    entry["body_size"] = req.body.size();
    entry["received_at"] = ctx_.clock.now_iso();
    std::lock_guard lock(mutex_);
    entry["seq"] = next_seq_++;
    log_.push_back(std::move(entry));
    while (log_.size() > kLogLimit)
        log_.pop_front();
}

json TestControl::log_entries(const std::string& path_filter) {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& e : log_) {
        if (path_filter.empty() || e["path"] == path_filter)
            out.push_back(e);
    }
    return out;
}

bool TestControl::queue_script(const json& script, std::string& error) {
    if (!script.is_object() || !script.contains("method") || !script["method"].is_string() ||
        !script.contains("path") || !script["path"].is_string()) {
        error = "A script needs 'method' and 'path' strings.";
        return false;
    }
    json copy = script;
    copy["_left"] = std::max<int64_t>(1, number_or(script, "times", 1));
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(copy));
    return true;
}

bool TestControl::serve_scripted(const httplib::Request& req, httplib::Response& res) {
    json script;
    {
        std::lock_guard lock(mutex_);
        for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
            if ((*it)["method"] != req.method || (*it)["path"] != req.path)
                continue;
            script = *it;
            int64_t left = (*it)["_left"].get<int64_t>() - 1;
            if (left <= 0)
                scripts_.erase(it);
            else
                (*it)["_left"] = left;
            break;
        }
    }
    if (script.is_null())
        return false;
    apply_script(script, res);
    return true;
}

void TestControl::apply_script(const json& script, httplib::Response& res) {
    sleep_ms(number_or(script, "stall_ms", 0));
    res.status = static_cast<int>(number_or(script, "status", 200));
    if (auto h = script.find("headers"); h != script.end() && h->is_object()) {
        for (auto it = h->begin(); it != h->end(); ++it) {
            if (it.value().is_string())
                res.set_header(it.key(), it.value().get<std::string>());
        }
    }
    int64_t drop_after = number_or(script, "drop_after_bytes", -1);
    bool sse = script.contains("events") || script.contains("pieces");
    if (sse) {
        auto events = std::make_shared<std::vector<SseEvent>>(sse_events(script));
        res.set_chunked_content_provider(
            "text/event-stream", [events, drop_after](size_t, httplib::DataSink& sink) {
                int64_t sent = 0;
                for (const auto& ev : *events) {
                    sleep_ms(ev.delay_ms);
                    std::string text = ev.text;
                    if (drop_after >= 0 && sent + static_cast<int64_t>(text.size()) >= drop_after) {
                        text.resize(static_cast<size_t>(drop_after - sent));
                        if (!text.empty())
                            sink.write(text.data(), text.size());
                        return false;  // cut the connection mid-stream
                    }
                    if (!sink.is_writable() || !sink.write(text.data(), text.size())) {
                        // Tests read this line to see that the program ended the stream.
                        std::fprintf(stderr,
                                     "[test] client closed the scripted stream after %lld bytes\n",
                                     static_cast<long long>(sent));
                        return false;
                    }
                    sent += static_cast<int64_t>(text.size());
                }
                sink.done();
                return true;
            });
        return;
    }
    std::string body;
    std::string content_type = script.value("content_type", std::string());
    if (auto b = script.find("body"); b != script.end()) {
        if (b->is_string()) {
            body = b->get<std::string>();
            if (content_type.empty())
                content_type = "text/plain";
        } else {
            body = to_text(*b);
            if (content_type.empty())
                content_type = "application/json";
        }
    }
    if (content_type.empty())
        content_type = "text/plain";
    // A large reply without a large script: the body repeated to this many bytes, generated as
    // it is sent.
    if (const int64_t size = number_or(script, "body_bytes", -1); size > 0) {
        auto unit = std::make_shared<std::string>(body.empty() ? std::string(1, 'x') : body);
        res.set_content_provider(static_cast<size_t>(size), content_type,
                                 [unit](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::string piece;
                                     piece.reserve(std::min<size_t>(length, 64 * 1024));
                                     for (size_t i = 0; i < std::min<size_t>(length, 64 * 1024);
                                          ++i)
                                         piece.push_back((*unit)[(offset + i) % unit->size()]);
                                     return sink.write(piece.data(), piece.size());
                                 });
        return;
    }
    if (drop_after >= 0 && drop_after < static_cast<int64_t>(body.size())) {
        auto shared = std::make_shared<std::string>(std::move(body));
        size_t cut = static_cast<size_t>(drop_after);
        res.set_content_provider(shared->size(), content_type,
                                 [shared, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < cut)
                                         sink.write(shared->data() + offset, cut - offset);
                                     return false;
                                 });
        return;
    }
    res.set_content(body, content_type);
}

void TestControl::register_routes(httplib::Server& server) {
    server.Post("/__test__/script", [this](const httplib::Request& req, httplib::Response& res) {
        auto parsed = corvale::parse_json<json>(req.body);
        std::string error;
        bool ok = true;
        if (parsed.is_array()) {
            for (const auto& s : parsed)
                ok = ok && queue_script(s, error);
        } else {
            ok = queue_script(parsed, error);
        }
        if (!ok) {
            reply_detail(res, 422, error);
            return;
        }
        std::lock_guard lock(mutex_);
        reply_json(res, 200, json{{"ok", true}, {"queued", scripts_.size()}});
    });
    server.Get("/__test__/scripts", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        reply_json(res, 200, json{{"queued", scripts_.size()}});
    });
    server.Get("/__test__/requests", [this](const httplib::Request& req, httplib::Response& res) {
        std::string filter = req.has_param("path") ? req.get_param_value("path") : "";
        reply_json(res, 200, json{{"requests", log_entries(filter)}});
    });
    server.Delete("/__test__/requests", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        log_.clear();
        reply_json(res, 200, json{{"ok", true}});
    });
    server.Post("/__test__/reset", [this](const httplib::Request& req, httplib::Response& res) {
        auto parsed = corvale::parse_json<json>(req.body);
        bool keep_data = parsed.is_object() && parsed.value("keep_data", false);
        {
            std::lock_guard lock(mutex_);
            scripts_.clear();
            log_.clear();
        }
        if (!keep_data) {
            ctx_.db.wipe();
            ctx_.clock.reset();
            if (ctx_.accounts)
                ctx_.accounts->forget_failures();
            ctx_.live.tts_stream = ctx_.options.tts_stream;
            ctx_.live.piece_delay_ms = ctx_.options.piece_delay_ms;
            ctx_.live.presence_ttl = ctx_.options.presence_ttl;
            ctx_.live.installer_chunked = false;
            std::lock_guard release_lock(ctx_.live.release_mutex);
            ctx_.live.release_version.clear();
        }
        reply_json(res, 200, json{{"ok", true}});
    });
    server.Post("/__test__/clock", [this](const httplib::Request& req, httplib::Response& res) {
        auto parsed = corvale::parse_json<json>(req.body);
        if (!parsed.is_object() || !parsed.contains("advance_seconds") ||
            !parsed["advance_seconds"].is_number_integer()) {
            reply_detail(res, 422, "Send {\"advance_seconds\": N}.");
            return;
        }
        ctx_.clock.advance(parsed["advance_seconds"].get<int64_t>());
        reply_json(res, 200, json{{"now", ctx_.clock.now_iso()}});
    });
    server.Post("/__test__/config", [this](const httplib::Request& req, httplib::Response& res) {
        auto parsed = corvale::parse_json<json>(req.body);
        if (!parsed.is_object()) {
            reply_detail(res, 422, "Send a JSON object.");
            return;
        }
        if (parsed.contains("tts_stream") && parsed["tts_stream"].is_boolean())
            ctx_.live.tts_stream = parsed["tts_stream"].get<bool>();
        if (parsed.contains("piece_delay_ms") && parsed["piece_delay_ms"].is_number_integer())
            ctx_.live.piece_delay_ms = parsed["piece_delay_ms"].get<int>();
        if (parsed.contains("presence_ttl") && parsed["presence_ttl"].is_number_integer())
            ctx_.live.presence_ttl = parsed["presence_ttl"].get<int>();
        if (parsed.contains("installer_chunked") && parsed["installer_chunked"].is_boolean())
            ctx_.live.installer_chunked = parsed["installer_chunked"].get<bool>();
        std::string release_version;
        {
            std::lock_guard lock(ctx_.live.release_mutex);
            if (parsed.contains("release_version") && parsed["release_version"].is_string())
                ctx_.live.release_version = parsed["release_version"].get<std::string>();
            release_version = ctx_.live.release_version;
        }
        reply_json(res, 200,
                   json{{"tts_stream", ctx_.live.tts_stream.load()},
                        {"piece_delay_ms", ctx_.live.piece_delay_ms.load()},
                        {"presence_ttl", ctx_.live.presence_ttl.load()},
                        {"installer_chunked", ctx_.live.installer_chunked.load()},
                        {"release_version", release_version}});
    });
    server.Get("/__test__/update-public-key",
               [this](const httplib::Request&, httplib::Response& res) {
                   const std::string key = update_public_key_base64(ctx_);
                   if (key.empty()) {
                       reply_detail(res, 500, "The update signing key could not be made.");
                       return;
                   }
                   reply_json(res, 200, json{{"public_key", key}});
               });
}

}  // namespace devserver
