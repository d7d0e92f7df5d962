#pragma once
// The launcher's style records and sizes. The drawing takes only `border` from a style; every
// other colour it paints is fixed.

#include <array>
#include <string>
#include <string_view>

#include "core/launcher/launcher_position.h"

namespace corvale::launcher {

struct LauncherStyle {
    std::string key;
    std::string name;
    std::string face;
    std::string surface;
    std::string surface_highlight;
    std::string border;
    std::string accent;
    std::string teal = "#00D4C8";
};

inline constexpr std::string_view DEFAULT_STYLE = "ondra_rune";

inline constexpr int REST_SIZE = 34;
inline constexpr Size HORIZONTAL_SIZE{220, 38};
inline constexpr Size VERTICAL_SIZE{38, 220};
inline constexpr int DEFAULT_LAUNCHER_INSET = DEFAULT_INSET;

// The four styles, in table order.
const std::array<LauncherStyle, 4>& STYLES();

// The style with that key; the default for any other key.
const LauncherStyle& style_for_key(std::string_view key);
bool is_style_key(std::string_view key);

}  // namespace corvale::launcher
