/*
 * Describes the exception now being handled by throwing it again and catching it by kind, then
 * prints that description.
 */
#include "core/app/unhandled_error.h"

#include <exception>
#include <typeinfo>

#include "core/app/config.h"
#include "platform/type_name.h"

namespace corvale {

// Needs an exception in flight: a bare throw without one ends the program through std::terminate.
std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        // The dynamic type, not std::exception.
        return platform::readable_type_name(typeid(e)) + ": " + e.what();
    } catch (...) {
        // The type name may come back empty, hence the fixed text.
        const std::string type = platform::current_exception_type_name();
        return type.empty() ? std::string("unknown exception") : type;
    }
}

void report_unhandled_error(std::FILE* out, const std::optional<std::filesystem::path>& log_path) {
    std::fprintf(out, "Unhandled error: %s\n", describe_current_exception().c_str());
    if (log_path) {
        std::fprintf(out, "\n(Full details above were written to %s)\n",
                     path_to_utf8(*log_path).c_str());
    }
    std::fflush(out);
}

}  // namespace corvale
