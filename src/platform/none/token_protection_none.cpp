#include "platform/token_protection.h"

namespace corvale::platform {

// No per-user data protection API on this OS: the token stays in memory only.
bool token_protection_available() {
    return false;
}
std::optional<std::string> protect_token(const std::string&) {
    return std::nullopt;
}
std::optional<std::string> unprotect_token(const std::string&) {
    return std::nullopt;
}

}  // namespace corvale::platform
