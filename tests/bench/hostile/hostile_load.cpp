// Hostile clients against a running devserver, with plain sockets so nothing is hidden by a
// client library.
//   hostile_load slow PORT TOKEN SLOW STREAMS SECONDS
//     SLOW connections send a request's headers one byte a second; STREAMS answer streams run
//     back to back; meanwhile another client reads /version.json every 100 ms. Prints how long
//     the slow connections were held, the streams completed, and the other client's latency.
//   hostile_load logins PORT EMAIL N known|unknown
//     N concurrent sign-ins with a wrong password for EMAIL, or for N unknown e-mails. Prints
//     the statuses and latencies.
//   hostile_load request PORT FILE
//     Sends FILE (a whole HTTP request) and prints the status line and the time.
//   hostile_load upstream MEGABYTES
//     A chat-completions peer for the devserver's upstream engine whose every answer is
//     MEGABYTES long (or N when the request holds "answer of N MB"), streamed as fast as the
//     reader takes it. Prints its port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends a request and reads until the server closes; returns the reply (empty on failure).
std::string exchange(int port, const std::string& request) {
    const int fd = connect_to(port);
    if (fd < 0)
        return {};
    std::string reply;
    if (send_all(fd, request)) {
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

int status_of(const std::string& reply) {
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.c_str() + 9);
}

std::string post(const std::string& path, const std::string& body, const std::string& token) {
    std::string r =
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!token.empty())
        r += "Authorization: Bearer " + token + "\r\n";
    return r + "\r\n" + body;
}

struct Latencies {
    std::mutex m;
    std::vector<double> ms;
    std::map<int, int> statuses;
    void add(double v, int status) {
        std::lock_guard lock(m);
        ms.push_back(v);
        ++statuses[status];
    }
    void print(const char* what) {
        std::lock_guard lock(m);
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) {
            return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
        };
        std::printf("RESULT %s n=%zu median_ms=%.1f p99_ms=%.1f worst_ms=%.1f statuses=", what,
                    ms.size(), at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back());
        for (auto [s, n] : statuses)
            std::printf("%d:%d,", s, n);
        std::printf("\n");
        std::fflush(stdout);
    }
};

int run_slow(int port, const std::string& token, int slow, int streams, int seconds) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::atomic<int> open_slow{0};
    std::vector<double> held_s(static_cast<size_t>(slow), 0);
    std::vector<std::thread> threads;
    const std::string partial =
        "GET /version.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    // A slow client closed by the server connects again at once, as an attacker would.
    std::atomic<int> connections{0};
    std::mutex held_mutex;
    for (int i = 0; i < slow; ++i)
        threads.emplace_back([&, i] {
            while (Clock::now() < end) {
                const int fd = connect_to(port);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                ++connections;
                ++open_slow;
                const auto opened = Clock::now();
                size_t sent = 0;
                while (Clock::now() < end) {
                    if (!send_all(fd, partial.substr(sent % partial.size(), 1)))
                        break;  // the server closed it
                    ++sent;
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                const double held = ms_since(opened) / 1000.0;
                {
                    std::lock_guard lock(held_mutex);
                    held_s[static_cast<size_t>(i)] = std::max(held_s[static_cast<size_t>(i)], held);
                }
                --open_slow;
                ::close(fd);
            }
        });
    // Let the slow connections take their workers before the others start.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::atomic<int> streams_ok{0}, streams_bad{0};
    Latencies stream_times;
    const std::string ask =
        R"({"question":"hi","mode":"general","game_name":"Bench","image_b64":null,)"
        R"("use_search":false,"history":[],"local_time":"2027-01-01T12:00:00"})";
    for (int i = 0; i < streams; ++i)
        threads.emplace_back([&] {
            while (Clock::now() < end) {
                const auto t = Clock::now();
                const std::string reply = exchange(port, post("/ai/ask/stream", ask, token));
                const bool ok = reply.find("\"done\"") != std::string::npos;
                (ok ? streams_ok : streams_bad)++;
                stream_times.add(ms_since(t), status_of(reply));
            }
        });
    Latencies other;
    int max_open_seen = 0;
    std::vector<std::pair<double, int>> open_over_time;
    while (Clock::now() < end) {
        const auto t = Clock::now();
        const std::string reply =
            exchange(port,
                     "GET /version.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                     "close\r\n\r\n");
        other.add(ms_since(t), status_of(reply));
        max_open_seen = std::max(max_open_seen, open_slow.load());
        if (open_over_time.empty() || ms_since(start) / 1000.0 >= open_over_time.back().first + 5)
            open_over_time.push_back({ms_since(start) / 1000.0, open_slow.load()});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& t : threads)
        t.join();
    std::sort(held_s.begin(), held_s.end());
    std::printf(
        "RESULT slow_connections n=%d connections=%d held_median_s=%.1f held_max_s=%.1f "
        "open_at=",
        slow, connections.load(), held_s.empty() ? 0 : held_s[held_s.size() / 2],
        held_s.empty() ? 0 : held_s.back());
    for (auto [s, n] : open_over_time)
        std::printf("%.0fs:%d,", s, n);
    std::printf("\nRESULT streams completed=%d failed=%d\n", streams_ok.load(), streams_bad.load());
    stream_times.print("stream_time");
    other.print("other_client_version_json");
    return 0;
}

int run_logins(int port, const std::string& email, int n, const bool known) {
    {
        Latencies times;
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                const std::string who =
                    known ? email : "nobody" + std::to_string(i) + "@corvale.invalid";
                const std::string body = R"({"email":")" + who +
                                         R"(","password":"wrong-password-)" + std::to_string(i) +
                                         R"("})";
                const std::string request = post("/auth/login", body, "");
                while (!go)
                    std::this_thread::yield();
                const auto t = Clock::now();
                const std::string reply = exchange(port, request);
                times.add(ms_since(t), status_of(reply));
            });
        go = true;
        for (auto& t : threads)
            t.join();
        times.print(known ? "bad_signin_known_email" : "bad_signin_unknown_email");
    }
    return 0;
}

int run_request(int port, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string request{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto t = Clock::now();
    const std::string reply = exchange(port, request);
    const auto body = reply.find("\r\n\r\n");
    std::printf("%d %.1f ms %s\n", status_of(reply), ms_since(t),
                body == std::string::npos ? "" : reply.substr(body + 4, 160).c_str());
    return 0;
}

int run_upstream(int megabytes) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 1;
    std::printf("upstream port %d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    const std::string piece(16 * 1024, 'w');
    const std::string event =
        "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n";
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::thread([fd, megabytes, &event] {
            // The request: headers, then Content-Length bytes.
            std::string in;
            char buf[65536];
            size_t need = std::string::npos;
            while (need == std::string::npos || in.size() < need) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, static_cast<size_t>(n));
                const auto end = in.find("\r\n\r\n");
                if (need == std::string::npos && end != std::string::npos) {
                    size_t length = 0;
                    const auto at = in.find("Content-Length: ");
                    if (at != std::string::npos && at < end)
                        length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
                    need = end + 4 + length;
                }
            }
            const auto asked = in.find("answer of ");
            const int size =
                asked == std::string::npos ? megabytes : std::atoi(in.c_str() + asked + 10);
            bool ok = send_all(fd,
                               "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                               "Connection: close\r\n\r\n");
            const size_t total = static_cast<size_t>(size) * 1024 * 1024;
            for (size_t sent = 0; ok && sent < total; sent += 16 * 1024)
                ok = send_all(fd, event);
            if (ok)
                send_all(fd,
                         "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}"
                         "\n\ndata: [DONE]\n\n");
            ::close(fd);
        }).detach();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "slow" && argc == 7)
        return run_slow(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]));
    if (mode == "logins" && argc == 6)
        return run_logins(std::atoi(argv[2]), argv[3], std::atoi(argv[4]),
                          std::string(argv[5]) == "known");
    if (mode == "upstream" && argc == 3)
        return run_upstream(std::atoi(argv[2]));
    if (mode == "request" && argc == 4)
        return run_request(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr,
                 "usage: hostile_load slow PORT TOKEN SLOW STREAMS SECONDS | logins PORT "
                 "EMAIL N | request PORT FILE | upstream MEGABYTES\n");
    return 2;
}
