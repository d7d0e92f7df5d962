#include "platform/token_protection.h"

namespace corvale::platform {

// No per-user data protection on this OS: the token stays in memory only.
bool token_protection_available() {
    return false;
}
std::string token_protection_problem() {
    return "this system has no protected storage";
}
std::string token_protection_format() {
    return {};
}
std::optional<std::string> protect_token(const std::string&) {
    return std::nullopt;
}
std::optional<std::string> unprotect_token(const std::string&) {
    return std::nullopt;
}
void forget_protected_token(const std::string&) {}

}  // namespace corvale::platform
