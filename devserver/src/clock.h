#pragma once
// Server time. Tests move it forward through test control to expire tokens and presence
// without sleeping.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace devserver {

class Clock {
  public:
    int64_t now() const {
        auto real = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        return real + offset_.load();
    }
    void advance(int64_t seconds) { offset_ += seconds; }
    void reset() { offset_ = 0; }

    static std::string iso(int64_t seconds) {
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
        return buffer;
    }
    std::string now_iso() const { return iso(now()); }

  private:
    std::atomic<int64_t> offset_{0};
};

}  // namespace devserver
