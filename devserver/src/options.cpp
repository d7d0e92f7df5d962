/*
 * Turns the argument list into an Options struct and stops at the first problem with a message in
 * error. One loop walks the arguments: plain flags set a bool, while the others take the next
 * argument through the value helper, and number adds a range check on top of that. Rules that
 * involve two options are checked after the loop, so the order of arguments does not matter.
 * Fields are written as they are read, so out may be partly changed on failure, and a repeated
 * option keeps its last value.
 */
#include "options.h"

#include <charconv>

namespace devserver {

namespace {

// The whole text must be the number: "30s" stops before the end and fails, as do an empty string,
// a leading space or plus sign, and a value too large for long long.
bool to_number(const std::string& text, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// This text is kept by hand, apart from the parser below, so a new option has to be added in both
// places.
std::string usage_text() {
    return "usage: corvale-devserver [--port N] [--data DIR] [--test-control] [--seed-demo]\n"
           "         [--tls-cert FILE --tls-key FILE] [--engine offline|upstream]\n"
           "         [--upstream-url URL] [--upstream-model NAME] [--upstream-key-env VAR]\n"
           "         [--tts-stream] [--piece-delay-ms N] [--presence-ttl S] [--token-ttl S]\n"
           "         [--threads N] [--header-timeout S] [--release-version V]\n";
}

bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves the shared index onto the value, and the loop's own increment then steps past it.
        // With "--port 80" at index 0, i becomes 1 here and 2 for the next round. The reference a
        // still names the option, which the error messages rely on.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        // Both limits are inclusive, and target changes only on success. The limits used below for
        // int fields all fit an int, so those casts lose nothing.
        auto number = [&](long long low, long long high, long long& target) {
            std::string text;
            if (!value(text))
                return false;
            long long n = 0;
            if (!to_number(text, n) || n < low || n > high) {
                error = a + " needs a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high);
                return false;
            }
            target = n;
            return true;
        };
        long long n = 0;
        if (a == "--port") {
            // 0 is allowed and makes run_server() bind to any free port.
            if (!number(0, 65535, n))
                return false;
            out.port = static_cast<int>(n);
        } else if (a == "--data") {
            if (!value(out.data_dir))
                return false;
        } else if (a == "--test-control") {
            out.test_control = true;
        } else if (a == "--seed-demo") {
            out.seed_demo = true;
        } else if (a == "--tls-cert") {
            if (!value(out.tls_cert))
                return false;
        } else if (a == "--tls-key") {
            if (!value(out.tls_key))
                return false;
        } else if (a == "--engine") {
            if (!value(out.engine))
                return false;
            if (out.engine != "offline" && out.engine != "upstream") {
                error = "--engine must be offline or upstream";
                return false;
            }
        } else if (a == "--upstream-url") {
            if (!value(out.upstream_url))
                return false;
        } else if (a == "--upstream-model") {
            if (!value(out.upstream_model))
                return false;
        } else if (a == "--upstream-key-env") {
            if (!value(out.upstream_key_env))
                return false;
        } else if (a == "--tts-stream") {
            out.tts_stream = true;
        } else if (a == "--piece-delay-ms") {
            if (!number(0, 60000, n))
                return false;
            out.piece_delay_ms = static_cast<int>(n);
        } else if (a == "--presence-ttl") {
            if (!number(1, 86400, n))
                return false;
            out.presence_ttl = static_cast<int>(n);
        } else if (a == "--token-ttl") {
            if (!number(1, 10LL * 365 * 86400, n))
                return false;
            out.token_ttl = n;
        } else if (a == "--threads") {
            if (!number(2, 4096, n))
                return false;
            out.threads = static_cast<int>(n);
        } else if (a == "--header-timeout") {
            if (!number(1, 3600, n))
                return false;
            out.header_timeout = static_cast<int>(n);
        } else if (a == "--release-version") {
            if (!value(out.release_version))
                return false;
        } else if (a == "--help" || a == "-h") {
            // Help leaves through the failure path; the exact word "help" in error is what tells
            // it apart from a real mistake.
            error = "help";
            return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // The two sides differ only when exactly one of the files was given; both or neither pass.
    if (out.tls_cert.empty() != out.tls_key.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (out.engine == "upstream" && out.upstream_url.empty()) {
        error = "--engine upstream needs --upstream-url";
        return false;
    }
    return true;
}

}  // namespace devserver
