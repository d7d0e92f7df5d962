/*
 * Prepares the data folder with sample rosters and, on request, a demo account. write_seed_files()
 * runs at every start but leaves existing files alone, so local edits survive. seed_demo_account()
 * needs an open database and adds the user, a squad and a first note. Failures to write a roster
 * or create the user only print a warning, and startup goes on.
 */
#include "seed.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace devserver {

const char* const kDemoEmail = "demo@corvale.local";
const char* const kDemoPassword = "corvale-demo";

namespace {

const char* const kTopicRoster = R"json({
  "Rainbow Six Siege": {
    "operators": {
      "source": "Corvale devserver sample roster",
      "items": [
        {"title": "Sledge", "side": "Attack"}, {"title": "Thatcher", "side": "Attack"},
        {"title": "Ash", "side": "Attack"}, {"title": "Thermite", "side": "Attack"},
        {"title": "Twitch", "side": "Attack"}, {"title": "Montagne", "side": "Attack"},
        {"title": "Smoke", "side": "Defense"}, {"title": "Mute", "side": "Defense"},
        {"title": "Castle", "side": "Defense"}, {"title": "Pulse", "side": "Defense"},
        {"title": "Doc", "side": "Defense"}, {"title": "Rook", "side": "Defense"}
      ]
    }
  }
}
)json";

const char* const kRiotRoster = R"json([
  {"game_name": "Corvale", "tag_line": "DEV"},
  {"game_name": "Demo Player", "tag_line": "EUW"},
  {"game_name": "Test Summoner", "tag_line": "NA1"}
]
)json";

// Deleting a file is therefore the way to get the sample text back at the next start.
void write_if_missing(const std::filesystem::path& path, const char* text) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return;
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open also leaves the stream in a failed state, so this one check covers it.
    if (!out)
        std::fprintf(stderr, "[WARNING] Could not write %s\n", path.string().c_str());
}

}  // namespace

void write_seed_files(const Context& ctx) {
    std::filesystem::path dir(ctx.options.data_dir);
    std::error_code ec;
    // Creates the data folder itself as well when needed, which the two files below rely on.
    std::filesystem::create_directories(dir / "website" / "downloads", ec);
    std::filesystem::create_directories(dir / "loadout-images", ec);
    write_if_missing(dir / "codex_topics.json", kTopicRoster);
    write_if_missing(dir / "riot_accounts.json", kRiotRoster);
}

void seed_demo_account(Context& ctx, Accounts& accounts, Squads& squads) {
    {
        // The inner block ends the query and the lock before create_user() runs. An existing user
        // ends the whole function, so a demo account that has lost its squad does not get a new
        // one.
        auto held = ctx.db.lock();
        Query q(ctx.db, "SELECT id FROM users WHERE email = ?");
        q.bind(kDemoEmail);
        if (q.step())
            return;
    }
    auto user = accounts.create_user(kDemoEmail, kDemoPassword, "Demo Player");
    if (!user) {
        std::fprintf(stderr, "[WARNING] Could not create the demo account\n");
        return;
    }
    // Held to the end of the function, so the squad and its note are added under one lock.
    auto held = ctx.db.lock();
    int64_t squad = squads.create(user->id, "Demo Squad");
    // An id of 0 means that no squad was made, so there is nothing to attach the note to.
    if (squad != 0)
        squads.add_note(squad, user->id, "Welcome to the demo squad.", "General");
    std::printf("corvale-devserver demo account: %s (password in devserver/README.md)\n",
                kDemoEmail);
}

}  // namespace devserver
