// One launch's worth of sign-in storage against this OS's real token protection, for the
// keyring tests: each step runs in a fresh process, as a later launch of the program would.
//   token_keyring_probe FILE store TOKEN   stores TOKEN, then prints what is held
//   token_keyring_probe FILE get           prints the token a launch would find
//   token_keyring_probe FILE clear         signs out
//   token_keyring_probe FILE peek BLOB64   prints what the platform gives for a saved blob
#include <cstdio>
#include <optional>
#include <string>

#include "core/services/auth_session.h"
#include "core/services/base64.h"
#include "platform/token_protection.h"

namespace {

void print_token(const std::optional<std::string>& token) {
    std::printf("token: %s\n", token ? token->c_str() : "(none)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string command = argv[2];
    corvale::AuthSession session(argv[1]);
    if (command == "store" && argc == 4) {
        session.store_token(argv[3]);
        print_token(session.get_token());
    } else if (command == "get") {
        print_token(session.get_token());
    } else if (command == "clear") {
        session.clear_saved_token();
    } else if (command == "peek" && argc == 4) {
        const std::optional<std::string> blob = corvale::base64_decode_strict(argv[3]);
        print_token(blob ? corvale::platform::unprotect_token(*blob) : std::nullopt);
    } else {
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
