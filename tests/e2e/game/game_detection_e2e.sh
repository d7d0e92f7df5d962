#!/usr/bin/env bash
# Game detection on a private X desktop with openbox: a program installed under
# …/steamapps/common/Some Game/ is taken as the game "Some Game"; an xterm in front clears the
# last known game; the overlay in front and nobody in front keep it across polls.
#   game_detection_e2e.sh DRIVER FAKE_GAME_WINDOW
set -euo pipefail
driver=$1
fake=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-game.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
pids=()
cleanup() {
  e2e_kill_own "${pids[@]}"
  "$root/scripts/test-desktop" stop "$work/desktop" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- driver output:" >&2; cat "$work/driver.log" >&2 || true; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}
last_line() { grep '^last_known=' "$work/driver.log" | tail -n 1; }
last_is() { [ "$(last_line)" = "last_known=$1" ]; }
idle_count() { grep -c '^idle ' "$work/driver.log" || true; }

eval "export $("$root/scripts/test-desktop" start "$work/desktop" | tail -n 1)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
command -v xterm >/dev/null || fail "xterm is not installed"

# The "game": an executable under a Steam library folder.
game_dir="$work/library/steamapps/common/Some Game"
mkdir -p "$game_dir"
cp "$fake" "$game_dir/somegame"

"$driver" detect >"$work/driver.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q '^last_known=' "$work/driver.log" || fail "driver did not start"

"$game_dir/somegame" "Some Game" 100 100 640 480 >"$work/game.log" 2>&1 &
pids+=($!)
wait_for 20 xdotool search --name '^Some Game$' || fail "game window did not appear"
game_win=$(xdotool search --name '^Some Game$' | head -n 1)
xdotool windowactivate --sync "$game_win" 2>/dev/null || true
wait_for 20 last_is "Some Game" || fail "the poll did not take 'Some Game' (last: $(last_line))"
echo "ok: game under steamapps/common detected"

# A terminal in front is no game: the last known game is dropped.
xterm -T "Terminal" -geometry 80x24+50+50 &
pids+=($!)
wait_for 20 xdotool search --name '^Terminal$' || fail "xterm did not appear"
term_win=$(xdotool search --name '^Terminal$' | head -n 1)
xdotool windowactivate --sync "$term_win" 2>/dev/null || true
wait_for 20 last_is "" || fail "an xterm in front did not clear the game (last: $(last_line))"
echo "ok: xterm in front clears the last known game"

# Back to the game, then the overlay (the driver's own window) in front: polls keep the game.
xdotool windowactivate --sync "$game_win" 2>/dev/null || true
wait_for 20 last_is "Some Game" || fail "game not detected again"
overlay=$(xdotool search --onlyvisible --name '^Corvale$' | head -n 1)
[ -n "$overlay" ] || fail "no overlay window"
xdotool windowactivate --sync "$overlay" 2>/dev/null || true
wait_for 10 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$overlay\" ]" || fail "overlay not in front"
before=$(idle_count)
wait_for 30 sh -c "[ \$(grep -c '^idle ' '$work/driver.log') -ge $((before + 3)) ]" ||
  fail "polls stopped"
last_is "Some Game" || fail "polls with the overlay in front changed the game (last: $(last_line))"
echo "ok: overlay in front keeps the last known game"

# The desktop in front (a file manager's desktop window) is nobody's program: the game stays.
"$fake" "Desktop" 0 0 1920 1080 desktop >"$work/desktop_window.log" 2>&1 &
pids+=($!)
wait_for 20 xdotool search --name '^Desktop$' || fail "desktop window did not appear"
desktop_win=$(xdotool search --name '^Desktop$' | head -n 1)
xdotool windowactivate --sync "$game_win" 2>/dev/null || true
wait_for 20 last_is "Some Game" || fail "game not detected before the desktop came to the front"
xdotool windowactivate --sync "$desktop_win" 2>/dev/null || true
wait_for 10 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$desktop_win\" ]" ||
  fail "the desktop window did not come to the front"
before=$(idle_count)
wait_for 30 sh -c "[ \$(grep -c '^idle ' '$work/driver.log') -ge $((before + 3)) ]" ||
  fail "polls stopped with the desktop in front"
last_is "Some Game" || fail "the desktop in front dropped the game (last: $(last_line))"
echo "ok: the desktop in front keeps the last known game"

# The window manager goes away: nobody can say which window is in front, which says nothing
# about the game, so polls keep it, and the driver keeps running.
xdotool windowactivate --sync "$game_win" 2>/dev/null || true
wait_for 20 last_is "Some Game" || fail "game not detected before the window manager left"
kill "$(cat "$work/desktop/openbox.pid")"
before=$(idle_count)
wait_for 30 sh -c "[ \$(grep -c '^idle ' '$work/driver.log') -ge $((before + 3)) ]" ||
  fail "polls stopped without a window manager"
last_is "Some Game" || fail "no window manager dropped the game (last: $(last_line))"
kill -0 "${pids[0]}" || fail "driver died when the window manager went away"
echo "ok: no window manager, the last known game is kept"
