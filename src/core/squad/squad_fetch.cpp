/*
 * Gathers what the Squad page shows in one blocking pass. The squad list comes first because the
 * chosen squad's id drives the next four calls, which run side by side; their games and codices
 * then decide which game's notes are fetched last. Calls are wrapped so that an exception counts
 * as a missing result. Only a failed squad list sets an error; later failures leave their fields
 * at the defaults.
 */
#include "core/squad/squad_fetch.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "core/app/dispatch.h"
#include "core/codex/codex_share_client.h"
#include "core/squad/squad_client.h"
#include "core/squad/squad_rules.h"

namespace corvale {

namespace {

void log_failed_call(const std::string& reason) {
    std::printf("[WARNING] Squad refresh call failed: %s\n", reason.c_str());
    std::fflush(stdout);
}

// A call that throws is a call that failed without a result.
std::optional<SquadResult> guarded_call(const std::function<SquadResult()>& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        log_failed_call(e.what());
    } catch (...) {
        log_failed_call("unknown error");
    }
    return std::nullopt;
}

// Runs the calls on pool workers at once and waits for all of them.
std::vector<std::optional<SquadResult>> run_parallel(
    const std::vector<std::function<SquadResult()>>& calls) {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        std::size_t left = 0;
        std::vector<std::optional<SquadResult>> results;
    };
    // Owned jointly by the caller and the workers: the last worker may still be releasing the lock
    // when the caller returns, so the state cannot live on the caller's stack.
    auto shared = std::make_shared<Shared>();
    shared->left = calls.size();
    shared->results.resize(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        spawn_worker("squad-fetch", [shared, i, call = calls[i]] {
            // Runs outside the lock, so the calls can overlap. An escaping exception would skip
            // the countdown below and leave the caller waiting, which is why the call is guarded.
            std::optional<SquadResult> result = guarded_call(call);
            const std::lock_guard<std::mutex> hold(shared->lock);
            shared->results[i] = std::move(result);
            if (--shared->left == 0)
                shared->done.notify_all();
        });
    }
    std::unique_lock<std::mutex> hold(shared->lock);
    // The predicate also covers workers that finish before the wait begins, and an empty list of
    // calls.
    shared->done.wait(hold, [&] { return shared->left == 0; });
    return shared->results;
}

// The pointer leads into the given result, which must stay alive while it is used. It may point to
// a JSON null, so callers still check the type.
const json* ok_data(const std::optional<SquadResult>& result) {
    if (!result || !result->ok() || !result->data)
        return nullptr;
    return &*result->data;
}

std::vector<std::string> strings_of(const json* value) {
    std::vector<std::string> out;
    if (value != nullptr && value->is_array())
        for (const json& item : *value)
            if (item.is_string())
                out.push_back(item.get<std::string>());
    return out;
}

}  // namespace

SquadFetchResult fetch_squad_feed(const ApiContext& api, const SquadFetchRequest& request) {
    SquadFetchResult out;
    const SquadClient client(api);
    const std::optional<SquadResult> mine = guarded_call([&] { return client.my_squads(); });
    if (!mine) {
        out.error = std::string(SQUAD_REFRESH_FAILED);
        return out;
    }
    if (!mine->ok()) {
        out.error = mine->error;
        return out;
    }
    if (mine->data && mine->data->is_array())
        for (const json& squad : *mine->data)
            if (squad.is_object())
                out.squads.push_back(squad);
    out.selected_squad = choose_squad(out.squads, request.selected_squad_id);
    if (out.selected_squad.is_null())
        return out;
    const SquadId id = json_integer(out.selected_squad, "id");
    // Results come back in the order of this list, not of completion; the indexes below depend on
    // it.
    const auto results = run_parallel({
        [api, id] {
            ApiContext ctx = api;
            return codex::list_squad_codices(id, ctx);
        },
        [client, id] { return client.squad_games(id); },
        [client, id] { return client.squad_presence(id); },
        [client, id] { return client.unread_count(id); },
    });
    if (const json* codices = ok_data(results[0]); codices != nullptr && codices->is_array())
        for (const json& codex : *codices)
            if (codex.is_object())
                out.codices.push_back(codex);
    const std::vector<std::string> games = strings_of(ok_data(results[1]));
    out.online = strings_of(ok_data(results[2]));
    // A failed call or a count that is not an integer leaves unread at 0.
    if (const json* unread = ok_data(results[3]); unread != nullptr && unread->is_number_integer())
        out.unread = unread->get<long long>();
    // Needs out.codices filled first, since their game names join the menu.
    out.game_entries = game_menu_entries(games, out.codices, request.detected_game);
    out.notes_game = choose_notes_game(out.game_entries, request.notes_game);
    // list_notes drops an empty name from its query and would then ask for notes without a game
    // filter.
    if (!out.notes_game.empty()) {
        const std::optional<SquadResult> notes =
            guarded_call([&] { return client.list_notes(id, out.notes_game); });
        if (const json* data = ok_data(notes); data != nullptr && data->is_array())
            out.notes = *data;
    }
    return out;
}

}  // namespace corvale
