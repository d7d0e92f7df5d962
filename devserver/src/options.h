#pragma once
// Command-line options of corvale-devserver.

#include <cstdint>
#include <string>
#include <vector>

namespace devserver {

struct Options {
    int port = 8765;
    std::string data_dir = "devserver-data";
    bool test_control = false;
    bool seed_demo = false;
    std::string tls_cert;
    std::string tls_key;
    std::string engine = "offline";
    std::string upstream_url;
    std::string upstream_model = "llama3";
    std::string upstream_key_env;
    bool tts_stream = false;
    int piece_delay_ms = 30;
    int presence_ttl = 90;
    int64_t token_ttl = 30LL * 24 * 3600;
    int threads = 256;
    int header_timeout = 10;  // seconds a client may take to send a request's headers
    std::string release_version;
};

// Parses argv; on failure returns false and sets error (usage problems exit with status 2).
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usage_text();

}  // namespace devserver
