#!/usr/bin/env bash
# End to end on a private desktop with a compositor and the virtual microphone (run it inside
# tests/e2e/voice/run_with_pulse.sh): the floating launcher at rest and in hover over a coloured
# backdrop, a click on its bar, a recording from its microphone (the wave moves, × cancels), and
# wake-phrase questions spoken by flite with speech output off (the compact panel opens and the
# question reaches the backend), "stop" while an answer streams, and with speech output on (no
# window opens, the speaker sink plays the answer).
#   launcher_voice_e2e.sh CORVALE_BINARY DEVSERVER_BINARY PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-launcher.XXXXXX)
artefacts=${CORVALE_E2E_ARTEFACTS:-$work/artefacts}
mkdir -p "$artefacts"
# The data folder moves XDG_RUNTIME_DIR; the private sound server stays where it was started.
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
. "$root/tests/e2e/lib.sh"
recorder=""
cleanup() {
  [ -z "$recorder" ] || e2e_kill_own "$recorder"
  e2e_cleanup
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; cat "$work/out.log" >&2 || true
  echo "--- server output:" >&2; tail -n 20 "$work/server.log" >&2 || true
  exit 1
}

backdrop="#3C8D5A"
e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
# A plain coloured window beneath everything: what the launcher's corners must show.
"$tool" backdrop "${backdrop#\#}" 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

pixel() {  # pixel FILE X Y: the colour as #RRGGBB
  convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | sed 's/^/#/'
}
check_pixel() {  # check_pixel WHAT FILE X Y EXPECTED
  local got
  got=$(pixel "$2" "$3" "$4")
  [ "${got,,}" = "${5,,}" ] || fail "$1: pixel ($3,$4) is $got, expected $5"
}
say() {
  flite -voice rms -t "$1" -o "$work/flite.wav"
  sox "$work/flite.wav" -r 16000 -c 1 "$work/say.wav" pad 0.2 0.2
  paplay --device=mic "$work/say.wav"
}
# say_until SECONDS TEXT COMMAND...: says TEXT until COMMAND holds (recognition may miss once).
say_until() {
  local deadline=$((SECONDS + $1)) text=$2; shift 2
  while [ $SECONDS -lt $deadline ]; do
    say "$text"
    wait_for 8 "$@" && return 0
  done
  return 1
}
asks() { control GET "/__test__/requests?path=/ai/ask/stream" | jq '.requests | length'; }
asks_at_least() { [ "$(asks)" -ge "$1" ]; }
listening() { pactl list short source-outputs | grep -q .; }
launcher() { xdotool search --name '^Corvale launcher$' | head -n 1; }
launcher_width_is() { eval "$(xdotool getwindowgeometry --shell "$(launcher)")"; [ "$WIDTH" = "$1" ]; }

program=""
start_program() {  # start_program SETTINGS_JSON
  rm -rf "$work/appdata" "$work/probe.json"
  e2e_fresh_data_folder "$1"
  CORVALE_UI_PROBE_FILE="$work/probe.json" "$corvale" >"$work/out.log" 2>&1 &
  program=$!
  e2e_pids+=("$program")
  e2e_sign_in "$work/out.log" || fail "sign-in failed"
  wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Corvale$"' || fail "a window stayed open"
}
stop_program() {
  e2e_kill_own "$program"
  wait "$program" 2>/dev/null || true
}

# 1. Speech output off, wake listening on.
start_program '{"has_seen_welcome": true, "voice_wake_enabled": true, "tts_enabled": false}'
wait_for 20 sh -c "xdotool search --onlyvisible --name '^Corvale launcher$' | grep -q ." ||
  fail "no launcher window"
eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
eval "$(xdotool getdisplaygeometry --shell)"
[ "$X" = $((WIDTH - 46)) ] && [ "$Y" = $((HEIGHT - 46)) ] ||
  fail "launcher at $X,$Y, not 12 px from the bottom-right of ${WIDTH}x$HEIGHT"
rest_x=$X
rest_y=$Y
echo "ok: the launcher rests at the bottom-right anchor ($X,$Y)"

# At rest: round, the backdrop in its corners.
xdotool mousemove 300 300
sleep 0.5  # the compositor's next frame; nothing to wait on from outside
import -window root "$artefacts/launcher_rest.png"
check_pixel "rest corner" "$artefacts/launcher_rest.png" "$rest_x" "$rest_y" "$backdrop"
check_pixel "rest corner" "$artefacts/launcher_rest.png" $((rest_x + 33)) $((rest_y + 33)) "$backdrop"
check_pixel "rest face" "$artefacts/launcher_rest.png" $((rest_x + 17)) $((rest_y + 2)) "#1E222D"
echo "ok: the resting launcher's corners show the backdrop"

# Hover: the bar with the product name, the hotkey and the microphone.
xdotool mousemove $((rest_x + 17)) $((rest_y + 17))
wait_for 5 launcher_width_is 220 || fail "hover did not open the bar"
eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
[ "$X" = $((rest_x + 34 - 220)) ] && [ "$Y" = $((rest_y + 34 - 38)) ] || fail "bar at $X,$Y"
sleep 0.5
import -window root "$artefacts/launcher_hover.png"
check_pixel "bar corner" "$artefacts/launcher_hover.png" "$X" "$Y" "$backdrop"
check_pixel "bar surface" "$artefacts/launcher_hover.png" $((X + 60)) $((Y + 32)) "#1E222D"
check_pixel "bar border" "$artefacts/launcher_hover.png" $((X + 150)) $((Y + 1)) "#A78BFA"
echo "ok: the hover bar is drawn with transparent corners"

# A click on the bar (away from the microphone) opens the compact panel.
xdotool mousemove $((X + 40)) $((Y + 19)) click 1
wait_for 10 probe_is .visible true || fail "a click on the launcher did not open the panel"
xdotool key Escape
wait_for 10 probe_is .visible false || fail "Escape did not hide the panel"
xdotool mousemove 300 300
wait_for 5 launcher_width_is 34 || fail "the bar did not close when the pointer left"
echo "ok: the launcher's bar opens the panel"

# The bar's microphone, clicked: the recording wave moves while the microphone hears a tone, and
# × cancels it without sending anything.
xdotool mousemove $((rest_x + 17)) $((rest_y + 17))
wait_for 5 launcher_width_is 220 || fail "hover did not open the bar again"
eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
wave_box="34x22+$((X + 100))+$((Y + 8))"  # the wave's bars, left of × and ✓
wave_crop() { "$tool" shot "$work/screen.ppm" && convert "$work/screen.ppm" -crop "$wave_box" +repage "$1"; }
changed() {  # changed A B: how many pixels of the wave's box differ
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d", $1 }'
}
sleep 0.5
wave_crop "$work/wave_hover.png"
sox -n -r 16000 -c 1 "$work/tone.wav" synth 6 sine 300 tremolo 3 90
paplay --device=mic "$work/tone.wav" &
recorder=$!
xdotool mousemove $((X + 220 - 18)) $((Y + 14)) click 1
recording() { wave_crop "$work/wave_a.png" && [ "$(changed "$work/wave_hover.png" "$work/wave_a.png")" -gt 20 ]; }
wait_for 5 recording || fail "a click on the bar's microphone showed no recording wave"
moves() {
  wave_crop "$work/wave_a.png" && sleep 0.3 && wave_crop "$work/wave_b.png" &&
    [ "$(changed "$work/wave_a.png" "$work/wave_b.png")" -gt 20 ]
}
wait_for 5 moves || fail "the recording wave stands still"
cp "$work/wave_b.png" "$artefacts/launcher_recording_wave.png"
echo "ok: the bar's microphone records, and its wave moves"
xdotool mousemove $((X + 220 - 43)) $((Y + 19)) click 1
back_to_hover() { wave_crop "$work/wave_a.png" && [ "$(changed "$work/wave_hover.png" "$work/wave_a.png")" -le 5 ]; }
wait_for 5 back_to_hover || fail "× did not end the recording"
e2e_kill_own "$recorder"
recorder=""
sleep 1
[ "$(asks)" = 0 ] || fail "the cancelled recording sent a question"
xdotool mousemove 300 300
wait_for 5 launcher_width_is 34 || fail "the bar did not close when the pointer left"
echo "ok: × cancels the recording and sends nothing"

wait_for 60 listening || fail "the wake listener never opened the microphone"
control DELETE /__test__/requests >/dev/null
say_until 60 "hey ondrel what is the best build for a tank" asks_at_least 1 ||
  fail "the spoken question never reached the backend"
question=$(control GET "/__test__/requests?path=/ai/ask/stream" | jq -r '.requests[0].body.question')
echo "heard: $question"
grep -q "build" <<<"$question" || fail "the question sent was \"$question\""
wait_for 10 probe_is .visible true || fail "the compact panel did not open"
echo "ok: with speech off a wake-phrase question opened the panel and was sent"
wait_for 30 probe_is '.bubbles[-1].state' finished || fail "the answer did not finish"

# 2. "stop" while an answer streams.
control POST /__test__/script "$(jq -nc '{method: "POST", path: "/ai/ask/stream",
  pieces: [range(400) | "word "], piece_delay_ms: 100}')" >/dev/null
say_until 60 "hey ondrel what is the best build" asks_at_least 2 ||
  fail "the second question never reached the backend"
wait_for 20 probe_is '.bubbles[-1].state' streaming || fail "the answer is not streaming"
say_until 60 "hey ondrel stop" probe_is .voice_status "Stopped." || fail "no Stopped. after stop"
wait_for 10 grep -q "client closed the scripted stream" "$work/server.log" ||
  fail "the stream was not closed"
probe_is '.bubbles[-1].state' stopped || fail "the answer bubble is not stopped"
import -window root "$artefacts/voice_stopped.png" 2>/dev/null || true
echo "ok: saying stop ended the stream and showed Stopped."

# The composer's microphone, clicked with the real mouse: one question without the wake phrase.
wait_for 10 probe_is '.controls.voice_input_btn | length' 4 || fail "no microphone button"
read -r mx my mw mh < <(probe '.controls.voice_input_btn | map(tostring) | join(" ")')
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
# The program's own line, which the listener's announcement follows at once.
capturing() { case "$(probe .voice_status)" in "Listening — speak your question, then pause." | \
  "Listening for your question…") return 0 ;; *) return 1 ;; esac; }
wait_for 10 capturing || fail "the microphone button did not start a capture ($(probe .voice_status))"
probe_is .composer_enabled true || fail "the composer was disabled"
say "what is the best build for a mage"
wait_for 30 asks_at_least 3 || fail "the composer's voice question never reached the backend"
echo "ok: the composer's microphone sent a spoken question"
stop_program

# 3. Speech output on: answered aloud, no window opens.
start_program '{"has_seen_welcome": true, "voice_wake_enabled": true, "tts_enabled": true}'
wait_for 60 listening || fail "the wake listener never opened the microphone"
control DELETE /__test__/requests >/dev/null
parec --device=speaker.monitor --raw --format=s16le --rate=22050 --channels=1 >"$work/speaker.raw" &
recorder=$!
(while sleep 0.1; do
  xdotool search --onlyvisible --name '^Corvale$' 2>/dev/null | head -n 1
done) >"$work/windows_seen.log" 2>/dev/null &
watcher=$!
e2e_pids+=("$watcher")
say_until 60 "hey ondrel what is the best build for a tank" asks_at_least 1 ||
  fail "the spoken question never reached the backend (speech on)"
spoken() { control GET "/__test__/requests?path=/tts/speech" | jq -e '.requests | length > 0'; }
wait_for 30 spoken || fail "no speech was requested"
played() {
  [ -s "$work/speaker.raw" ] || return 1
  rms=$(sox -t raw -r 22050 -e signed -b 16 -c 1 "$work/speaker.raw" -n stat 2>&1 |
    awk '/RMS +amplitude/ { print $3 }')
  awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.005) }'
}
wait_for 40 played || fail "the speaker sink received no audio"
e2e_kill_own "$watcher"
e2e_kill_own "$recorder"
recorder=""
[ ! -s "$work/windows_seen.log" ] || fail "a window opened: $(head -n 1 "$work/windows_seen.log")"
echo "ok: with speech on the answer was spoken and no window opened"
stop_program
echo "PASS"
