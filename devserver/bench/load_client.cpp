// Load measurements for corvale-devserver, printed beside their budgets:
//   1. 100 concurrent answer streams of 200 pieces each, all complete without error;
//   2. 500 requests/s of squad note reads for 10 s, p99 latency <= 20 ms on loopback.
// Starts its own server (like the tests) and talks to it over fresh connections per call.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver_fixture.h"

using corvale::testing::DevServer;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Each of the 100 threads fetches one answer over its own connection, checks its events and adds
// one to either ok or failed, so the two sum to 100 after the joins. The result depends on failed
// alone: the elapsed time is printed but not judged.
int streams_bench(DevServer& server, const std::string& token) {
    constexpr int kStreams = 100;
    constexpr int kPieces = 200;
    json pieces = json::array();
    for (int i = 0; i < kPieces; ++i)
        pieces.push_back("piece " + std::to_string(i) + " ");
    // Queued before the threads start, so their requests find the scripted answer waiting. The
    // script asks for 200 pieces 5 ms apart, about one second per stream, which is long enough for
    // the streams to overlap.
    server.queue({{"method", "POST"},
                  {"path", "/ai/ask/stream"},
                  {"times", kStreams},
                  {"pieces", pieces},
                  {"piece_delay_ms", 5}});
    std::atomic<int> ok{0}, failed{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_read_timeout(100);
            httplib::Headers headers{{"Authorization", "Bearer " + token},
                                     {"Accept", "text/event-stream"}};
            std::string body;
            httplib::Request req;
            auto res = client.Post("/ai/ask/stream", headers, json{{"question", "q"}}.dump(),
                                   "application/json");
            int deltas = 0;
            bool done = false;
            if (res && res->status == 200) {
                size_t at = 0;
                const std::string& text = res->body;
                // Post returns once the whole body is in, so the events are picked out afterwards.
                // The 6 skips "data: ", and the next search resumes at the line end just found; a
                // last line without a newline sets at to npos, which ends the loop.
                while ((at = text.find("data: ", at)) != std::string::npos) {
                    auto end = text.find('\n', at);
                    auto event = json::parse(text.substr(at + 6, end - at - 6), nullptr, false);
                    if (event.contains("delta"))
                        ++deltas;
                    if (event.value("done", false))
                        done = true;
                    at = end;
                }
            }
            // Status 200 alone proves little, since a stream can break off after its headers. Both
            // the full piece count and the closing event are required.
            if (deltas == kPieces && done) {
                ok++;
            } else {
                // Only one thread sees the old value 0, so a broad failure prints one line instead
                // of 100. Status 0 there means that no reply came at all.
                if (failed++ == 0)
                    std::fprintf(stderr, "first failed stream: %s, status %d, %d pieces\n",
                                 res ? "reply" : httplib::to_string(res.error()).c_str(),
                                 res ? res->status : 0, deltas);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "answer streams: %d of %d complete with %d pieces each, %d failed, %.2f s total "
        "(budget: all %d complete, 0 errors) %s\n",
        ok.load(), kStreams, kPieces, failed.load(), seconds, kStreams,
        failed == 0 && ok == kStreams ? "OK" : "OVER BUDGET");
    return failed == 0 ? 0 : 1;
}

// Fills a squad with 50 notes, times 100 reads in a row as a baseline, then spreads 5000 reads
// over 32 threads on a fixed timetable. The rate reached is printed; only errors and p99 decide
// the result.
int notes_bench(DevServer& server, const std::string& token) {
    constexpr int kRate = 500;
    constexpr int kSeconds = 10;
    auto squad = server.post("/squad/create", {{"name", "Bench"}}, token).json();
    int64_t id = squad["id"];
    for (int i = 0; i < 50; ++i)
        server.post(
            "/squad/notes",
            {{"squad_id", id}, {"text", "note " + std::to_string(i)}, {"game_name", "Hades"}},
            token);
    std::string path = "/squad/" + std::to_string(id) + "/notes";

    {
        auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i)
            server.get(path, token);
        std::printf("serial note reads: %.2f ms each\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 100);
    }
    const int total = kRate * kSeconds;
    std::atomic<int> next{0}, errors{0};
    std::mutex mutex;
    std::vector<double> latencies;
    latencies.reserve(total);
    auto start = Clock::now();
    std::vector<std::thread> workers;
    // A worker carries one request at a time, so 32 of them hold 500 requests/s while a read
    // averages under 32 / 500 s = 64 ms. Beyond that, requests start late.
    for (int w = 0; w < 32; ++w) {
        workers.emplace_back([&] {
            std::vector<double> mine;
            for (;;) {
                int n = next++;
                if (n >= total)
                    break;
                // Open loop: request n is due at n / rate seconds, whatever happened before.
                auto due =
                    start + std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / kRate);
                // Request 250 is due 250 * 1000000 / 500 = 500000 microseconds after start. The
                // product is taken in 64 bits because 4999 * 1000000 overflows 32. A due time
                // already past does not wait.
                std::this_thread::sleep_until(due);
                auto reply = server.get(path, token);  // libcurl, a fresh connection each time
                auto done = Clock::now();
                if (reply.status != 200)
                    errors++;
                // Latency counts from the due time, not from sending: due at 500 ms, sent at 530
                // and answered at 535 gives 35 ms. Failed reads are recorded too.
                mine.push_back(
                    std::chrono::duration<double, std::milli>(done - std::max(due, start)).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : workers)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    double p50 = latencies[latencies.size() / 2];
    // For 5000 sorted values the index is 5000 * 99 / 100 = 4950, leaving 49 slower ones above it.
    // Multiplying first matters in integer arithmetic.
    double p99 = latencies[latencies.size() * 99 / 100];
    std::printf(
        "note reads: %zu requests in %.1f s (%.0f req/s), %d errors, p50 %.2f ms, p99 %.2f ms "
        "(budget: 500 req/s for 10 s, p99 <= 20 ms) %s\n",
        latencies.size(), seconds, latencies.size() / seconds, errors.load(), p50, p99,
        p99 <= 20.0 && errors == 0 ? "OK" : "OVER BUDGET");
    return p99 <= 20.0 && errors == 0 ? 0 : 1;
}

}  // namespace

int main() {
    DevServer server;
    if (!server.start()) {
        std::fprintf(stderr, "could not start the devserver: %s\n", server.last_error().c_str());
        return 2;
    }
    std::string token = server.create_account("bench@example.com", "password-bench");
    int rc = streams_bench(server, token);
    if (rc != 0)
        std::fprintf(stderr, "server output:\n%s\n", server.output().c_str());
    // The second measurement runs even if the first failed, and |= keeps either failure in the
    // exit code. Code 2 is left for a server that did not start.
    rc |= notes_bench(server, token);
    return rc;
}
