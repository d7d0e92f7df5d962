#!/usr/bin/env bash
# The compact panel under the real pointer and keyboard, on a private desktop with a compositor:
# the running notice after sign-in leaves the game focused; every header button shows its hover
# colour and tooltip and takes its click; clicking a control or tabbing away never leaves the
# keyboard off the question box once the hotkey brings the panel back, even right after Escape;
# the scrolled pages are solid over the game; the microphone's status box holds its text above
# the transcript; in the smallest panel the wheel reaches all of an empty transcript, a new
# conversation shows its greeting from the top, and the settings tabs and the Builds page fit.
#   panel_pointer_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin pointer
passed=0
failed=0
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/pointer_failure.ppm" 2>/dev/null || true
  exit 1
}
check() {  # check TEXT COMMAND... : one line per check, the script goes on either way
  local text=$1; shift
  if "$@" >/dev/null 2>&1; then
    echo "ok: $text"; passed=$((passed + 1))
  else
    echo "FAIL: $text"; failed=$((failed + 1))
    "$tool" shot "$artefacts/pointer_fail_${passed}_${failed}.ppm" 2>/dev/null || true
  fi
}
centre_of() {  # centre_of CONTROL -> "X Y"
  probe ".controls.$1 | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\""
}
point_at() { read -r x y < <(centre_of "$1"); xdotool mousemove "$x" "$y"; }
# As a player does: the pointer reaches the control (the panel shows it under the pointer),
# then the button goes down.
click_on() {
  point_at "$1"
  wait_for 10 probe_is .hover "$1" || echo "note: $1 not seen under the pointer"
  xdotool click 1
}
asked() {  # asked QUESTION: the devserver received it
  control GET '/__test__/requests?path=/ai/ask/stream' |
    jq -e --arg q "$1" '[.requests[].body.question] | index($q) != null'
}
# Hover colour: the button's own pixels change while the pointer is on it.
pixel_at_control() {  # pixel_at_control CONTROL -> RRGGBB a few pixels in from its left edge
  local x y
  read -r x y < <(probe ".controls.$1 | \"\(.[0] + 4) \(.[1] + (.[3] / 2 | floor))\"")
  "$tool" pixel "$x" "$y"
}
probe_true() { jq -e "$1" "$work/probe.json" >/dev/null 2>&1; }
BACKDROP=FF00FF

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
# A magenta window under everything stands in for the game.
"$tool" backdrop "$BACKDROP" 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || fail "sign-in"

# 1. After sign-in a floating notice says the program runs, and it takes no focus.
notice_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Corvale$' 2>/dev/null); do
    xprop -id "$w" WM_HINTS | grep -q 'focus: False' && { echo "$w"; return 0; }
  done
  return 1
}
check "a floating notice shows after sign-in" wait_for 10 notice_window
notice=$(notice_window || true)
if [ -n "$notice" ]; then
  "$tool" shot "$artefacts/pointer_notice.ppm" || true
  read -r nx ny < <(xdotool getwindowgeometry "$notice" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  check "the notice sits near the top right ($nx,$ny)" test "$nx" -ge 1500 -a "$ny" -le 80
  check "the notice does not take the focus" sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" != \"$notice\" ]"
  check "the notice goes by itself" wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Corvale\$' | grep -qx '$notice'"
fi
grep -q "Press Ctrl+Alt+G over your game to open it" "$work/corvale.log" ||
  fail "no hotkey line"

# 2. The hotkey opens the panel with the keyboard in the question box.
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "the hotkey did not open the panel"
wait_for 10 probe_is .focus question_entry || fail "focus after the hotkey: $(probe .focus)"
sleep 0.5  # let the compositor settle before reading pixels

# 3. Every header button: hover colour, tooltip, click.
for pair in "game_button:Current game" "expanded_button:Expanded view" \
            "settings_button:Settings" "hide_button:Hide Corvale"; do
  name=${pair%%:*}
  title=${pair#*:}
  xdotool mousemove 700 700  # off the panel
  wait_for 5 probe_is .tooltip "" || true
  sleep 0.2
  idle=$(pixel_at_control "$name")
  point_at "$name"
  check "$name shows the tooltip \"$title\"" wait_for 5 probe_is .tooltip "$title"
  sleep 0.2
  hover=$(pixel_at_control "$name")
  check "$name changes colour under the pointer ($idle -> $hover)" test "$idle" != "$hover"
done
xdotool mousemove 700 700
click_on settings_button
check "a click on settings opens the pane" wait_for 5 probe_is .settings_open true
check "the open pane holds the keyboard" wait_for 5 probe_is .focus settings_pane
click_on hide_button
wait_for 10 probe_is .visible false || fail "× did not hide the panel"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "the hotkey did not bring the panel back"
check "the pane still holds the keyboard after the hotkey" wait_for 5 probe_is .focus settings_pane
click_on settings_button
check "a second click closes it" wait_for 5 probe_is .settings_open false
check "clicks leave the keyboard in the question box" probe_is .focus question_entry

# 4. Click a control, then type without clicking the question box: the question goes out.
control DELETE /__test__/requests >/dev/null
click_on new_conversation_btn
sleep 0.3
xdotool type --delay 10 "asked after a click"
xdotool key Return
check "typing after a click asks the question" wait_for 20 asked "asked after a click"

# 5. Tab away from the question box, hide with the × button, bring it back: typing asks again.
wait_for 20 probe_is .composer_enabled true || fail "composer still disabled"
xdotool key Tab
check "Tab moves the keyboard off the question box" wait_for 5 sh -c \
  "[ \"\$(jq -r .focus '$work/probe.json')\" != question_entry ]"
click_on hide_button
check "× hides the panel" wait_for 10 probe_is .visible false
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "the hotkey did not bring the panel back"
check "the hotkey puts the keyboard back in the question box" wait_for 5 probe_is .focus question_entry
xdotool type --delay 10 "asked after the hotkey"
xdotool key Return
check "typing after the hotkey asks the question" wait_for 20 asked "asked after the hotkey"

# Escape and the hotkey straight after it, as a player flicks the panel away and back: each time
# the keyboard is in the question box, and the last time typing asks.
quick_flicks=0
for round in 1 2 3 4 5 6 7 8 9 10; do
  xdotool key Escape
  wait_for 10 probe_is .visible false || fail "Escape did not hide the panel"
  xdotool key ctrl+alt+g
  wait_for 10 probe_is .visible true || fail "the hotkey did not bring the panel back"
  wait_for 5 probe_is .focus question_entry && quick_flicks=$((quick_flicks + 1))
done
check "Escape then the hotkey at once: the keyboard back each time ($quick_flicks of 10)" test "$quick_flicks" -eq 10
xdotool type --delay 10 "asked after a quick flick"
xdotool key Return
check "typing after the quick flicks asks the question" wait_for 20 asked "asked after a quick flick"

# 6. Pages with a scroll frame are solid: no backdrop inside the panel below their heading.
read -r px py pw ph < <(probe '.geometry | map(tostring) | join(" ")')
xdotool mousemove 700 900
for page in Codex Builds Squad History Bookmarks Chat; do
  click_on "nav_$page"
  sleep 0.6
  "$tool" shot "$artefacts/pointer_page_$page.ppm" || true
  seen=""
  for spot in "$((px + 40)) $((py + 150))" "$((px + pw / 2)) $((py + 170))" \
              "$((px + pw - 40)) $((py + ph / 2))" "$((px + pw / 2)) $((py + ph - 40))"; do
    # shellcheck disable=SC2086
    colour=$("$tool" pixel $spot)
    [ "$colour" = "$BACKDROP" ] && seen="$seen ($spot)"
  done
  check "the $page page is solid over the game${seen:+, backdrop at$seen}" test -z "$seen"
done

# 7. The microphone button shows the voice status box above the transcript with all its text.
# This desktop has no input device, so it is normally the three-line microphone error.
click_on voice_input_btn
check "the microphone button shows a voice status" wait_for 10 sh -c \
  "[ -n \"\$(jq -r '.voice_status // empty' '$work/probe.json')\" ]"
sleep 0.5
"$tool" shot "$artefacts/pointer_voice_status.ppm" || true
echo "voice status: $(probe .voice_status)"
check "the voice status box holds its text" probe_true \
  '.voice_status_text_height <= .voice_status_text_box[3]
   and .voice_status_text_box[1] >= .voice_status_box[1]
   and .voice_status_text_box[1] + .voice_status_text_box[3] <= .voice_status_box[1] + .voice_status_box[3]'
check "the voice status box sits above the transcript" probe_true \
  '.voice_status_box[1] + .voice_status_box[3] <= .transcript_view[1]'

# 8. The smallest panel: a new conversation's empty transcript is taller than its view, and the
# wheel reaches its last line and its first.
click_on new_conversation_btn
wait_for 10 probe_true '.empty_state.chat_empty_body' || fail "no empty transcript after New conversation"
read -r gx gy < <(probe '.geometry | "\(.[0] + .[2] - 15) \(.[1] + .[3] - 15)"')
xdotool mousemove "$gx" "$gy" mousedown 1
for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((gx - step * 40)) $((gy - step * 40)); sleep 0.03; done
xdotool mouseup 1
check "dragging the grip far up-left stops at 420 x 360" wait_for 5 probe_true \
  '.geometry[2] == 420 and .geometry[3] == 360'
read -r tx ty < <(probe '.transcript_view | "\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))"')
xdotool mousemove "$tx" "$ty" click --repeat 5 --delay 60 5
sleep 0.5
"$tool" shot "$artefacts/pointer_smallest_empty.ppm" || true
check "the wheel reaches the empty transcript's last line" probe_true \
  '.empty_state.chat_empty_body.rect as $b | $b[1] + $b[3] <= .transcript_view[1] + .transcript_view[3]
   and .empty_state.chat_empty_body.needed <= $b[3]'
xdotool click --repeat 5 --delay 60 4
sleep 0.5
check "and its first line" probe_true \
  '.empty_state.chat_empty_title.rect[1] >= .transcript_view[1]'
# A new conversation started with the view at the end shows the greeting from its top again.
greeting_top=$(probe '.empty_state.chat_empty_title.rect[1]')
xdotool click --repeat 5 --delay 60 5
sleep 0.5
click_on new_conversation_btn
sleep 0.5
"$tool" shot "$artefacts/pointer_smallest_new_conversation.ppm" || true
check "a new conversation in the smallest panel shows the greeting from its top" wait_for 5 \
  probe_true ".empty_state.chat_empty_title.rect[1] == $greeting_top"
# The settings pane in the smallest panel: its five tabs lie inside their bar, the bar inside
# the panel, and each name fits its tab.
click_on settings_button
wait_for 5 probe_is .settings_open true || fail "the settings pane did not open"
sleep 0.3
"$tool" shot "$artefacts/pointer_smallest_settings.ppm" || true
check "the settings tabs fit their bar in the smallest panel" probe_true \
  '.controls.settings_tab_bar as $bar | .geometry as $panel
   | ($bar[0] + $bar[2] <= $panel[0] + $panel[2]) and ([.controls | to_entries[]
   | select(.key | startswith("settings_tab_") and . != "settings_tab_bar") | .value]
   | length == 5 and all(.[0] >= $bar[0] and .[0] + .[2] <= $bar[0] + $bar[2]))'
echo "settings tabs: $(jq -c '[.settings_tabs[].text]' "$work/probe.json")"
check "each tab's name fits its button, whole or ending in an ellipsis" probe_true \
  '.settings_tabs | length == 5 and all(.fits)'
click_on settings_button
# The Builds page in the smallest panel: its guidance card and Open Chat lie inside the panel, and
# Open Chat goes back to the chat.
click_on nav_Builds
wait_for 5 probe_true '.controls.saved_builds_open_chat' || fail "no Open Chat on the Builds page"
sleep 0.3
"$tool" shot "$artefacts/pointer_smallest_builds.ppm" || true
check "the Builds guidance card and Open Chat fit the smallest panel" probe_true \
  '.geometry as $p | [.controls.saved_builds_guide, .controls.saved_builds_open_chat]
   | all(.[0] + .[2] <= $p[0] + $p[2] - 3)'
click_on saved_builds_open_chat
check "Open Chat goes back to the chat" wait_for 5 probe_true '.empty_state.chat_empty_body'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
