#!/usr/bin/env bash
# The expanded workspace end to end on a private desktop with a compositor and a private
# development backend: the compact panel's "Expanded" button clicked with the pointer, a
# question asked and answered in the workspace's Chat page, and "Compact" back to the panel with
# the conversation kept.
#   workspace_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin workspace
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/workspace_failure.ppm" 2>/dev/null || true
  exit 1
}
click_at() {  # click_at PROBE_RECT_FILTER
  local x y
  read -r x y < <(probe "$1 | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\"")
  [ -n "$x" ] && [ "$x" != null ] || fail "no rect for $1"
  xdotool mousemove "$x" "$y"
  xdotool click 1
}
script_answer() {  # script_answer TEXT
  control POST /__test__/script "{\"method\":\"POST\",\"path\":\"/ai/ask/stream\",\"pieces\":[\"$1\"],\"piece_delay_ms\":30,\"done\":{\"answer\":\"$1\",\"sources\":[]}}" >/dev/null
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || fail "sign-in"

# 1. A first question in the compact panel.
xdotool key ctrl+alt+g
wait_for 20 probe_is .visible true || fail "the hotkey did not open the compact panel"
script_answer "Compact answer."
xdotool type --delay 10 "first question in compact"
xdotool key Return
wait_for 20 probe_is '.bubbles[-1].state' finished || fail "the compact answer did not finish"

# The compact header's game button opens the context card inside the panel, and closes it.
click_at '.controls.game_button'
wait_for 10 probe_is '.controls.context_card != null' true || fail "no context card in the panel"
"$tool" shot "$artefacts/workspace_compact_card.ppm" || true
click_at '.controls.game_button'
wait_for 10 probe_is '.controls.context_card == null' true || fail "the panel's card stayed open"
# Left open on purpose: going Expanded closes it.
click_at '.controls.game_button'
wait_for 10 probe_is '.controls.context_card != null' true || fail "the card did not open again"

# 2. The real "Expanded" button opens the workspace; the compact panel goes away.
click_at '.controls.expanded_button'
wait_for 20 probe_is .workspace.visible true || fail "Expanded did not open the workspace"
wait_for 10 probe_is .visible false || fail "the compact panel stayed on screen"
wait_for 10 probe_is .surface expanded || fail "the workspace's chat is not the active surface"
probe_is '.bubbles[0].text' "first question in compact" ||
  fail "the workspace chat lost the conversation: $(probe '.bubbles')"

# 3. A question asked there streams into the workspace's Chat page.
script_answer "Workspace answer about the boss."
xdotool type --delay 10 "how do I beat the boss"
xdotool key Return
wait_for 20 probe_is '.bubbles[-1].text' "Workspace answer about the boss." ||
  fail "the workspace answer did not arrive"
wait_for 20 probe_is '.bubbles[-1].state' finished || fail "the workspace answer did not finish"
sleep 1  # let the compositor settle before the picture
"$tool" shot "$artefacts/workspace_chat.ppm" || true
echo "ok: asked and answered in the workspace"

# The game chip opens and closes the card over the workspace.
click_at '.workspace.controls.expanded_game_chip'
wait_for 10 probe_is '.workspace.controls.context_card != null' true || fail "no card from the chip"
click_at '.workspace.controls.expanded_game_chip'
wait_for 10 probe_is '.workspace.controls.context_card == null' true || fail "the card stayed open"

# The sidebar collapses to 64 px and back, and the choice is saved.
settings_file="$APPDATA/Corvale/companion_settings.json"
click_at '.workspace.controls.expanded_collapse_toggle'
wait_for 10 probe_is '.workspace.controls.expanded_sidebar[2]' 64 || fail "the sidebar did not collapse"
wait_for 10 sh -c "jq -e '.expanded_sidebar_collapsed == true' '$settings_file'" ||
  fail "the collapsed sidebar was not saved"
click_at '.workspace.controls.expanded_collapse_toggle'
wait_for 10 probe_is '.workspace.controls.expanded_sidebar[2]' 218 || fail "the sidebar did not open"
wait_for 10 sh -c "jq -e '.expanded_sidebar_collapsed == false' '$settings_file'" ||
  fail "the opened sidebar was not saved"

# Settings stands in for the page and its own button returns to Chat with the answer kept.
click_at '.workspace.controls.expanded_settings_button'
wait_for 10 probe_is '.workspace.controls.expanded_aux_frame != null' true || fail "no settings view"
click_at '.workspace.controls.expanded_settings_button'
wait_for 10 probe_is '.workspace.controls.expanded_aux_frame == null' true ||
  fail "settings did not return to the page"
probe_is '.bubbles[-1].text' "Workspace answer about the boss." || fail "the Chat page lost its answer"

# Double-clicking the top bar maximises, and again restores the earlier place and size.
before=$(probe '.workspace.geometry | @csv')
read -r bx by < <(probe '.workspace.controls.expanded_top_bar | "\(.[0] + 700) \(.[1] + 16)"')
xdotool mousemove "$bx" "$by" click --repeat 2 --delay 80 1
wait_for 10 probe_is '.workspace.geometry | @csv' "0,0,1920,1080" || fail "no maximise: $(probe '.workspace.geometry')"
read -r bx by < <(probe '.workspace.controls.expanded_top_bar | "\(.[0] + 700) \(.[1] + 16)"')
xdotool mousemove "$bx" "$by" click --repeat 2 --delay 80 1
wait_for 10 probe_is '.workspace.geometry | @csv' "$before" || fail "not restored: $(probe '.workspace.geometry')"
echo "ok: card, sidebar, settings view and maximise by pointer"

# The smallest size it opens at (944 x 480, on a 1024 x 480 screen): the question box stays inside
# the window, and typing there asks.
read -r _ _ ww wh < <(probe '.workspace.geometry | map(tostring) | join(" ")')
xdotool windowsize "$(probe .workspace.window_id)" 944 480
wait_for 10 probe_is '.workspace.geometry[3]' 480 || fail "the workspace did not take 944 x 480"
sleep 0.5
echo "question box $(probe '.workspace.controls.question_entry | @csv') in $(probe '.workspace.geometry | @csv')"
probe_is '.workspace.controls.question_entry as $q | .workspace.geometry as $w
  | $q != null and $q[1] + $q[3] <= $w[1] + $w[3]' true ||
  fail "the question box is outside a 480-pixel workspace"
script_answer "Short window answer."
xdotool type --delay 10 "asked in a short window"
xdotool key Return
wait_for 20 probe_is '.bubbles[-1].text' "Short window answer." || fail "no answer in the short window"
xdotool windowsize "$(probe .workspace.window_id)" "$ww" "$wh"
wait_for 10 probe_is '.workspace.geometry[3]' "$wh" || fail "the workspace did not take its size back"
echo "ok: the question box in a short window"

# 4. "Compact" returns to the panel with the whole conversation.
click_at '.workspace.controls.expanded_compact_button'
wait_for 20 probe_is .visible true || fail "Compact did not bring the panel back"
wait_for 10 probe_is .workspace.visible false || fail "the workspace stayed on screen"
wait_for 10 probe_is .surface compact || fail "the compact chat is not the active surface"
wait_for 10 probe_is '[.bubbles[].text] | index("Workspace answer about the boss.") != null' true ||
  fail "the compact panel lost the workspace's answer: $(probe '.bubbles')"
probe_is '.bubbles[0].text' "first question in compact" || fail "first question gone"
probe_is '.controls.context_card == null' true || fail "the panel's card outlived the workspace"
echo "ok: back to compact with the conversation"

# 5. The hotkey brings back whichever view is current: compact now; after Expanded, the workspace.
xdotool key Escape
wait_for 10 probe_is .visible false || fail "Escape did not hide the panel"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "the hotkey did not bring the compact panel back"
click_at '.controls.expanded_button'
wait_for 20 probe_is .workspace.visible true || fail "Expanded did not open the workspace again"
click_at '.workspace.controls.expanded_minimize_button'
wait_for 10 probe_is .workspace.visible false || fail "the minimise button did not hide it"
xdotool key ctrl+alt+g
wait_for 10 probe_is .workspace.visible true || fail "the hotkey did not bring the workspace back"
probe_is .visible false || fail "the hotkey showed the compact panel over the workspace"
echo "ok: the hotkey follows the current view"

# Escape in the workspace is the way back to the compact panel, with its card closed.
xdotool key Escape
wait_for 10 probe_is .workspace.visible false || fail "Escape did not leave the workspace"
wait_for 10 probe_is .visible true || fail "Escape did not bring the compact panel"
probe_is '.controls.context_card == null' true || fail "a card was left open over the panel"
echo "ok: Escape back to compact"
