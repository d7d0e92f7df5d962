// Replies the development backend cannot be scripted to send (oversized bodies, endless lines,
// bytes that are not UTF-8, a line cut inside a character across network writes), from a tiny
// loopback server inside the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "../../support/temp_dir.h"
#include "core/services/ai_client.h"
#include "core/services/http.h"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each handler writes its pieces as separate network writes.
class RawServer {
  public:
    using Writer = std::function<bool(httplib::DataSink&)>;

    RawServer() {
        // Binding comes before the thread starts, so the port picked by the system is known to
        // base_url as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the accept loop runs, so that neither a request nor an early stop can come
        // before it. Tests add their routes after this and must do so before sending the request.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RawServer() {
        // Stopping makes the listen call return, which lets the join finish. The join is required,
        // since destroying a std::thread that is still joinable ends the program.
        server_.stop();
        thread_.join();
    }

    // A chunked reply of unknown length produced by `writer`.
    void stream(const std::string& path, const std::string& type, Writer writer) {
        // The writer is captured by value, here and in the provider, because the provider runs
        // after the handler has returned and the caller's copy may be gone.
        server_.Post(path, [type, writer](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(type, [writer](size_t, httplib::DataSink& sink) {
                // A writer returns false when a write failed, normally because the client hung up;
                // the closing chunk is then left out.
                if (writer(sink))
                    sink.done();
                return true;
            });
        });
    }
    // A reply of `size` bytes of 'x' with its length announced.
    void sized(const std::string& method, const std::string& path, size_t size) {
        const auto handler = [size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/json",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         (void)offset;
                                         // Sends at most 64 KB per call, and httplib calls again
                                         // for the rest until the announced size is reached. A 50
                                         // MB reply takes 800 such blocks, so the whole body is
                                         // never held in memory here.
                                         const std::string block(std::min<size_t>(length, 1 << 16),
                                                                 'x');
                                         return sink.write(block.data(), block.size());
                                     });
        };
        // Any method other than "GET" is registered as a POST route.
        if (method == "GET")
            server_.Get(path, handler);
        else
            server_.Post(path, handler);
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Returns false once the connection is gone. Writers that send many megabytes check this to stop
// early when the client gives up.
bool write(httplib::DataSink& sink, const std::string& text) {
    return sink.write(text.data(), text.size());
}

// Gives the piece just written time to reach the client alone. Without the pause, neighbouring
// pieces could arrive in one read and the cut between them would not be tested.
void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Endings are counted and not just flagged, so a stream that reports twice, or reports both
// success and failure, can be noticed.
struct Outcome {
    std::vector<std::string> texts;
    int done = 0;
    int errors = 0;
    std::string answer;
    AskResult error;
};

class BadInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        // Storing a token can print a warning where protected storage is unavailable; the capture
        // around it keeps that out of the test's output.
        session_.store_token("t");
        ::testing::internal::GetCapturedStdout();
        ctx_ = ApiContext{server_.base_url(), &session_};
    }

    // The callbacks write into a local by reference, so this relies on ask_stream returning after
    // its last callback. Each entry in texts is the whole answer so far, not the single delta.
    Outcome stream() {
        Outcome o;
        ai_client::ask_stream(
            {.question = "q"},
            [&](const std::string&, const std::string& full) { o.texts.push_back(full); },
            [&](const std::string& answer, auto&&...) {
                ++o.done;
                o.answer = answer;
            },
            [&](const AskResult& r) {
                ++o.errors;
                o.error = r;
            },
            nullptr, ctx_);
        return o;
    }

    testing::TempDir dir_;
    // Must stay below dir_, whose path it uses while being constructed, and above ctx_, which
    // holds a pointer to it.
    AuthSession session_{dir_ / "auth_token.json"};
    RawServer server_;
    ApiContext ctx_;
};

TEST_F(BadInputTest, CharacterCutAcrossNetworkWritesArrivesWhole) {
    server_.stream("/ai/ask/stream", "text/event-stream", [](httplib::DataSink& sink) {
        // "é" = C3 A9 and "👍" = F0 9F 91 8D, each cut between writes, and the line too.
        write(sink, "data: {\"delta\": \"caf\xc3");
        pause_ms(30);
        write(sink, "\xa9 \xf0\x9f");
        pause_ms(30);
        // The line ending is cut as well: "\r" closes this write and its "\n" opens the next. The
        // second "\n" there is the blank line that ends the event.
        write(sink, "\x91\x8d\"}\r");
        pause_ms(30);
        write(sink, "\n\ndata: {\"done\"");
        pause_ms(30);
        return write(sink, ": true}\n\n");
    });
    const Outcome o = stream();
    // One entry means the event was parsed once, when its line was complete, and not piece by
    // piece.
    EXPECT_EQ(o.texts, (std::vector<std::string>{"caf\xc3\xa9 \xf0\x9f\x91\x8d"}));
    EXPECT_EQ(o.done, 1);
    EXPECT_EQ(o.answer, "caf\xc3\xa9 \xf0\x9f\x91\x8d");
}

TEST_F(BadInputTest, InvalidUtf8LinesAreSkippedAndALastLineWithoutNewlineCounts) {
    server_.stream("/ai/ask/stream", "text/event-stream", [](httplib::DataSink& sink) {
        // These two bytes never occur in UTF-8. The next event uses an overlong form, which a
        // looser check might let through.
        write(sink, "data: {\"delta\": \"bad \xff\xfe\"}\n\n");
        write(sink, "data: {\"delta\": \"\xc0\xaf\"}\n\n");
        write(sink, "data: {\"delta\": \"good\"}\n\n");
        // The body ends without a newline, so this line has to be handled when the stream closes;
        // otherwise done would stay at 0.
        return write(sink, "data: {\"done\": true}");
    });
    const Outcome o = stream();
    // The text accumulates, so "good" alone also shows that the skipped lines added nothing to the
    // answer.
    EXPECT_EQ(o.texts, (std::vector<std::string>{"good"}));
    EXPECT_EQ(o.done, 1);
    EXPECT_EQ(o.errors, 0);
}

TEST_F(BadInputTest, EndlessLineEndsWithAClearMessage) {
    server_.stream("/ai/ask/stream", "text/event-stream", [](httplib::DataSink& sink) {
        write(sink, "data: {\"delta\": \"start\"}\n\n");
        const std::string block(1 << 20, 'a');
        write(sink, "data: {\"delta\": \"");
        // The client's limit is 16 MB, so it should hang up well before the loop ends, and the
        // failed write then stops it.
        for (int i = 0; i < 64; ++i) {  // 64 MB, never a newline
            if (!write(sink, block))
                return false;
        }
        return write(sink, "\"}\n\n");
    });
    const Outcome o = stream();
    ASSERT_EQ(o.errors, 1);
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.error.error,
              "Connection interrupted while streaming: an event line is longer than 16 MB");
    // Text that arrived before the failure is handed over with the error and not lost.
    EXPECT_EQ(o.error.answer, "start");
}

TEST_F(BadInputTest, OversizedWholeReplyIsAFailure) {
    server_.sized("POST", "/ai/ask", 50u * 1024 * 1024);
    const AskResult result = ai_client::ask({.question = "q"}, ctx_);
    // The words after "Unexpected error: " are the HTTP layer's own message, which the next test
    // sees without the prefix.
    EXPECT_EQ(result.error, "Unexpected error: The server's reply is larger than 16 MB.");
}

TEST_F(BadInputTest, OversizedReplyOfUnknownLengthIsAFailureToo) {
    // A chunked reply announces no length, so the limit has to be enforced by counting bytes as
    // they arrive.
    server_.stream("/big", "application/json", [](httplib::DataSink& sink) {
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 50; ++i) {
            if (!write(sink, block))
                return false;
        }
        return true;
    });
    HttpRequest request;
    request.method = "POST";
    request.url = server_.base_url() + "/big";
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "The server's reply is larger than 16 MB.");
    EXPECT_TRUE(response.body.size() <= MAX_REPLY_BYTES);
}

TEST_F(BadInputTest, DownloadsMayBeLargerUpToTheirOwnLimit) {
    server_.sized("GET", "/file", 50u * 1024 * 1024);
    server_.sized("GET", "/huge", 70u * 1024 * 1024);
    HttpRequest request;
    request.url = server_.base_url() + "/file";
    // Raises the limit for this request from 16 MB to 64 MB: the 50 MB file fits and the 70 MB one
    // does not. The same request object is used for both, so the limit carries over.
    request.max_reply_bytes = MAX_DOWNLOAD_BYTES;
    const HttpResponse file = http_request(request);
    // The streamed message is evaluated only if the expectation fails, and in that case the error
    // has a value to dereference.
    EXPECT_FALSE(file.error.has_value()) << *file.error;
    EXPECT_EQ(file.body.size(), 50u * 1024 * 1024);
    request.url = server_.base_url() + "/huge";
    EXPECT_EQ(http_request(request).error, "The server's reply is larger than 64 MB.");
}

TEST_F(BadInputTest, HugeAnswerStreamIsCutWithAClearMessage) {
    server_.stream("/ai/ask/stream", "text/event-stream", [](httplib::DataSink& sink) {
        // Each line is a little over 1 MB, far below the line limit, so the limit on the answer as
        // a whole is the one that is hit.
        const std::string piece = "data: {\"delta\": \"" + std::string(1 << 20, 'p') + "\"}\n\n";
        for (int i = 0; i < 20; ++i) {
            if (!write(sink, piece))
                return false;
        }
        return write(sink, "data: {\"done\": true}\n\n");
    });
    const Outcome o = stream();
    ASSERT_EQ(o.errors, 1);
    EXPECT_EQ(o.error.error,
              "Connection interrupted while streaming: the answer is larger than 16 MB");
    // Sixteen pieces of 1 MB make exactly 16 MB, which is still accepted. The seventeenth goes
    // over the limit and ends the stream without another text callback.
    EXPECT_EQ(o.texts.size(), 16u);
}

}  // namespace
}  // namespace corvale
