/*
 * Holds the fixed table of launcher styles and looks entries up by exact key, falling back to the
 * default style.
 */
#include "core/launcher/launcher_styles.h"

namespace corvale::launcher {

const std::array<LauncherStyle, 4>& STYLES() {
    // Built on the first call and kept until the program ends, so references handed out by
    // style_for_key stay valid.
    static const std::array<LauncherStyle, 4> styles = {{
        {"varn_mark", "Varn Mark", "mark", "#1E222D", "#302946", "#4B5060", "#A78BFA"},
        {"ondra_rune", "Ondra Rune", "rune", "#1E222D", "#302946", "#A78BFA", "#B69AFF"},
        {"companion_beacon", "Companion Beacon", "beacon", "#1E222D", "#2C273B", "#4B5060",
         "#A78BFA"},
        {"ondra_chat", "Ondra Chat", "chat", "#2E2740", "#41345C", "#8D72CA", "#B69AFF"},
    }};
    return styles;
}

bool is_style_key(std::string_view key) {
    for (const auto& style : STYLES())
        if (style.key == key)
            return true;
    return false;
}

const LauncherStyle& style_for_key(std::string_view key) {
    const LauncherStyle* fallback = nullptr;
    for (const auto& style : STYLES()) {
        if (style.key == key)
            return style;
        if (style.key == DEFAULT_STYLE)
            fallback = &style;
    }
    // Relies on the table holding a row whose key equals DEFAULT_STYLE; renaming either one alone
    // would leave this pointer null.
    return *fallback;
}

}  // namespace corvale::launcher
