#pragma once
// Starts a private corvale-devserver for one test: fresh data folder, test control on, free
// port. Talks to it with libcurl; no Qt, so core and UI tests can both use it.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace corvale::testing {

struct HttpReply {
    long status = 0;  // 0 when the request failed before a reply
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string error;                           // transport failure text

    nlohmann::json json() const;  // parsed body, or null when it is not JSON
};

class DevServer {
  public:
    DevServer();
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Starts the server with --test-control, --port 0 (or the previous port on restart) and
    // the data folder; extra_args are appended (e.g. {"--tts-stream"} or TLS options).
    bool start(const std::vector<std::string>& extra_args = {});
    void stop();
    bool restart();  // same port, same data folder, same extra arguments
    bool running() const { return pid_ > 0; }

    std::string base_url() const;  // "http://127.0.0.1:PORT" or "https://..." with TLS
    int port() const { return port_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::string& last_error() const { return last_error_; }
    // Everything the server printed so far.
    std::string output() const;

    // Test control.
    bool queue(const nlohmann::json& script);  // an ordered_json converts implicitly
    nlohmann::json request_log(const std::string& path_filter = "");
    bool clear_request_log();
    bool reset(bool keep_data = false);
    bool advance_clock(long long seconds);
    bool configure(const nlohmann::json& values);

    // Signs up and returns the access token ("" on failure).
    std::string create_account(const std::string& email, const std::string& password);

    // A plain request against the server; token adds the bearer header. Content type is JSON
    // when a body is given.
    HttpReply request(const std::string& method, const std::string& path,
                      const std::string& body = "", const std::string& token = "",
                      long timeout_seconds = 30) const;
    HttpReply get(const std::string& path, const std::string& token = "") const {
        return request("GET", path, "", token);
    }
    HttpReply post(const std::string& path, const nlohmann::json& body,
                   const std::string& token = "") const {
        return request("POST", path, body.dump(), token);
    }

  private:
    bool launch(const std::vector<std::string>& args);
    void drain_output(int fd);

    std::filesystem::path data_dir_;
    std::vector<std::string> extra_args_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string ca_file_;
    std::string last_error_;
    struct Output;
    std::shared_ptr<Output> output_;
    std::thread reader_;
};

}  // namespace corvale::testing
