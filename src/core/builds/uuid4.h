#pragma once
// Random identifiers for locally stored records.

#include <string>

namespace corvale {

// A random version-4 UUID in its 36-character hyphenated lower-case form.
std::string new_uuid4();

}  // namespace corvale
