#pragma once
// Readable C++ type names for error reports ("std::runtime_error", not "St13runtime_error").

#include <string>
#include <typeinfo>

namespace corvale::platform {

std::string readable_type_name(const std::type_info& type);

// The type of the exception being handled, inside a catch block; empty outside one.
std::string current_exception_type_name();

}  // namespace corvale::platform
