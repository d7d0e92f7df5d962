#!/usr/bin/env bash
# The compact panel end to end on a private desktop with a compositor and a private development
# backend: sign in through the dialog, the first-run panel, transparent rounded corners, two
# questions with scripted answers, Stop during a slow stream, Escape and the hotkey, and the
# grip stopping at the minimum size.
#   panel_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin panel
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/panel_failure.ppm" 2>/dev/null || true
  exit 1
}
centre_of() {  # centre_of PROBE_KEY -> "X Y"
  probe ".$1 | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\""
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder
export CORVALE_UI_PROBE_FILE="$work/probe.json"
# A magenta backdrop under everything: what the rounded corners must show.
"$tool" backdrop FF00FF 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || fail "sign-in"
echo "ok: signed in through the dialog"

# 1. First run: the panel opens by itself; Escape hides it and the hotkey brings it back.
wait_for 20 probe_is .visible true || fail "the first-run panel did not open"
wait_for 10 e2e_visible_corvale || fail "no visible window titled Corvale"
xdotool key Escape
wait_for 10 probe_is .visible false || fail "Escape did not hide the panel"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "Ctrl+Alt+G did not open the panel"
win=$(probe .window_id)
read -r px py pw ph < <(probe '.geometry | map(tostring) | join(" ")')
[ "$pw $ph" = "560 480" ] || fail "panel is ${pw}x${ph}, not 560x480"
sleep 1  # let the compositor settle on the shown window
"$tool" shot "$artefacts/panel_open.ppm" || true
corner=$("$tool" pixel $((px + 4)) $((py + 4)))
[ "$corner" = FF00FF ] || fail "corner pixel is $corner, not the backdrop"
inside=$("$tool" pixel $((px + pw / 2)) $((py + ph - 120)))
[ "$inside" != FF00FF ] && [ $((16#${inside:0:2})) -lt 64 ] || fail "inside pixel is $inside"
echo "ok: rounded shell over the backdrop (corner $corner, inside $inside)"

# 2. Two questions with scripted answers.
control POST /__test__/requests '' >/dev/null 2>&1 || true
control DELETE /__test__/requests >/dev/null
control POST /__test__/script \
  '{"method":"POST","path":"/ai/ask/stream","pieces":["Scripted ","answer ","one."],"piece_delay_ms":30,"done":{"answer":"Scripted answer one.","sources":[]}}' >/dev/null
xdotool type --delay 10 "what are the latest patch notes"
xdotool key Return
wait_for 20 probe_is '.bubbles[-1].state' finished || fail "first answer did not finish"
probe_is '.bubbles[-1].text' "Scripted answer one." || fail "first answer text: $(probe '.bubbles[-1].text')"
body=$(control GET '/__test__/requests?path=/ai/ask/stream' | jq -c '.requests[0].body')
[ "$(jq -r .question <<<"$body")" = "what are the latest patch notes" ] || fail "question: $body"
[ "$(jq -r .mode <<<"$body")" = general ] || fail "mode: $body"
[ "$(jq -r .game_name <<<"$body")" = "" ] || fail "game_name: $body"
[ "$(jq -r .image_b64 <<<"$body")" = null ] || fail "image_b64: $body"
[ "$(jq -r .use_search <<<"$body")" = true ] || fail "use_search: $body"
[ "$(jq -c .history <<<"$body")" = "[]" ] || fail "history: $body"
jq -r .local_time <<<"$body" |
  grep -Eq '^[A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, [0-9]{4} at [0-9]{2}:[0-9]{2} (AM|PM) \(.+\)$' ||
  fail "local_time: $body"
echo "ok: the request body is what the answer service expects"

control POST /__test__/script \
  '{"method":"POST","path":"/ai/ask/stream","pieces":["Second ","answer."],"piece_delay_ms":30,"done":{"answer":"Second answer.","sources":[]}}' >/dev/null
xdotool type --delay 10 "tell me the story of this place"
xdotool key Return
wait_for 20 probe_is .status "2 messages in this conversation" || fail "status after two answers"
probe_is '.bubbles[-1].label' LORE || fail "second answer label: $(probe '.bubbles[-1].label')"
second=$(control GET '/__test__/requests?path=/ai/ask/stream' | jq -c '.requests[1].body')
[ "$(jq -r '.history[0].answer' <<<"$second")" = "Scripted answer one." ] || fail "history: $second"
history="$APPDATA/Corvale/history.json"
[ "$(jq length "$history")" = 1 ] || fail "history.json holds $(jq length "$history") conversations"
[ "$(jq '.[0].turns | length' "$history")" = 2 ] || fail "history.json turns: $(cat "$history")"
echo "ok: two answers, the status line and history.json"

# 3. Stop during a slow stream.
control POST /__test__/script \
  '{"method":"POST","path":"/ai/ask/stream","pieces":["Slow ","stream ","that ","never ","ends"],"piece_delay_ms":1500}' >/dev/null
xdotool type --delay 10 "a slow one please"
xdotool key Return
wait_for 20 probe_is '.bubbles[-1].state' streaming || fail "the slow answer did not start"
probe_is .stop_visible true || fail "Stop is not shown during the stream"
read -r sx sy < <(centre_of stop_rect)
xdotool mousemove "$sx" "$sy" click 1
wait_for 10 probe_is '.bubbles[-1].label' STOPPED || fail "the bubble does not read STOPPED"
probe_is .composer_enabled true || fail "composer still disabled after Stop"
probe_is .stop_visible false || fail "Stop still shown after stopping"
echo "ok: Stop leaves a STOPPED bubble and a usable composer"

# 4. Escape hides; the hotkey shows the same window again.
xdotool key Escape
wait_for 10 probe_is .visible false || fail "Escape did not hide"
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Corvale$"' || fail "still visible"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "hotkey did not show the panel again"
[ "$(probe .window_id)" = "$win" ] || fail "the panel was rebuilt"
echo "ok: hidden and shown again without a rebuild"

# 5. The grip dragged far up-left stops at the minimum size.
read -r gx gy < <(centre_of grip_rect)
xdotool mousemove "$gx" "$gy" mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((gx - step * 60)) $((gy - step * 60))
  sleep 0.05
done
xdotool mousemove 5 5
sleep 0.2
xdotool mouseup 1
wait_for 10 probe_is '.geometry[2:4] | map(tostring) | join("x")' 420x360 ||
  fail "after the drag the panel is $(probe '.geometry[2:4] | map(tostring) | join("x")')"
echo "ok: the grip stops at 420x360"
