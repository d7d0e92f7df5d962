/*
 * Turns the mangled type names of the Itanium C++ ABI into readable ones, for a given type or the
 * exception being handled.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/type_name.h"

namespace corvale::platform {

namespace {

std::string demangle(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

std::string readable_type_name(const std::type_info& type) {
    return demangle(type.name());
}

std::string current_exception_type_name() {
    // Null when no exception is being handled, which gives an empty name.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? readable_type_name(*type) : std::string();
}

}  // namespace corvale::platform
