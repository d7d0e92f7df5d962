#!/usr/bin/env bash
# Settings end to end on a private desktop with a compositor and a private development backend,
# driven with the real pointer and keyboard: the accent and the text size changed in the compact
# panel's Settings and seen at once in both windows (screenshots, pixel checks); Ctrl+Shift+K
# recorded as the hotkey and the panel opened with it and with Ctrl+Alt+G; a Riot ID linked; sign
# out and the sign-in dialog; then a second run through the product tour to the onboarding offer.
#   settings_e2e.sh CORVALE DEVSERVER
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin settings
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  import -window root "$artefacts/settings_failure.png" 2>/dev/null || true
  exit 1
}
settings_file() { echo "$APPDATA/Corvale/companion_settings.json"; }
setting_is() { [ "$(jq -r "$1" "$(settings_file)" 2>/dev/null)" = "$2" ]; }
# rect NAME [panel|workspace]: "x y w h" of a probed control.
rect() {
  local sel=".controls[\"$1\"]"
  [ "${2:-panel}" = workspace ] && sel=".workspace.controls[\"$1\"]"
  probe "$sel | select(. != null) | \"\(.[0]) \(.[1]) \(.[2]) \(.[3])\""
}
has() { [ -n "$(rect "$@")" ]; }
click() {  # click NAME [panel|workspace]
  wait_for 10 has "$@" || fail "no control $1 on the ${2:-panel}"
  local x y w h
  read -r x y w h < <(rect "$@")
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.1
  xdotool click 1
}
scroll_page_down() {  # scroll_page_down PAGE_NAME: the wheel over a settings tab's page
  local x y w h
  read -r x y w h < <(rect "$1")
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  for _ in $(seq 15); do xdotool click 5; sleep 0.03; done
  sleep 0.3
}
shot() { import -window root "$artefacts/$1.png"; }
# pixel FILE X Y: "r g b"
pixel() {
  convert "$artefacts/$1.png" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}
is_teal() {  # is_teal R G B: near #00D4C8
  [ "$1" -lt 50 ] && [ "$2" -gt 170 ] && [ "$3" -gt 160 ]
}
is_violet() {  # near #8B6BFF
  [ "$1" -gt 110 ] && [ "$2" -lt 140 ] && [ "$3" -gt 200 ]
}
start_corvale() {
  "$corvale" >"$work/corvale.log" 2>&1 &
  corvale_pid=$!
  e2e_pids+=("$corvale_pid")
  e2e_sign_in "$work/corvale.log" || fail "sign-in"
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
# Fully opaque windows, so pixels show the colours themselves.
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800, "alpha": 1.0}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
start_corvale

# The panel, then the workspace once (so it exists before the changes), then back.
xdotool key ctrl+alt+g
wait_for 15 probe_is .visible true || fail "the hotkey did not open the panel"
click expanded_button
wait_for 15 probe_is .workspace.visible true || fail "no workspace"
wait_for 10 has expanded_nav_ask workspace || fail "no workspace navigation"
read -r _ _ _ nav_h_before < <(rect expanded_nav_ask workspace)
read -r bx by _ _ < <(rect expanded_accent_bar workspace)
shot settings_workspace_before
is_violet $(pixel settings_workspace_before $((bx + 3)) "$by") || fail "the accent bar is not violet before"
click expanded_compact_button workspace
wait_for 15 probe_is .visible true || fail "Compact did not bring the panel back"

# Settings in the panel: Appearance, the Teal swatch.
click settings_button
wait_for 10 has settings_tab_Appearance || fail "the gear did not open Settings"
click settings_tab_Appearance
click accent_swatch_Teal
wait_for 10 setting_is .accent "#00D4C8" || fail "the accent was not saved"
sleep 0.5
shot settings_panel_teal
read -r tx ty _ th < <(rect settings_tab_Appearance)
is_teal $(pixel settings_panel_teal $((tx + 4)) $((ty + th / 2))) ||
  fail "the selected tab is not teal: $(pixel settings_panel_teal $((tx + 4)) $((ty + th / 2)))"

# Text size: the tab scrolled with the wheel, the slider taken with the pointer, then the keyboard.
read -r _ _ _ title_h_before < <(rect settings_title)
for _ in $(seq 15); do xdotool click 5; sleep 0.03; done
sleep 0.3
click text_size_slider
xdotool key End
wait_for 10 setting_is .font_size 18 || fail "the text size was not saved: $(jq .font_size "$(settings_file)")"
sleep 0.5
read -r _ _ _ title_h_after < <(rect settings_title)
[ "$title_h_after" -gt "$title_h_before" ] || fail "the panel's text did not grow ($title_h_before -> $title_h_after)"
shot settings_panel_large

# The workspace built before the changes shows both at once.
click expanded_button
wait_for 15 probe_is .workspace.visible true || fail "no workspace the second time"
sleep 0.5
read -r _ _ _ nav_h_after < <(rect expanded_nav_ask workspace)
[ "$nav_h_after" -gt "$nav_h_before" ] || fail "the workspace did not grow ($nav_h_before -> $nav_h_after)"
read -r bx by _ _ < <(rect expanded_accent_bar workspace)
shot settings_workspace_after
is_teal $(pixel settings_workspace_after $((bx + 3)) "$by") ||
  fail "the workspace accent bar is not teal: $(pixel settings_workspace_after $((bx + 3)) "$by")"
click expanded_compact_button workspace
wait_for 15 probe_is .visible true || fail "no panel after the workspace"

# Hotkey: record Ctrl+Shift+K.
wait_for 10 has settings_tab_Hotkey || click settings_button
click settings_tab_Hotkey
scroll_page_down settings_page_Hotkey
click hotkey_record
sleep 0.3
xdotool key ctrl+shift+k
wait_for 10 setting_is .hotkey "<ctrl>+<shift>+k" || fail "the recorded hotkey was not saved"
shot settings_hotkey
for combo in ctrl+shift+k ctrl+alt+g; do
  xdotool key Escape
  wait_for 10 probe_is .visible false || fail "Escape did not hide the panel"
  sleep 0.3
  xdotool key "$combo"
  wait_for 10 probe_is .visible true || fail "$combo did not open the panel"
done

# Linked Accounts: a Riot ID in region LAS.
wait_for 10 has settings_tab_Linked_Accounts || click settings_button
click settings_tab_Linked_Accounts
wait_for 10 has riot_game_name || fail "no Riot ID entry"
scroll_page_down settings_page_Linked_Accounts
click riot_game_name
xdotool type --delay 5 "Corvale"
click riot_tag
xdotool type --delay 5 "DEV"
click riot_region
sleep 0.4
xdotool key Down Down Down Down Down Down Return
sleep 0.3
click riot_connect
wait_for 15 has riot_disconnect || fail "the Riot ID was not linked"
sent=$(control GET "/__test__/requests?path=/riot/connect" | jq -c '.requests[-1].body')
echo "$sent" | grep -q '"platform_route":"la2"' || fail "region LAS did not send la2: $sent"
echo "$sent" | grep -q '"game_name":"Corvale"' || fail "the game name was not sent: $sent"
shot settings_riot_linked

# Account: sign out, the sign-in dialog again; cancelling it ends the program.
click settings_tab_Account
click log_out_button
wait_for 10 grep -q '^Signed out.' "$work/corvale.log" || fail "no sign-out"
wait_for 15 probe_is .visible false || fail "the panel stayed after signing out"
wait_for 15 e2e_visible_corvale || fail "no sign-in dialog after signing out"
shot settings_signed_out
xdotool key Escape
wait_for 15 grep -q 'Login canceled - exiting.' "$work/corvale.log" || fail "cancelling did not quit"
wait_for 15 bash -c "! kill -0 $corvale_pid" || fail "the program did not end"

# Second run: the product tour to its end, then the onboarding offer.
jq '.product_tour_version = 0 | .ondrel_onboarding_deferred_until = 0' "$(settings_file)" >"$work/s.json"
mv "$work/s.json" "$(settings_file)"
start_corvale
wait_for 20 has tour_next workspace || fail "no tour card"
shot settings_tour_start
for _ in 1 2 3 4 5; do
  click tour_next workspace
  sleep 0.3
done
wait_for 10 has settings_tab_Account workspace || fail "step 6 did not open Settings"
shot settings_tour_last
click tour_next workspace
wait_for 10 setting_is .product_tour_version 3 || fail "the finished tour was not recorded"
wait_for 15 xdotool search --onlyvisible --name '^Meet Ondrel$' || fail "no onboarding offered"
shot settings_onboarding
echo "settings e2e passed"
