#pragma once
// Random bytes almost never nest deeper than a few levels, while the inputs that overflow a
// stack nest tens of thousands deep. `deepen` turns every opening bracket of an input into a
// long run of them, and every closing one likewise (bounded in total), so each mutation that
// parses is also tried at a hostile depth. Braces stay as they are: an object's key must follow
// its brace.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale::fuzz {

inline std::string deepen(std::string_view input, std::size_t repeat = 100000,
                          std::size_t max_bytes = 4 * 1024 * 1024) {
    std::string out;
    for (char c : input) {
        const bool bracket = c == '[' || c == ']';
        if (bracket && out.size() + repeat <= max_bytes)
            out.append(repeat, c);
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace corvale::fuzz
