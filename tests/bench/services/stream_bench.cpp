// Answer stream budgets: parsing 10,000 events <= 5 ms; a piece reaches on_delta <= 1 ms after
// its bytes are sent; cancelling a silent stream returns <= 50 ms later.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/services/ai_client.h"
#include "core/services/answer_format.h"
#include "core/services/cancel_signal.h"
#include "core/services/http.h"

namespace corvale {
namespace {

using Clock = std::chrono::steady_clock;

// Times the client side of a streamed answer in three benchmarks. The first runs the line splitter
// and event parser over a prepared body in memory, with no network. The other two start a loopback
// PieceServer and call ask_stream on a worker thread, while the benchmark thread releases pieces
// or sets the cancel signal and works out the elapsed time itself. Server, worker and benchmark
// threads meet through mutexes and condition variables, and a stream has to be ended or cancelled
// before its worker can be joined.
double to_ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The work ask_stream does per received chunk: split lines, read each event, append pieces.
void BM_parse_10000_stream_events(benchmark::State& state) {
    std::string body;
    for (int i = 0; i < 10000; ++i) {
        body += "data: {\"delta\": \"word";
        body += std::to_string(i);
        body += " caf\xc3\xa9 \"}\n\n";
        // Adds 200 SSE comment lines among the events; they must not count as pieces.
        if (i % 50 == 0)
            body += ": keep-alive\n";
    }
    body += "data: {\"done\": true, \"sources\": [{\"title\": \"A\", \"url\": \"u\"}]}\n\n";
    constexpr size_t CHUNK = 16 * 1024;  // curl's receive buffer
    for (auto _ : state) {
        // One splitter serves a whole pass because a 16 KiB cut can fall inside a line, or even
        // between the two bytes of the é. The count of 10,000 checked below holds only if such
        // lines are joined again.
        SseLineSplitter splitter(MAX_REPLY_BYTES);
        std::string text;
        size_t deltas = 0;
        for (size_t at = 0; at < body.size(); at += CHUNK) {
            splitter.feed(std::string_view(body).substr(at, CHUNK), [&](std::string_view line) {
                StreamEvent event = parse_stream_line(line);
                if (event.kind == StreamEvent::Kind::Delta) {
                    text += event.text;
                    ++deltas;
                }
                return true;
            });
        }
        // Marks the built text as used, so the compiler can't drop the appends being timed.
        benchmark::DoNotOptimize(text.data());
        if (deltas != 10000)
            state.SkipWithError("wrong number of pieces");
    }
    state.counters["budget_ms"] = 5;
}
BENCHMARK(BM_parse_10000_stream_events)->Unit(benchmark::kMillisecond);

// A loopback stream server whose pieces are released one by one by the benchmark.
class PieceServer {
  public:
    PieceServer() {
        server_.Post("/ai/ask/stream", [this](const httplib::Request&, httplib::Response& res) {
            // The library calls this provider again while it returns true and the sink is not
            // done, so one call sends at most one piece.
            res.set_chunked_content_provider(
                "text/event-stream", [this](size_t, httplib::DataSink& sink) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    requests_seen_ = true;
                    changed_.notify_all();
                    // The 5 ms limit brings the handler back even when nothing is released, so it
                    // can notice a client that has gone. The counters keep early releases: with
                    // released_ at 2 and sent_ at 0, the next two calls send one piece each
                    // without waiting.
                    changed_.wait_for(lock, std::chrono::milliseconds(5),
                                      [&] { return released_ > sent_ || closing_; });
                    if (closing_) {
                        const std::string done = "data: {\"done\": true}\n\n";
                        sink.write(done.data(), done.size());
                        sink.done();
                        return true;
                    }
                    if (!sink.is_writable())
                        return false;
                    if (released_ > sent_) {
                        ++sent_;
                        const std::string piece = "data: {\"delta\": \"x\"}\n\n";
                        // Stored under the lock and before the write, so a client that has the
                        // piece finds its send time in sent_at(). The lock is dropped before
                        // writing so that a slow write doesn't hold up the other methods.
                        sent_at_ = Clock::now();
                        lock.unlock();
                        sink.write(piece.data(), piece.size());
                    }
                    return true;
                });
        });
        // Binding comes before the thread starts, so base_url() has its port; the constructor then
        // returns once the server is running.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PieceServer() {
        // Open streams are told to finish first, then stop() makes listen_after_bind return, which
        // lets the join end.
        close_streams();
        server_.stop();
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void release_piece() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    Clock::time_point sent_at() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_at_;
    }
    void wait_for_request() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return requests_seen_; });
    }
    void reset_request_seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_seen_ = false;
    }
    void close_streams() {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long released_ = 0;
    long sent_ = 0;
    bool closing_ = false;
    bool requests_seen_ = false;
    Clock::time_point sent_at_;
};

struct BenchContext {
    explicit BenchContext(const std::string& base)
        : session(std::filesystem::temp_directory_path() / "corvale-bench-no-token.json") {
        session.store_token("bench-token");  // memory only: nothing is written
        // ctx points at the session in this same object, so the object must stay in place while
        // ctx is in use.
        ctx = ApiContext{base, &session};
    }
    AuthSession session;
    ApiContext ctx;
};

void BM_byte_to_on_delta_latency(benchmark::State& state) {
    PieceServer server;
    BenchContext bench(server.base_url());
    std::mutex mutex;
    std::condition_variable arrived;
    long received = 0;
    Clock::time_point received_at;
    std::thread worker([&] {
        ai_client::ask_stream(
            {.question = "bench"},
            [&](const std::string&, const std::string&) {
                // Taken before the lock, so waiting for the mutex doesn't add to the latency.
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(mutex);
                received_at = now;
                ++received;
                arrived.notify_all();
            },
            [](auto&&...) {}, [](const AskResult&) {}, nullptr, bench.ctx);
    });
    long expected = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        ++expected;
        server.release_piece();
        std::unique_lock<std::mutex> lock(mutex);
        // Compares counts, so a piece that arrives before this wait begins is not missed.
        arrived.wait(lock, [&] { return received >= expected; });
        // Starts at the server's write, not at release_piece(), so the time the handler takes to
        // wake is left out. The next piece is released after this read, so sent_at() still belongs
        // to this one.
        const double ms = to_ms(received_at - server.sent_at());
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    // The worker sits in one stream for the whole run; the done event lets ask_stream return so
    // the join can finish.
    server.close_streams();
    worker.join();
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    // With 500 samples this is index 495 of the sorted list, and the median above is index 250.
    state.counters["p99_ms"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
    state.counters["budget_ms"] = 1;
}
BENCHMARK(BM_byte_to_on_delta_latency)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

void BM_cancel_to_return_on_silent_stream(benchmark::State& state) {
    PieceServer server;
    BenchContext bench(server.base_url());
    std::vector<double> samples;
    for (auto _ : state) {
        CancelSignal cancel;
        // Cleared before the worker starts, so that the wait below looks for a request made after
        // this point.
        server.reset_request_seen();
        std::atomic<int> callbacks{0};
        Clock::time_point returned_at;
        std::thread worker([&] {
            ai_client::ask_stream(
                {.question = "bench"}, [&](auto&&...) { ++callbacks; },
                [&](auto&&...) { ++callbacks; }, [&](const AskResult&) { ++callbacks; }, &cancel,
                bench.ctx);
            // Written by the worker and read after join(), which orders the two without a lock.
            returned_at = Clock::now();
        });
        server.wait_for_request();
        // Let the reader settle into its wait on the silent connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto cancelled_at = Clock::now();
        cancel.set();
        worker.join();
        const double ms = to_ms(returned_at - cancelled_at);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        // The server released no piece, so a callback of any of the three kinds makes the run an
        // error.
        if (callbacks != 0)
            state.SkipWithError("a callback ran after cancel");
    }
    std::sort(samples.begin(), samples.end());
    state.counters["max_ms"] = samples.empty() ? 0 : samples.back();
    state.counters["budget_ms"] = 50;
}
BENCHMARK(BM_cancel_to_return_on_silent_stream)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale

BENCHMARK_MAIN();
