// Strict Base64: anything decoded re-encodes to the same text; every blob round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/services/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = corvale::base64_decode_strict(bytes)) {
        if (corvale::base64_encode(*decoded) != bytes)
            std::abort();
    }
    const auto back = corvale::base64_decode_strict(corvale::base64_encode(bytes));
    if (!back || *back != bytes)
        std::abort();
    return 0;
}
