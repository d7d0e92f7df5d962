#pragma once
// Test control (only with --test-control): scripted replies and faults for the next matching
// requests, a log of the requests received (tokens redacted), and a reset.

#include <httplib.h>

#include <deque>
#include <mutex>
#include <string>

#include "api.h"

namespace devserver {

class TestControl {
  public:
    explicit TestControl(Context& ctx) : ctx_(ctx) {}
    void register_routes(httplib::Server& server);

    void record(const httplib::Request& req, bool token_present, const std::string& account_email);
    // Answers req from the first queued script for its method and path; false when none.
    bool serve_scripted(const httplib::Request& req, httplib::Response& res);

  private:
    bool queue_script(const json& script, std::string& error);
    json log_entries(const std::string& path_filter);
    void apply_script(const json& script, httplib::Response& res);

    Context& ctx_;
    std::mutex mutex_;
    std::deque<json> scripts_;
    std::deque<json> log_;
    int64_t next_seq_ = 1;
};

}  // namespace devserver
