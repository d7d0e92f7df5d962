#!/usr/bin/env bash
# The Squad feed end to end with two players, each with a program of their own (own data folder,
# own private desktop) against one private development backend: player B opens the Squad tab,
# player A asks a question and shares the answer from the Squad tab with the real pointer, and
# B sees the shared answer after clicking "↻ Refresh". Screenshots of both feeds are kept.
#   squad_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-squad.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
cleanup() {
  "$root/scripts/test-desktop" stop "$work/desktop_b" >/dev/null 2>&1 || true
  e2e_cleanup
}
trap cleanup EXIT
artefacts=${CORVALE_E2E_ARTEFACTS:-$root/build/e2e-artefacts}
mkdir -p "$artefacts"
fail() {
  echo "FAIL: $*" >&2
  for p in a b; do
    echo "--- probe $p:" >&2; cat "$work/probe_$p.json" >&2 2>/dev/null || true
    echo "--- corvale $p output:" >&2; cat "$work/corvale_$p.log" >&2 || true
  done
  DISPLAY=$display_a "$tool" shot "$artefacts/squad_failure_a.ppm" 2>/dev/null || true
  DISPLAY=$display_b "$tool" shot "$artefacts/squad_failure_b.ppm" 2>/dev/null || true
  exit 1
}
pa() { jq -r "$1" "$work/probe_a.json" 2>/dev/null; }
pb() { jq -r "$1" "$work/probe_b.json" 2>/dev/null; }
pa_is() { [ "$(pa "$1")" = "$2" ]; }
pb_is() { [ "$(pb "$1")" = "$2" ]; }
# click_on DISPLAY PROBE_FN RECT_FILTER: the real pointer on the middle of a probed rectangle.
click_on() {
  local x y
  read -r x y < <("$2" "$3 | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\"")
  [ -n "$x" ] && [ "$x" != null ] || fail "no rect for $3"
  DISPLAY=$1 xdotool mousemove "$x" "$y"
  DISPLAY=$1 xdotool click 1
}
# scroll_to DISPLAY PROBE_FN RECT_FILTER: turns the wheel over the panel until the control lies
# inside the panel's window, as a player scrolls the Squad tab to reach it.
scroll_to() {
  local inside="($3) as \$r | .geometry as \$g | (\$r[1] >= \$g[1] + 100 and \$r[1] + \$r[3] <= \$g[1] + \$g[3] - 8)"
  local above="($3) as \$r | .geometry as \$g | (\$r[1] < \$g[1] + 100)"
  local i x y
  read -r x y < <("$2" '.geometry | "\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] * 2 / 3 | floor))"')
  DISPLAY=$1 xdotool mousemove "$x" "$y"
  for i in $(seq 1 40); do
    [ "$("$2" "$inside")" = true ] && return 0
    if [ "$("$2" "$above")" = true ]; then DISPLAY=$1 xdotool click 4; else DISPLAY=$1 xdotool click 5; fi
    sleep 0.1
  done
  fail "could not scroll to $3"
}
# start_player NAME DISPLAY EMAIL PASSWORD: a program with its own data folder on DISPLAY.
start_player() {
  local name=$1
  (
    export DISPLAY=$2 APPDATA="$work/appdata_$name" XDG_RUNTIME_DIR="$work/runtime_$name"
    unset DBUS_SESSION_BUS_ADDRESS
    mkdir -p "$APPDATA/Corvale" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    echo '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}' \
      >"$APPDATA/Corvale/companion_settings.json"
    export CORVALE_UI_PROBE_FILE="$work/probe_$name.json"
    exec "$corvale" >"$work/corvale_$name.log" 2>&1
  ) &
  e2e_pids+=($!)
  DISPLAY=$2 e2e_sign_in "$work/corvale_$name.log" "$3" "$4" || fail "sign-in of $name"
}

e2e_start_desktop --compositor
display_a=$DISPLAY
eval "export $("$root/scripts/test-desktop" start "$work/desktop_b" --compositor | tail -n 1)"
display_b=$DISPLAY
export DISPLAY=$display_a
e2e_start_devserver "$devserver" --test-control

# Player B: a fresh account that joins the demo account's squad.
token_b=$(curl -sS -H 'Content-Type: application/json' \
  --data '{"email":"b@corvale.local","password":"player-b-pass"}' "$COMPANION_API_URL/auth/signup" |
  jq -r .access_token)
token_a=$(curl -sS -H 'Content-Type: application/json' \
  --data '{"email":"demo@corvale.local","password":"corvale-demo"}' "$COMPANION_API_URL/auth/login" |
  jq -r .access_token)
code=$(curl -sS -H "Authorization: Bearer $token_a" "$COMPANION_API_URL/squad/mine" |
  jq -r '.[0].invite_code')
curl -sS -H "Authorization: Bearer $token_b" -H 'Content-Type: application/json' \
  --data "{\"invite_code\":\"$code\"}" "$COMPANION_API_URL/squad/join" | jq -e .id >/dev/null ||
  fail "player B could not join the demo squad"

start_player b "$display_b" b@corvale.local player-b-pass
DISPLAY=$display_b xdotool key ctrl+alt+g
wait_for 20 pb_is .visible true || fail "B: the hotkey did not open the panel"
click_on "$display_b" pb '.controls.nav_Squad'
wait_for 20 pb_is '.squad.squad_refresh_button != null' true || fail "B: no squad feed"
pb_is '.squad.shared_answers | length' 0 || fail "B: a shared answer before A shared one"

start_player a "$display_a" demo@corvale.local corvale-demo
DISPLAY=$display_a xdotool key ctrl+alt+g
wait_for 20 pa_is .visible true || fail "A: the hotkey did not open the panel"
control POST /__test__/script '{"method":"POST","path":"/ai/ask/stream","pieces":["Parry, then ","strike twice."],"piece_delay_ms":30,"done":{"answer":"Parry, then strike twice.","sources":[{"title":"Guide","age":"1 day","url":"https://example.test/guide"}]}}' >/dev/null
DISPLAY=$display_a xdotool type --delay 10 "how do I beat the knight"
DISPLAY=$display_a xdotool key Return
wait_for 20 pa_is '.bubbles[-1].state' finished || fail "A: the answer did not finish"
click_on "$display_a" pa '.controls.nav_Squad'
wait_for 20 pa_is '.squad.share_answer_enabled' true || fail "A: Share answer is not enabled"
scroll_to "$display_a" pa '.squad.squad_share_answer'
click_on "$display_a" pa '.squad.squad_share_answer'
wait_for 20 pa_is '.squad.shared_answers[0]' "Parry, then strike twice." ||
  fail "A: the shared answer is not in A's feed"
pa_is '.squad.notes[0]' "Shared: how do I beat the knight" || fail "A: note text $(pa .squad.notes)"
scroll_to "$display_a" pa '.squad.squad_share_answer'
sleep 1  # the compositor settles before the picture
DISPLAY=$display_a "$tool" shot "$artefacts/squad_feed_a.ppm" || true

# B sees it after a refresh, clicked with the pointer.
pb_is '.squad.shared_answers | length' 0 || fail "B's feed changed without a refresh"
click_on "$display_b" pb '.squad.squad_refresh_button'
wait_for 20 pb_is '.squad.shared_answers[0]' "Parry, then strike twice." ||
  fail "B: the shared answer did not arrive after refresh"
pb_is '.squad.notes[0]' "Shared: how do I beat the knight" || fail "B: note text $(pb .squad.notes)"
scroll_to "$display_b" pb '.squad.squad_share_answer'
sleep 1
DISPLAY=$display_b "$tool" shot "$artefacts/squad_feed_b.ppm" || true

# B opens Squad info from the compact panel: the workspace opens first, with the page in it.
scroll_to "$display_b" pb '.squad.squad_info_button'
click_on "$display_b" pb '.squad.squad_info_button'
wait_for 20 pb_is '.workspace.visible' true || fail "B: Squad info did not open the workspace"
wait_for 20 pb_is '.workspace.squad.info_members | length' 2 ||
  fail "B: the squad info page did not list both members"
sleep 1
DISPLAY=$display_b "$tool" shot "$artefacts/squad_info_b.ppm" || true
echo "ok: A shared the last answer into the squad and B saw it after refresh"
