#include "core/builds/trim_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace corvale {

namespace {

// What Unicode counts as white space, besides the range U+2000..U+200A.
constexpr std::uint32_t SPACES[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,
                                    0x1D,   0x1E,   0x1F,   0x20,   0x85,   0xA0,
                                    0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_space_code_point(std::uint32_t cp) {
    if (cp >= 0x2000 && cp <= 0x200A)
        return true;
    return std::find(std::begin(SPACES), std::end(SPACES), cp) != std::end(SPACES);
}

// Length of the UTF-8 sequence starting at `pos` when it encodes a space, else 0.
size_t space_length_at(const std::string& text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return is_space_code_point(lead) ? 1 : 0;
    size_t length = 0;
    std::uint32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else {
        return 0;  // four-byte sequences hold no spaces; stray bytes are not spaces either
    }
    if (pos + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    return is_space_code_point(cp) ? length : 0;
}

// Start of the UTF-8 sequence that ends just before `end` (at most three bytes back).
size_t sequence_start_before(const std::string& text, size_t end) {
    size_t start = end - 1;
    while (start > 0 && end - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

}  // namespace

std::string trim_text(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t length = space_length_at(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        const size_t start = sequence_start_before(text, end);
        if (start < begin || space_length_at(text, start) != end - start)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace corvale
