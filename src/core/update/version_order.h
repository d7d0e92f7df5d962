#pragma once
// The order of release versions: dot-separated whole numbers compared part by part.

#include <string>
#include <string_view>
#include <vector>

namespace corvale {

// The parts of a version as decimal texts without leading zeros, so any length compares without
// overflow. The text is trimmed and cut at every "."; a part may have spaces around it. Any part
// that is not a whole number (empty, signed, or holding anything but digits) makes the whole
// version (0).
std::vector<std::string> version_key(std::string_view version);

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`. Part by part from the left;
// when one is a prefix of the other, the shorter is the older ("1.2" < "1.2.0").
int compare_versions(std::string_view a, std::string_view b);

inline bool is_newer_version(std::string_view latest, std::string_view installed) {
    return compare_versions(latest, installed) > 0;
}

}  // namespace corvale
