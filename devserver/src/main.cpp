// corvale-devserver: the development backend and website.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "server.h"

// Asking for help exits with 0 and bad options with 2, both after printing the usage text to
// stderr; otherwise the exit code is the server's own.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    devserver::Options options;
    std::string error;
    if (!devserver::parse_options(args, options, error)) {
        if (error != "help")
            std::fprintf(stderr, "corvale-devserver: %s\n", error.c_str());
        std::fputs(devserver::usage_text().c_str(), stderr);
        return error == "help" ? 0 : 2;
    }
    return devserver::run_server(options);
}
