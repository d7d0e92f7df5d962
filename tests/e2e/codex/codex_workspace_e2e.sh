#!/usr/bin/env bash
# The Codex tab end to end from the compact panel, with the real pointer and keyboard on a
# private desktop: a Codex started for a game and planned by the development backend, opened in
# the embedded reader and left with its back button, then shared into a squad that a second
# account created; that account sees the shared Codex on the squad's route.
#   codex_workspace_e2e.sh CORVALE_BINARY DEVSERVER_BINARY PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin codexws
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; jq -c .codex "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/codex_workspace_failure.ppm" 2>/dev/null || true
  exit 1
}
shot() { "$tool" shot "$work/$1.ppm"; convert "$work/$1.ppm" "$artefacts/$1.png" 2>/dev/null || true; }
has() { probe_is "$1 != null" true; }
click_at() {  # click_at PROBE_RECT_FILTER
  local x y
  read -r x y < <(probe "$1 | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\"")
  [ -n "$x" ] && [ "$x" != null ] || fail "no rect for $1"
  xdotool mousemove "$x" "$y"
  sleep 0.1
  xdotool click 1
}
api() {  # api METHOD PATH TOKEN [BODY]
  curl -sS -X "$1" -H 'Content-Type: application/json' -H "Authorization: Bearer $3" \
    ${4:+--data "$4"} "$COMPANION_API_URL$2"
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true}'

# A second account makes the squad; the demo player joins it.
friend=$(curl -sS -H 'Content-Type: application/json' \
  --data '{"email":"friend@corvale.local","password":"friend-password"}' \
  "$COMPANION_API_URL/auth/signup" | jq -r .access_token)
[ -n "$friend" ] && [ "$friend" != null ] || fail "no second account"
squad=$(api POST /squad/create "$friend" '{"name":"Raid Night"}')
squad_id=$(jq -r .id <<<"$squad")
invite=$(jq -r .invite_code <<<"$squad")
demo=$(curl -sS -H 'Content-Type: application/json' \
  --data '{"email":"demo@corvale.local","password":"corvale-demo"}' \
  "$COMPANION_API_URL/auth/login" | jq -r .access_token)
api POST /squad/join "$demo" "{\"invite_code\":\"$invite\"}" | jq -e .id >/dev/null ||
  fail "the demo player could not join the squad"

export CORVALE_UI_PROBE_FILE="$work/probe.json"
"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || fail "sign-in"
xdotool key ctrl+alt+g
wait_for 20 probe_is .visible true || fail "the hotkey did not open the compact panel"

# 1. The Codex tab: the empty library and the new-Codex card.
click_at '.controls.nav_Codex'
wait_for 20 has '.codex["codex-library-empty"]' || fail "no empty library in the Codex tab"
shot codex_workspace_library
click_at '.codex["codex-game-entry"].rect'
xdotool type --delay 10 "Hades"
wait_for 5 probe_is '.codex["codex-game-entry"].text' Hades || fail "the game name was not typed"
click_at '.codex["codex-start"].rect'
wait_for 20 has '.codex["codex-build"]' || fail "Start did not open the setup form"
probe_is '.codex["codex-status"].text' "Codex for: Hades" || fail "wrong status line"
shot codex_workspace_setup

# 2. Planning, then the reader embedded in the tab.
click_at '.codex["codex-build"].rect'
wait_for 40 has '.codex["codex-reader-back"]' || fail "the reader did not open after planning"
stored="$APPDATA/Corvale/codex/hades.json"
wait_for 20 jq -e '.pages | length > 0' "$stored" || fail "no stored wiki after planning"
sleep 0.5
shot codex_workspace_reader
echo "ok: a Codex for Hades was planned and opened in the embedded reader"

# 3. Back to the detail view.
click_at '.codex["codex-reader-back"].rect'
wait_for 20 has '.codex["codex-share"]' || fail "the back button did not return to the detail"
probe_is '.codex["codex-reader-back"]' null || fail "the reader is still shown"
shot codex_workspace_detail
echo "ok: back from the reader to the detail view"

# 4. Share into the second account's squad.
click_at '.codex["codex-share"].rect'
wait_for 20 has '.codex["codex-share-button:Raid Night"]' || fail "the squad is not in the dialog"
shot codex_workspace_share_dialog
click_at '.codex["codex-share-button:Raid Night"].rect'
wait_for 20 probe_is '.codex["codex-share-done"].text' 'Shared!' || fail "no Shared! confirmation"
shot codex_workspace_shared
wait_for 10 probe_is '.codex["codex-share-dialog"]' null || fail "the dialog did not close"

# The second account receives it, and the backend logged the demo player's share.
api GET "/squad/$squad_id/codices" "$friend" >"$work/codices.json"
jq -e '[.. | objects | select(.game_name? == "Hades" or .game? == "Hades")] | length > 0' \
  "$work/codices.json" >/dev/null || fail "the squad has no shared Hades Codex: $(cat "$work/codices.json")"
control GET "/__test__/requests?path=/squad/codices" >"$work/log.json"
jq -e --argjson id "$squad_id" '[.requests[] | select(.method == "POST" and
  .account_email == "demo@corvale.local" and .body.squad_id == $id and
  .body.wiki.game == "Hades")] | length == 1' "$work/log.json" >/dev/null ||
  fail "no logged share: $(jq -c '.requests | map({method, account_email})' "$work/log.json")"
echo "ok: the Codex was shared into the squad and the second account sees it"

# 5. The same tab in the expanded workspace: the library's tile, two per row, and its detail.
click_at '.controls.expanded_button'
wait_for 20 probe_is .workspace.visible true || fail "Expanded did not open the workspace"
click_at '.workspace.controls.expanded_nav_codex'
wait_for 20 probe_is '.workspace.codex.tiles[0].game' Hades || fail "no Hades tile in the workspace"
probe_is '.workspace.codex["codex-heading"]' null || fail "the workspace page shows a second heading"
sleep 0.5
shot codex_workspace_expanded_library
click_at '.workspace.codex.tiles[0].rect'
wait_for 20 has '.workspace.codex["codex-population-button"]' || fail "the tile did not open the detail"
probe_is '.workspace.codex["codex-population-status"].text' "3 unfinished pages" ||
  probe '.workspace.codex["codex-population-status"].text' | grep -q "unfinished page" ||
  fail "no population status: $(probe '.workspace.codex["codex-population-status"]')"
shot codex_workspace_expanded_detail
echo "ok: the expanded workspace's Codex page shows the library and the detail"
