// Hostile clients: documents nested to blow the stack, bodies declared larger than any route
// takes, headers sent a byte at a time, and password guessing. The server answers each in the
// shared shape and keeps serving everyone else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server_test_base.h"

namespace devserver_test {
namespace {

using namespace std::chrono_literals;

std::string nested(const std::string& key, size_t levels) {
    return "{\"" + key + "\":" + std::string(levels, '[') + std::string(levels, ']') +
           ",\"password\":\"x\"}";
}

// True once `got` holds a reply's headers and the body its Content-Length announces.
bool whole_reply(const std::string& got) {
    const size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const size_t field = got.find("Content-Length: ");
    if (field == std::string::npos || field > end)
        return true;
    const size_t length = std::stoul(got.substr(field + 16));
    return got.size() >= end + 4 + length;
}

// A raw TCP connection, for what a well-behaved HTTP client never sends.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { close(fd_); }
    bool connected() const { return connected_; }
    bool send_text(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // What arrives within `wait`; `closed` tells whether the server closed the connection.
    std::string receive(std::chrono::milliseconds wait, bool* closed = nullptr) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + wait;
        if (closed)
            *closed = false;
        while (std::chrono::steady_clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                until - std::chrono::steady_clock::now());
            timeval tv{static_cast<time_t>(left.count() / 1000000),
                       static_cast<suseconds_t>(left.count() % 1000000)};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
                if (closed == nullptr && whole_reply(got))
                    break;
                continue;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                if (closed)
                    *closed = true;
                break;
            }
        }
        return got;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

class HostileInputTest : public ServerTest {};

TEST_F(HostileInputTest, DeeplyNestedBodiesAreRefusedAndTheServerLives) {
    const std::string token = account("deep");
    struct Case {
        const char* path;
        bool with_token;
    };
    const Case routes[] = {{"/auth/login", false},
                           {"/auth/signup", false},
                           {"/ai/ask", true},
                           {"/squad/notes", true},
                           {"/memory/onboarding", true}};
    for (const Case& c : routes) {
        auto reply =
            server().request("POST", c.path, nested("email", 100000), c.with_token ? token : "");
        ASSERT_EQ(reply.status, 422) << c.path << " " << reply.error;
        EXPECT_EQ(reply.json()["detail"][0]["msg"], "Request body is nested too deeply.") << c.path;
    }
    // The request log keeps such bodies as text and still answers.
    auto log = server().request("GET", "/__test__/requests");
    ASSERT_EQ(log.status, 200) << log.error;
    EXPECT_FALSE(log.json().empty());

    // Ordinary nesting is an ordinary validation failure, not a refusal.
    auto shallow = server().request("POST", "/auth/login", nested("email", 10));
    ASSERT_EQ(shallow.status, 422);
    EXPECT_NE(shallow.json()["detail"][0]["msg"], "Request body is nested too deeply.");
}

TEST_F(HostileInputTest, ABodyDeclaredTooLargeIsRefusedBeforeItIsSent) {
    RawConnection raw(server().port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(
        raw.send_text("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                      "application/json\r\nContent-Length: 104857600\r\n\r\n{"));
    // The server must answer without waiting for 100 MB that never come.
    const std::string reply = raw.receive(10s);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
    EXPECT_NE(reply.find("Request body too large"), std::string::npos) << reply;
}

TEST_F(HostileInputTest, FailedSignInsAreLimitedPerEmailAndPerAddress) {
    account("guess");
    const json wrong{{"email", "guess@example.com"}, {"password", "not-the-password"}};
    const json right{{"email", "guess@example.com"}, {"password", "password-guess"}};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(server().post("/auth/login", wrong).status, 401) << "attempt " << i;
    auto limited = server().post("/auth/login", right);
    EXPECT_EQ(limited.status, 429) << "even the right password waits";
    // The wait counts down on the server's clock from the first failure of the window.
    const int wait = std::stoi(limited.headers["retry-after"]);
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(limited.json()["detail"],
              "Too many sign-in attempts. Try again in " + std::to_string(wait) + " seconds.");

    ASSERT_TRUE(server().advance_clock(61));
    EXPECT_EQ(server().post("/auth/login", right).status, 200);

    // Many e-mails from one address: the address is limited too, known e-mails included.
    ASSERT_TRUE(server().reset());
    account("other");
    for (int i = 0; i < 20; ++i) {
        json guess{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "x"}};
        ASSERT_EQ(server().post("/auth/login", guess).status, 401) << "guess " << i;
    }
    EXPECT_EQ(
        server()
            .post("/auth/login", {{"email", "other@example.com"}, {"password", "password-other"}})
            .status,
        429);
}

class HeaderDeadlineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start({"--header-timeout", "1", "--piece-delay-ms", "1"}))
            << server_.last_error();
    }
    DevServer server_;
};

TEST_F(HeaderDeadlineTest, SlowHeadersAreCutWhileSlowAnswersAreNot) {
    RawConnection dribble(server_.port());
    ASSERT_TRUE(dribble.connected());
    ASSERT_TRUE(dribble.send_text("GET /version.json HTTP/1.1\r\n"));
    // A header line now and then never completes the request; the deadline ends it.
    bool closed = false;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 20 && !closed; ++i) {
        dribble.send_text("X-Slow-" + std::to_string(i) + ": 1\r\n");
        dribble.receive(500ms, &closed);
    }
    EXPECT_TRUE(closed) << "still open after "
                        << std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - started)
                               .count()
                        << " s";

    // A stream that takes longer than the header deadline is inside a request: left alone.
    ASSERT_TRUE(server_.queue({{"method", "POST"},
                               {"path", "/ai/ask/stream"},
                               {"pieces", {"a", "b", "c", "d", "e"}},
                               {"piece_delay_ms", 800}}));
    auto stream = server_.post("/ai/ask/stream", {{"question", "q"}});
    EXPECT_TRUE(stream.error.empty()) << stream.error;
    EXPECT_EQ(sse_events(stream.body).size(), 6u) << stream.body;
}

}  // namespace
}  // namespace devserver_test
