// The server's `detail` from any failing reply body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/services/service_result.h"
#include "deepen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string message = corvale::_extract_error_detail(body, "fallback");
    // A message is never empty: the fallback stands in for every missing or empty detail.
    if (message.empty())
        std::abort();
    if (body.find_first_of("[") != std::string::npos &&
        corvale::_extract_error_detail(corvale::fuzz::deepen(body), "fallback").empty())
        std::abort();
    return 0;
}
