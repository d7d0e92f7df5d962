/*
 * Builds the whole server, runs it until it is told to stop, and returns the process exit status.
 * run_server() goes in a fixed order: block signals, open the database, configure the HTTP server,
 * create the services, register routes, bind, and only then listen. Context is the shared state,
 * and it holds plain pointers to objects that live on run_server()'s stack. Some values, such as
 * the base URL and the header deadline, exist only once the port is bound, so earlier steps hold
 * references to them.
 */
#include "server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "accounts.h"
#include "ai_routes.h"
#include "answer_engine.h"
#include "api.h"
#include "codex_routes.h"
#include "context.h"
#include "header_deadline.h"
#include "linking.h"
#include "media_routes.h"
#include "seed.h"
#include "squads.h"
#include "test_control.h"
#include "website.h"

namespace devserver {

namespace {

std::unique_ptr<httplib::Server> make_server(const Options& o) {
    // parse_options() lets the certificate and key through only as a pair, so testing one is
    // enough. A null result means that they could not be loaded.
    if (!o.tls_cert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(o.tls_cert.c_str(), o.tls_key.c_str());
        if (!tls->is_valid())
            return nullptr;
        return tls;
    }
    return std::make_unique<httplib::Server>();
}

void set_error_replies(httplib::Server& server) {
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // A handler that already wrote its own error body keeps it; only empty error replies are
        // filled in.
        if (!res.body.empty())
            return;
        if (res.status == 413)
            reply_detail(res, 413, "Request body too large.");
        else if (res.status == 404)
            reply_detail(res, 404, "Not Found");
        else if (res.status >= 400)
            reply_detail(res, res.status, "HTTP error " + std::to_string(res.status));
    });
}

// The HTTP library reads (and discards) a body over its limit in full before it answers, which
// holds a worker for as long as the client cares to send. The declared length is known before
// the body is read, so refuse it there.
void refuse_oversized_bodies(httplib::Server& server,
                             const std::unique_ptr<HeaderDeadline>& deadline) {
    server.set_pre_routing_handler(
        [&deadline](const httplib::Request& req, httplib::Response& res) {
            // The pointer is captured by reference because it is still null when this handler is
            // installed; run_server() sets it after binding.
            if (deadline)
                deadline->request_started(req);
            const std::string declared = req.get_header_value("Content-Length");
            if (declared.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // strtoull() reports overflow only through errno and does not clear it on success, so
            // an old value would make a good length look bad.
            errno = 0;
            char* end = nullptr;
            const unsigned long long length = std::strtoull(declared.c_str(), &end, 10);
            // "12abc" leaves end on the a and counts as unreadable, and an unreadable length is
            // refused with the same 413 as one over the limit.
            const bool readable = end != declared.c_str() && *end == '\0' && errno == 0;
            if (readable && length <= kLargeBodyLimit)
                return httplib::Server::HandlerResponse::Unhandled;
            // The body is left unread, so the connection cannot be reused: its bytes would be
            // taken for the next request.
            res.set_header("Connection", "close");
            reply_detail(res, 413,
                         "Request body too large (limit " +
                             std::to_string(kLargeBodyLimit / (1024 * 1024)) + " MB).");
            return httplib::Server::HandlerResponse::Handled;
        });
}

// The HTTP library listens with a backlog of 5, which drops connections when many clients
// connect at once. Linux lets a second listen() on the bound socket raise it.
void widen_listen_backlog(int port) {
    // Descriptors 0 to 2 are the standard streams. The call below fails for numbers that are
    // closed or not sockets, so trying them all does no harm. If no listening socket on this port
    // is found, the backlog stays as it was.
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening)
            continue;
        sockaddr_in addr{};
        socklen_t addr_len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addr_len) == 0 &&
            addr.sin_family == AF_INET && ntohs(addr.sin_port) == port) {
            listen(fd, SOMAXCONN);
            return;
        }
    }
}

}  // namespace

int run_server(const Options& options) {
    if (sodium_init() < 0) {
        std::fprintf(stderr, "corvale-devserver: libsodium failed to start\n");
        return 1;
    }
    // Signals go to the waiting thread below, not to worker threads.
    sigset_t stop_signals;
    // Must happen before any thread is started, since new threads inherit this mask. A thread
    // without it could receive SIGTERM and end the process without a clean stop.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a client that has gone away then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    auto ctx = std::make_unique<Context>();
    ctx->options = options;
    ctx->live.tts_stream = options.tts_stream;
    ctx->live.piece_delay_ms = options.piece_delay_ms;
    ctx->live.presence_ttl = options.presence_ttl;

    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    if (ec) {
        std::fprintf(stderr, "corvale-devserver: cannot create data folder %s: %s\n",
                     options.data_dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::string error;
    if (!ctx->db.open((std::filesystem::path(options.data_dir) / "devserver.sqlite3").string(),
                      error)) {
        std::fprintf(stderr, "corvale-devserver: %s\n", error.c_str());
        return 1;
    }

    auto server = make_server(options);
    if (!server) {
        std::fprintf(stderr, "corvale-devserver: cannot load the TLS certificate or key\n");
        return 1;
    }
    int threads = options.threads;
    // The library calls this when it starts listening and takes ownership of the returned pool.
    server->new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    // Slightly above the limit in refuse_oversized_bodies(), so a declared length is judged there
    // first. This one catches bodies sent without a Content-Length.
    server->set_payload_max_length(kLargeBodyLimit + 64 * 1024);
    // Declared before the two handlers that refer to it and filled only after the bind, hence
    // their null checks.
    std::unique_ptr<HeaderDeadline> deadline;
    refuse_oversized_bodies(*server, deadline);
    server->set_logger([&deadline](const httplib::Request& req, const httplib::Response&) {
        if (deadline)
            deadline->request_finished(req);
    });
    // Small SSE pieces and split header/body writes must not wait for delayed ACKs.
    server->set_tcp_nodelay(true);
    server->set_read_timeout(30);
    server->set_write_timeout(30);
    set_error_replies(*server);

    Accounts accounts(*ctx);
    ctx->accounts = &accounts;
    std::unique_ptr<TestControl> control;
    if (options.test_control) {
        control = std::make_unique<TestControl>(*ctx);
        ctx->control = control.get();
        control->register_routes(*server);
    }
    ctx->engine = options.engine == "upstream" ? make_upstream_engine(options)
                                               : make_offline_engine(ctx->live, ctx->base_url);

    write_seed_files(*ctx);
    Squads squads(*ctx);
    if (options.seed_demo)
        seed_demo_account(*ctx, accounts, squads);

    Api api(*server, *ctx);
    accounts.register_routes(api);
    register_ai_routes(api);
    squads.register_routes(api);
    register_codex_routes(api, squads);
    register_linking_routes(api);
    register_media_routes(api);
    register_website_routes(api);
    // Has to stay after the other registrations: the library tries routes in the order they were
    // added, so a catch-all placed earlier would win over them.
    api.add_fallbacks();

    int port = options.port;
    // From here on port holds the number really bound, or -1 after either kind of failure.
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            port = -1;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr, "corvale-devserver: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    widen_listen_backlog(port);
    deadline = std::make_unique<HeaderDeadline>(port, std::chrono::seconds(options.header_timeout));
    // Set before listening starts, because answers build their links from it.
    ctx->base_url = std::string(options.tls_cert.empty() ? "http" : "https") +
                    "://127.0.0.1:" + std::to_string(port);

    // sigwait() takes the blocked signal as an ordinary return value, so stop() runs in a normal
    // thread and not inside a signal handler. It makes listen_after_bind() below return.
    std::thread stopper([&server, stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        server->stop();
    });

    std::printf("corvale-devserver listening on 127.0.0.1:%d\n", port);
    std::printf("corvale-devserver base url: %s\n", ctx->base_url.c_str());
    // Output to a pipe or file is buffered, so without the flush a program waiting for the port
    // would not see these lines.
    std::fflush(stdout);
    bool ok = server->listen_after_bind();
    // A stop that did not come from a signal: wake the stopper so it can be joined.
    if (stopper.joinable()) {
        // SIGTERM is blocked in that thread, so it only ends the sigwait() there. The join is
        // required, since destroying a joinable std::thread terminates the program.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return ok ? 0 : 1;
}

}  // namespace devserver
