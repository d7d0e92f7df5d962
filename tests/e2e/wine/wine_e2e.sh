#!/usr/bin/env bash
# The Windows program end to end under Wine, on a private desktop with a compositor and the Linux
# development backend on loopback: sign in through the dialog, a Wine window as the game,
# Ctrl+Alt+G shows the rounded panel over it, a question streams its answer, × hides the panel, a second copy exits 0 with the duplicate line, and at 144 DPI the panel is 1.5
# times its size. The low-level keyboard hook sees keys only while a Wine window has the focus.
#   wine_e2e.sh CORVALE_EXE DEVSERVER PANEL_E2E_TOOL WINDOW_HELPER_EXE
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
window_helper=$4
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-wine.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
wine_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  e2e_cleanup
}
trap wine_cleanup EXIT
artefacts=${CORVALE_E2E_ARTEFACTS:-$root/build/e2e-artefacts}
mkdir -p "$artefacts"
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- backend requests:" >&2
  control GET /__test__/requests 2>/dev/null | jq -c '[.requests[] | [.method, .path]]' >&2 || true
  echo "--- corvale output:" >&2; grep -v '^wine: ' "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/wine_failure.ppm" 2>/dev/null || true
  exit 1
}

command -v wine >/dev/null || fail "wine is missing; run scripts/setup"
e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
# A prefix of this run alone, so its APPDATA is fresh and no other run's server is shared.
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
export CORVALE_UI_PROBE_FILE="Z:$work/probe.json"
"$tool" backdrop FF00FF 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

wine "$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
first=$!
e2e_sign_in "$work/corvale.log" || fail "sign-in"
echo "ok: signed in through the dialog (data folder $appdata)"

# The first-run panel opens by itself; × hides it.
wait_for 30 probe_is .visible true || fail "the first-run panel did not open"
click_hide() {
  local hx hy
  read -r hx hy < <(probe '.controls.hide_button | "\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))"')
  xdotool mousemove "$hx" "$hy"
  sleep 0.3
  xdotool click 1
}
click_hide
wait_for 10 probe_is .visible false || fail "× did not hide the first-run panel"
echo "ok: × hides the first-run panel"

# A Wine window as the game, focused; the hotkey shows the panel over it. (Notepad would do for
# the hotkey, but its title is one the detection rightly takes for no game.)
# A window of a program in a Steam library folder is a game's.
game_title="Hollow Knight"
game_dir="$WINEPREFIX/drive_c/Steam/steamapps/common/Hollow Knight"
mkdir -p "$game_dir"
cp "$window_helper" "$game_dir/hollow_knight.exe"
wine "$game_dir/hollow_knight.exe" "$game_title" 100 80 1200 800 >/dev/null 2>&1 &
e2e_pids+=($!)
wait_for 30 xdotool search --onlyvisible --name "^$game_title\$" || fail "the game window did not open"
game=$(xdotool search --onlyvisible --name "^$game_title\$" | head -n 1)
game_title=$(xdotool getwindowname "$game")
xdotool windowactivate --sync "$game" >/dev/null 2>&1 || true
xdotool mousemove 700 500 click 1  # a click makes it Wine's foreground window for sure
# The detection looks at the foreground window every 1.5 s; a game it finds has its artwork
# fetched.
thumbnail_asked() {
  control GET '/__test__/requests?path=/game-art/thumbnail' | jq -e '.requests | length > 0'
}
wait_for 20 thumbnail_asked || fail "the game window was not detected"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "Ctrl+Alt+G over the game did not show the panel"
wait_for 10 sh -c "jq -r .game_text '$work/probe.json' | grep -qi 'hollow'" ||
  fail "the header does not name the game: $(probe .game_text)"
read -r px py pw ph < <(probe '.geometry | map(tostring) | join(" ")')
sleep 1  # let the compositor settle on the shown window
"$tool" shot "$artefacts/wine_panel_open.ppm" || true
# The corner shows what is beneath the panel: the same colour as just outside it.
corner=$("$tool" pixel $((px + 4)) $((py + 4)))
beneath=$("$tool" pixel $((px - 3)) $((py - 3)))
[ "$corner" = "$beneath" ] || fail "corner pixel is $corner, not $beneath as beneath it"
inside=$("$tool" pixel $((px + 6)) $((py + ph / 2)))  # the shell's own dark fill
[ "$inside" != "$beneath" ] && [ $((16#${inside:0:2})) -lt 64 ] || fail "inside pixel is $inside"
echo "ok: rounded shell over the game at ${pw}x${ph} (corner $corner, inside $inside)"

# A question; the answer streams in.
control DELETE /__test__/requests >/dev/null
control POST /__test__/script \
  '{"method":"POST","path":"/ai/ask/stream","pieces":["Streamed ","from ","Linux."],"piece_delay_ms":30,"done":{"answer":"Streamed from Linux.","sources":[]}}' >/dev/null
wait_for 20 probe_is .composer_enabled true || fail "composer disabled"
# Under Wine the panel shown by the hotkey does not get the keyboard (Wine's X11 driver leaves
# the focus with the game's window): a click on the question box gives it.
xdotool mousemove $((px + pw / 3)) $((py + ph - 60))
sleep 0.3
xdotool click 1
wait_for 10 probe_is .focus question_entry || fail "the question box did not take the focus"
xdotool type --delay 10 "where is the next save point"
xdotool key Return
wait_for 30 probe_is '.bubbles[-1].state' finished || fail "the answer did not finish"
probe_is '.bubbles[-1].text' "Streamed from Linux." || fail "answer text: $(probe '.bubbles[-1].text')"
body=$(control GET '/__test__/requests?path=/ai/ask/stream' | jq -c '.requests[0].body')
[ "$(jq -r .question <<<"$body")" = "where is the next save point" ] || fail "question: $body"
game_name=$(jq -r .game_name <<<"$body")
[ -n "$game_name" ] && [[ "$game_title" == *"$game_name"* ]] ||
  fail "game_name '$game_name' is not from the window title '$game_title': $body"
jq -r .local_time <<<"$body" |
  grep -Eq '^[A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, [0-9]{4} at [0-9]{2}:[0-9]{2} (AM|PM) \(.+\)$' ||
  fail "local_time: $body"
echo "ok: streamed answer; the request names the game '$game_name' from '$game_title'"

# × hides the panel.
click_hide
wait_for 10 probe_is .visible false || fail "× did not hide the panel"
echo "ok: × hides the panel"

# A second copy.
set +e
wine "$corvale" >"$work/second.log" 2>&1
code=$?
set -e
[ "$code" = 0 ] || fail "second launch exited with $code"
tr -d '\r' <"$work/second.log" | grep -qx "Corvale is already running; exiting this duplicate launch." ||
  fail "second launch did not print the duplicate line: $(cat "$work/second.log")"
kill -0 "$first" || fail "the first copy died"
echo "ok: duplicate launch exited 0"

# At 144 DPI the panel is 1.5 times its size on screen.
kill "$first"
wait_for 20 sh -c "! kill -0 $first" || fail "the first copy did not quit"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
rm -f "$work/probe.json"
wine "$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
xdotool windowactivate --sync "$game" >/dev/null 2>&1 || true
wait_for 30 grep -q "over your game to open it" "$work/corvale.log" || fail "no start-up line at 144 DPI"
sleep 0.5
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "the hotkey did not show the panel at 144 DPI"
read -r _ _ lw lh < <(probe '.geometry | map(tostring) | join(" ")')
wait_for 10 e2e_visible_corvale || fail "no visible window titled Corvale at 144 DPI"
# The running notice is a window of that title too: the panel is the largest one.
sw=0 sh=0
for xwin in $(e2e_visible_corvale); do
  read -r w h < <(xwininfo -id "$xwin" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  if [ $((w * h)) -gt $((sw * sh)) ]; then sw=$w sh=$h; fi
done
[ "$sw" = $((lw * 3 / 2)) ] && [ "$sh" = $((lh * 3 / 2)) ] ||
  fail "at 144 DPI the panel is ${sw}x${sh} on screen for ${lw}x${lh}, not 1.5 times"
"$tool" shot "$artefacts/wine_panel_144dpi.ppm" || true
echo "ok: at 144 DPI the ${lw}x${lh} panel is ${sw}x${sh} on screen"
