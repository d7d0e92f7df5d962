#pragma once
// The program's own share of the machine for the stats readout: "Corvale: 0.1 % CPU · 41 MB".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/own_usage.h"

namespace corvale {

struct OwnFootprint {
    double cpu_percent = 0;  // of the whole machine (every logical processor), like the readout
    std::uint64_t resident_bytes = 0;
};

// CPU since the previous reading; the first reading averages over the program's life so far.
class OwnFootprintMeter {
  public:
    std::optional<OwnFootprint> read();  // from the platform layer
    OwnFootprint sample(const platform::OwnUsage& usage);

  private:
    std::optional<platform::OwnUsage> previous_;
};

// "Corvale: 0.1 % CPU · 41 MB" (one decimal; mebibytes, rounded).
std::string format_own_footprint(const OwnFootprint& footprint);

}  // namespace corvale
