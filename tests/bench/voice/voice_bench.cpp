// The voice budgets, measured on the private PulseAudio of run_with_pulse.sh with the installed
// recogniser (PocketSphinx here, Vosk where its model is cached) and the real audio output:
//   wake listener idle on silence: CPU share of one core, and the RSS it adds;
//   end of a spoken utterance (paplay has played its last sample) -> "transcript" event;
//   stop_speaking() -> the output stream aborted (no further sample reaches the device);
//   a cached answer -> its samples handed to the audio output (and, as an upper bound, with the
//   output opened and one block played).
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/services/auth_session.h"
#include "core/voice/tts.h"
#include "core/voice/voice_engines.h"
#include "core/voice/voice_input.h"
#include "devserver_fixture.h"
#include "platform/audio.h"
#include "temp_dir.h"

namespace {

using namespace corvale;
using namespace corvale::voice;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// User plus system time of the whole process, all threads included, so the listener's background
// work is counted wherever it runs.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this value in kB, and stod skips the blanks after the label: "VmRSS:
        // 51200 kB" becomes 50.0. Without such a line the result is 0.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

void report(const char* what, double figure, const char* unit, double budget) {
    std::printf("%-58s %8.1f %s   budget %6.1f %s   %s\n", what, figure, unit, budget, unit,
                figure <= budget ? "within budget" : "OVER BUDGET");
    std::fflush(stdout);
}

bool run(const std::string& command) {
    const int rc = std::system(command.c_str());
    // system() returns a wait status, not an exit code. A command that was killed by a signal or
    // could not be started counts as failed, just like a non-zero exit.
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

// Collects the listener's events with their arrival times. The callback adds them while the
// measuring thread waits, so every access to seen needs the mutex.
struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<VoiceEvent, Clock::time_point>> seen;
    void add(const VoiceEvent& e) {
        // Level events are dropped before the lock, so they neither fill the list nor wake a
        // waiter.
        if (e.kind == "level")
            return;
        std::lock_guard lock(mutex);
        seen.emplace_back(e, Clock::now());
        cv.notify_all();
    }
    // The first event of `kind` after index `from`, waiting up to `limit`.
    std::optional<std::pair<VoiceEvent, Clock::time_point>> wait(const std::string& kind,
                                                                 size_t from,
                                                                 std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        std::optional<std::pair<VoiceEvent, Clock::time_point>> found;
        // The predicate rescans the list from `from`, so an event that arrived before the wait
        // began is found at once. On timeout found stays empty.
        cv.wait_for(lock, limit, [&] {
            for (size_t i = from; i < seen.size(); ++i) {
                if (seen[i].first.kind == kind) {
                    found = seen[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Serves as the `from` of a later wait: with four events seen it returns 4, the index the next
    // event will get.
    size_t size() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

void listener_figures(const fs::path& dir) {
    // Declared before the listener so that it is destroyed after it; the listener's callback holds
    // a reference to it.
    Events events;
    // Taken before the listener exists, so the difference includes loading the model.
    const double rss_before = rss_mb();
    VoiceListener listener([&](const VoiceEvent& e) { events.add(e); });
    listener.start_wake_listener();
    bool listening = false;
    // Polls for up to 60 seconds, 600 times 100 ms. Readiness is recognised by a status text that
    // begins with "Listening for", whatever the kind of the event; an error event ends the
    // measurement.
    for (int i = 0; i < 600 && !listening; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(events.mutex);
        for (const auto& [e, t] : events.seen) {
            listening = listening || e.text.rfind("Listening for", 0) == 0;
            if (e.kind == "error") {
                std::printf("listener failed: %s\n", e.text.c_str());
                return;
            }
        }
    }
    if (!listening) {
        std::printf("listener did not start listening\n");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the stream settles
    const double rss_after = rss_mb();
    const double cpu0 = cpu_seconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // CPU seconds over wall seconds, as a percentage of one core: 0.2 s of CPU in 10 s is 2 %.
    // This thread sleeps meanwhile and adds next to nothing.
    const double share =
        100.0 * (cpu_seconds() - cpu0) / (ms_between(wall0, Clock::now()) / 1000.0);
    report("wake listener idle on silence, CPU of one core", share, "% ", 3.0);
    report("wake listener RSS added (model loaded, stream open)", rss_after - rss_before, "MB",
           60.0);

    // One breath: the wake phrase and a question; the clock starts when the last sample played.
    const fs::path raw = dir / "flite.wav", wav = dir / "say.wav";
    // flite speaks the sentence into a file, and sox turns it into 16 kHz mono with 0.2 s of
    // silence in front.
    if (!run("flite -voice rms -t 'hey ondrel what is the best build' -o " + raw.string()) ||
        !run("sox " + raw.string() + " -r 16000 -c 1 " + wav.string() + " pad 0.2 0")) {
        std::printf("flite or sox failed\n");
        return;
    }
    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
        // Noted before playback, because a transcript may arrive while paplay is still returning;
        // taken later, the index could skip it.
        const size_t from = events.size();
        if (!run("paplay --device=mic " + wav.string()))
            break;
        const auto played = Clock::now();
        const auto transcript = events.wait("transcript", from, std::chrono::seconds(20));
        // A round without a transcript is printed but leaves no latency, so the median and the
        // worst cover only the rounds that were recognised.
        if (!transcript) {
            std::printf("  round %d: no transcript\n", round);
            continue;
        }
        latencies.push_back(ms_between(played, transcript->second));
        std::printf("  round %d: \"%s\" %.0f ms after the last sample\n", round,
                    transcript->first.text.c_str(), latencies.back());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With five latencies this is index 2, the middle one. With an even number it is the upper
        // of the two middle values: index 2 of four.
        report("end of utterance -> transcript event (median)", latencies[latencies.size() / 2],
               "ms", 300.0);
        report("end of utterance -> transcript event (worst)", latencies.back(), "ms", 300.0);
    }
    listener.stop();
}

TokenProtector memory_only() {
    TokenProtector p;
    p.available = [] { return false; };
    return p;
}

void speech_figures(const fs::path& dir) {
    testing::DevServer server;
    if (!server.start()) {
        std::printf("devserver: %s\n", server.last_error().c_str());
        return;
    }
    AuthSession session(dir / "auth_token.json", memory_only());
    // Speech requests use this account through env.api, which hands out the session together with
    // the server's address.
    session.store_token(server.create_account("bench@example.com", "correct horse battery"));

    // Guards both time points, which the play callback writes and this thread reads and resets.
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Clock::time_point> play_started, play_ended;
    SpeechEnvironment env = default_speech_environment();
    env.api = [&] { return ApiContext{server.base_url(), &session}; };
    env.cache_dir = dir / "voice-cache";
    // Wraps the real audio output to note when samples are handed over and when playing returns,
    // at the natural end or after a stop. It refers to locals of this function, which are declared
    // before the service and so outlive it.
    env.play = [&](const platform::PcmAudio& audio, const std::atomic<bool>& stop) {
        {
            // The lock is released before play_pcm; held through the playback, it would keep
            // wait_for from seeing play_started until the sound had ended.
            std::lock_guard lock(mutex);
            play_started = Clock::now();
        }
        cv.notify_all();
        platform::play_pcm(audio, stop);
        std::lock_guard lock(mutex);
        play_ended = Clock::now();
        cv.notify_all();
    };
    SpeechService service(env);
    // Waits up to 60 seconds and returns a copy made under the lock. An empty result means the
    // time ran out.
    const auto wait_for = [&](std::optional<Clock::time_point>& slot) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return slot.has_value(); });
        return slot;
    };

    std::string answer;
    for (int i = 0; i < 8; ++i)
        answer += "Push the left lane while the dragon is down and keep your ultimate ready. ";
    // First time: fetched from the backend and cached.
    auto first = service.speak_async(answer);
    // Must complete before the rounds begin: they measure an answer that is already cached, and
    // this first request goes to the backend.
    if (!first || !first->wait_finished(120)) {
        std::printf("the first speech did not finish\n");
        return;
    }
    std::vector<double> first_sound, silent;
    for (int round = 0; round < 5; ++round) {
        {
            // Without the reset, wait_for would return at once with the time points of the
            // previous speech, and the first round would pick up those of the uncached one.
            std::lock_guard lock(mutex);
            play_started.reset();
            play_ended.reset();
        }
        const auto asked = Clock::now();
        auto s = service.speak_async(answer);
        const auto started = wait_for(play_started);
        if (!started)
            break;
        first_sound.push_back(ms_between(asked, *started));
        // Lets the playback get under way, so that the stop interrupts running sound and not one
        // that is just starting.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // well into the answer
        const auto stop_at = Clock::now();
        service.stop_speaking();
        const auto ended = wait_for(play_ended);

        if (!ended)
            break;
        // Measured up to the return of play_pcm, so it includes the time the output needs to
        // notice the stop and shut down.
        silent.push_back(ms_between(stop_at, *ended));
        std::printf("  round %d: first samples %.0f ms, silent %.0f ms after the stop\n", round,
                    first_sound.back(), silent.back());
        // The old speech has to be over before the next round clears the time points it writes.
        s->wait_finished(30);
    }
    // What the wrapper's clock cannot see: opening the output and writing the first block,
    // measured as a whole play of one 512-frame block (open, write, drain, close).
    double open_ms = 0;
    {
        // 512 silent mono frames at 22050 Hz last about 23 ms, and that playing time is part of
        // open_ms. This is why the sum reported below is an upper bound.
        platform::PcmAudio block{22050, 1, std::vector<int16_t>(512, 0)};
        std::atomic<bool> never{false};
        const auto t0 = Clock::now();
        platform::play_pcm(block, never);
        open_ms = ms_between(t0, Clock::now());
    }
    std::printf("  (requests to /tts/speech: %zu, all later rounds from the cache)\n",
                server.request_log("/tts/speech").size());
    if (!first_sound.empty()) {
        std::sort(first_sound.begin(), first_sound.end());
        std::sort(silent.begin(), silent.end());
        report("cached answer -> samples handed to the output (worst)", first_sound.back(), "ms",
               150.0);
        // Compared with the same 150 ms as the figure above, although it adds the block's full
        // play time to the slowest round.
        report("  ... plus opening the output and one block played", first_sound.back() + open_ms,
               "ms", 150.0);
        report("stop_speaking -> output stream aborted (worst)", silent.back(), "ms", 50.0);
    }
}

}  // namespace

int main() {
    // Without the private PulseAudio nothing is measured; the hint is printed and the exit code is
    // still 0.
    if (!std::getenv("CORVALE_TEST_PULSE")) {
        std::printf("bench_voice: run it through tests/e2e/voice/run_with_pulse.sh\n");
        return 0;
    }
    testing::TempDir dir;
    // The two parts run one after the other, so the listener has stopped before speech is played
    // and the CPU and RSS figures are taken without the speech service.
    listener_figures(dir.path());
    speech_figures(dir.path());
    return 0;
}
