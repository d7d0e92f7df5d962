/*
 * Runs a server as a child process, learns its port from what it prints, and talks to it over HTTP
 * with libcurl. launch() forks the child and starts a reader thread that copies the child's output
 * into a shared Output, then waits there for the port or for the end of the output. stop() ends
 * the child before joining the reader, which finishes when the pipe closes. The test-control calls
 * and account sign-up go through request(), whose URL comes from the port and TLS flag launch()
 * recorded, so a successful start() must come first.
 */
#include "devserver_fixture.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#ifndef CORVALE_DEVSERVER_PATH
#error "CORVALE_DEVSERVER_PATH must name the corvale-devserver executable (link devserver_fixture)"
#endif

namespace corvale::testing {

namespace {

constexpr const char* kListeningPrefix = "corvale-devserver listening on 127.0.0.1:";

// curl may deliver one body in several pieces, so each is appended. Returning any other count than
// the one received would make curl abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Gets one header line per call. Lines without a colon, such as the status line, are skipped, and
// a repeated name keeps its last value. "Content-Type: text/html\r\n" is stored as "content-type"
// with "text/html".
size_t collect_header(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        (*headers)[name] = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return size * count;
}

std::filesystem::path make_data_dir() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               ("corvale-devserver-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

// Shared by the reader thread and the test's thread; the mutex guards text, port and closed. The
// port stays 0 until the listening line has been read.
struct DevServer::Output {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    int port = 0;
    bool closed = false;
};

nlohmann::json HttpReply::json() const {
    // The false argument turns parse exceptions off; a bad body gives a discarded value, returned
    // as null.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

DevServer::DevServer() : data_dir_(make_data_dir()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

DevServer::~DevServer() {
    // The server must be gone before its data folder is removed. The error_code overload then
    // keeps a failed removal from throwing out of the destructor.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
}

bool DevServer::start(const std::vector<std::string>& extra_args) {
    if (running())
        return true;
    extra_args_ = extra_args;
    // Port 0 lets the system pick a free one; restart() skips this line and so asks for the port
    // of the last successful launch.
    port_ = 0;
    return launch(extra_args_);
}

bool DevServer::restart() {
    stop();
    return launch(extra_args_);
}

bool DevServer::launch(const std::vector<std::string>& extra) {
    tls_ = false;
    ca_file_.clear();
    std::vector<std::string> args = {CORVALE_DEVSERVER_PATH, "--test-control", "--port",
                                     std::to_string(port_),  "--data",         data_dir_.string()};
    for (size_t i = 0; i < extra.size(); ++i) {
        args.push_back(extra[i]);
        // The server's own certificate doubles as the CA file request() gives curl. The option
        // without a following value leaves TLS off.
        if (extra[i] == "--tls-cert" && i + 1 < extra.size()) {
            tls_ = true;
            ca_file_ = extra[i + 1];
        }
    }
    int fds[2];
    if (pipe(fds) != 0) {
        last_error_ = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    // Taken before the fork so the child can tell whether its parent died before prctl took
    // effect, in which case the death signal would not come.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        last_error_ = std::string("fork failed: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive a crashed test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    // While the parent held this write end, the reader would never see the end of the output and
    // stop() would hang in the join.
    close(fds[1]);
    pid_ = pid;
    // Must be set before the thread starts, because drain_output() takes its own reference first.
    // A fresh one per launch also drops the previous run's port and text.
    output_ = std::make_shared<Output>();
    reader_ = std::thread([this, fd = fds[0]] { drain_output(fd); });

    std::unique_lock lock(output_->mutex);
    // A child that exits early sets closed, so a failed start is reported without waiting out the
    // 60 seconds.
    bool ready = output_->changed.wait_for(
        lock, std::chrono::seconds(60), [this] { return output_->port != 0 || output_->closed; });
    if (!ready || output_->port == 0) {
        last_error_ = "devserver did not start: " + output_->text;
        // stop() joins the reader, which needs this mutex to finish; keeping it locked would
        // deadlock.
        lock.unlock();
        stop();
        return false;
    }
    port_ = output_->port;
    return true;
}

void DevServer::drain_output(int fd) {
    auto out = output_;
    char buffer[4096];
    std::string line;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard lock(out->mutex);
        out->text.append(buffer, static_cast<size_t>(n));
        if (out->port == 0) {
            auto at = out->text.find(kListeningPrefix);
            if (at != std::string::npos) {
                // A read can end in the middle of the line: "43" now and "127\n" next would give
                // port 43, so parsing waits for the newline.
                auto end = out->text.find('\n', at);
                if (end != std::string::npos) {
                    out->port = std::atoi(out->text.c_str() + at + std::strlen(kListeningPrefix));
                }
            }
        }
        out->changed.notify_all();
    }
    close(fd);
    std::lock_guard lock(out->mutex);
    out->closed = true;
    out->changed.notify_all();
}

void DevServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // With WNOHANG, 0 means the child is still running. It gets 20 seconds to end after
        // SIGTERM, then SIGKILL, and the blocking waitpid reaps it.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Makes running() false and keeps a later stop() from signalling a process id the system
        // may have reused.
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
}

std::string DevServer::output() const {
    // Null before the first launch; after stop() the text of the last run can still be read.
    if (!output_)
        return {};
    std::lock_guard lock(output_->mutex);
    return output_->text;
}

std::string DevServer::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

HttpReply DevServer::request(const std::string& method, const std::string& path,
                             const std::string& body, const std::string& token,
                             long timeout_seconds) const {
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "curl_easy_init failed";
        return reply;
    }
    std::string url = base_url() + path;
    curl_slist* headers = nullptr;
    if (!token.empty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    if (!body.empty())
        headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST without a body still needs these options, so that curl sends an empty body of length
    // 0.
    if (!body.empty() || method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (method == "GET")
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    if (tls_)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        reply.error = curl_easy_strerror(rc);
        // A transfer cut off after the status line has both an error text and a status.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    }
    // curl keeps only a pointer to the list, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

bool DevServer::queue(const nlohmann::json& script) {
    return request("POST", "/__test__/script", script.dump()).status == 200;
}

nlohmann::json DevServer::request_log(const std::string& path_filter) {
    std::string path = "/__test__/requests";
    if (!path_filter.empty()) {
        CURL* curl = curl_easy_init();
        // Escaping keeps the filter a single query value: "/ai/ask" becomes "%2Fai%2Fask".
        char* escaped =
            curl_easy_escape(curl, path_filter.c_str(), static_cast<int>(path_filter.size()));
        path += std::string("?path=") + escaped;
        curl_free(escaped);
        curl_easy_cleanup(curl);
    }
    auto reply = request("GET", path).json();
    if (reply.is_object() && reply.contains("requests"))
        return reply["requests"];
    // Any failed or unexpected reply gives an empty array, so callers can take its size directly.
    return nlohmann::json::array();
}

bool DevServer::clear_request_log() {
    return request("DELETE", "/__test__/requests").status == 200;
}

bool DevServer::reset(bool keep_data) {
    return request("POST", "/__test__/reset", nlohmann::json{{"keep_data", keep_data}}.dump())
               .status == 200;
}

bool DevServer::advance_clock(long long seconds) {
    return request("POST", "/__test__/clock", nlohmann::json{{"advance_seconds", seconds}}.dump())
               .status == 200;
}

bool DevServer::configure(const nlohmann::json& values) {
    return request("POST", "/__test__/config", values.dump()).status == 200;
}

std::string DevServer::create_account(const std::string& email, const std::string& password) {
    auto reply = post("/auth/signup", {{"email", email}, {"password", password}});
    auto doc = reply.json();
    if (reply.status != 200 || !doc.is_object() || !doc.contains("access_token"))
        return "";
    return doc["access_token"].get<std::string>();
}

}  // namespace corvale::testing
