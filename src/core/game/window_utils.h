#pragma once
// Which foreground window is a game: the title and process rules and the detection over the
// platform's foreground-window queries.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_utils.h"

namespace corvale {

// Qt titles a top-level window that was given no title with the application name, which the
// program sets to "Corvale"; lower-cased it is the last title pattern.
inline constexpr std::string_view TOOLKIT_DEFAULT_TITLE = "corvale";

inline constexpr std::array<std::string_view, 31> NON_GAME_TITLE_PATTERNS{
    "chrome",
    "firefox",
    "msedge",
    "microsoft edge",
    "opera",
    "brave browser",
    "chatgpt",
    "claude",
    "discord",
    "slack",
    "visual studio code",
    "vscode",
    "pycharm",
    "notepad",
    "file explorer",
    "windows explorer",
    "cmd.exe",
    "powershell",
    "windows terminal",
    "spotify",
    "steam",
    "task manager",
    "settings",
    "calculator",
    "microsoft teams",
    "zoom",
    "outlook",
    "mail",
    "questmate",
    "corvale",
    TOOLKIT_DEFAULT_TITLE,
};

inline constexpr std::array<std::string_view, 35> NON_GAME_PROCESSES{
    "devenv.exe",
    "code.exe",
    "pycharm64.exe",
    "webstorm64.exe",
    "chrome.exe",
    "msedge.exe",
    "firefox.exe",
    "explorer.exe",
    "notepad.exe",
    "notepad++.exe",
    "windowsterminal.exe",
    "powershell.exe",
    "pwsh.exe",
    "cmd.exe",
    "discord.exe",
    "slack.exe",
    "teams.exe",
    "spotify.exe",
    "taskmgr.exe",
    "vlc.exe",
    "wmplayer.exe",
    "mediaplayer.exe",
    "mpc-hc64.exe",
    "obs64.exe",
    "photos.exe",
    "applicationframehost.exe",
    "systemsettings.exe",
    "steam.exe",
    "steamwebhelper.exe",
    "epicgameslauncher.exe",
    "battle.net.exe",
    "riotclientservices.exe",
    "eadesktop.exe",
    "ubisoftconnect.exe",
    "upc.exe",
};

inline constexpr std::array<std::string_view, 18> KNOWN_GAME_PROCESSES{
    "cs2.exe",
    "wow.exe",
    "dota2.exe",
    "factorio.exe",
    "terraria.exe",
    "diablo iv.exe",
    "eldenring.exe",
    "overwatch.exe",
    "rainbowsix.exe",
    "rustclient.exe",
    "wowclassic.exe",
    "hearthstone.exe",
    "starcraft ii.exe",
    "pathofexile_x64.exe",
    "league of legends.exe",
    "minecraft.windows.exe",
    "rainbowsix_vulkan.exe",
    "valorant-win64-shipping.exe",
};

inline constexpr std::array<std::string_view, 2> GAME_ENGINE_SUFFIXES{
    "-win64-shipping.exe",
    "-win32-shipping.exe",
};

inline constexpr std::array<std::string_view, 13> GAME_LIBRARY_PATH_FRAGMENTS{
    "\\steamapps\\common\\",
    "\\steamlibrary\\",
    "\\epic games\\",
    "\\gog games\\",
    "\\gog galaxy\\games\\",
    "\\riot games\\",
    "\\battle.net\\",
    "\\blizzard\\",
    "\\origin games\\",
    "\\ea games\\",
    "\\ubisoft game launcher\\",
    "\\amazon games\\library\\",
    "\\xboxgames\\",
};

// Whether the process looks like a game. Name and path are case-folded here, and forward
// slashes in the path count as backslashes, so Linux paths (native games and Proton) match the
// library folders too.
bool is_likely_game_process(std::string_view process_name, std::string_view process_path = "");

// Whether the title names something that is not a game. An empty title is not classified.
bool is_likely_non_game_window(std::string_view title);

// The foreground-window queries the detection needs, replaceable in tests.
struct ForegroundQueries {
    std::function<std::string()> window_title;
    std::function<std::string()> process_name;
    std::function<std::string()> process_path;
};

// The platform's own queries.
const ForegroundQueries& platform_foreground_queries();

// The foreground window's title if both rules say game, else "". The path is read only when the
// name alone does not decide.
std::string get_active_game_title(const ForegroundQueries& queries);
std::string get_active_game_title();

// One look at the desktop by the detection poll: whose window was in front before and after
// the game title was read, and that title ("" when no game; not read unless another
// application was in front).
struct ForegroundSighting {
    platform::ForegroundOwner before = platform::ForegroundOwner::nobody;
    std::string game_title;
    platform::ForegroundOwner after = platform::ForegroundOwner::nobody;
};

ForegroundSighting sight_foreground(const std::function<platform::ForegroundOwner()>& owner,
                                    const std::function<std::string()>& game_title);

// What a sighting says about the last known game: a game's title; "" when another
// application's window was in front at both ends (the player left the game); nothing when the
// foreground was nobody's or this program's at either end: the panel hiding, the window
// manager between two windows or the desktop say nothing about the game, so the last seen one
// stays.
std::optional<std::string> last_known_game_from(const ForegroundSighting& sighting);

}  // namespace corvale
