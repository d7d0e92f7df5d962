#pragma once
// What every route module shares: options, storage, clock, live settings and the services
// that other modules call (authentication, test control, the answer engine).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "clock.h"
#include "options.h"
#include "storage.h"

namespace devserver {

class Accounts;
class TestControl;
class AnswerEngine;

// Settings that test control may change while the server runs.
struct LiveSettings {
    std::atomic<bool> tts_stream{false};
    std::atomic<int> piece_delay_ms{30};
    std::atomic<int> presence_ttl{90};
    // The website's release: the generated manifest's version (empty: the start-up option) and
    // whether the installer is sent chunked, without a Content-Length.
    std::atomic<bool> installer_chunked{false};
    mutable std::mutex release_mutex;
    std::string release_version;
};

struct Context {
    Options options;
    Db db;
    Clock clock;
    LiveSettings live;
    std::string base_url;  // scheme://127.0.0.1:PORT, known once the socket is bound
    Accounts* accounts = nullptr;
    TestControl* control = nullptr;  // null without --test-control
    std::unique_ptr<AnswerEngine> engine;
};

}  // namespace devserver
