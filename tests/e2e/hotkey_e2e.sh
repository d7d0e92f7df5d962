#!/usr/bin/env bash
# End to end on a private X desktop: the global hotkey opens the window titled "Corvale", a held
# combination opens it once, and a second launch leaves the first one running.
#   hotkey_e2e.sh CORVALE_BINARY DEVSERVER_BINARY
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-hotkey.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- corvale output:" >&2; cat "$work/out1.log" >&2 || true; exit 1; }

e2e_start_desktop
e2e_start_devserver "$devserver"
# Not a first run, so no welcome panel opens by itself.
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'

"$corvale" >"$work/out1.log" 2>&1 &
e2e_pids+=($!)
first=$!
e2e_sign_in "$work/out1.log" || fail "sign-in failed"
grep -q "Press Ctrl+Alt+G over your game to open it (Ctrl+Alt+G always works too)." \
  "$work/out1.log" || fail "no start-up line"
visible() { e2e_visible_corvale; }
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Corvale$"' ||
  fail "a window is still visible before the hotkey"

# 1. The hotkey opens the window.
xdotool key ctrl+alt+g
wait_for 10 visible || fail "window did not appear after ctrl+alt+g"
win=$(visible | head -n 1)
echo "ok: hotkey opened window $win"

# 2. Escape hides it; holding the combination for a while shows it once.
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key Escape
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Corvale$"' || fail "Escape did not hide"
xev -id "$win" -event structure >"$work/xev.log" 2>&1 &
e2e_pids+=($!)
sleep 0.3
xdotool keydown ctrl keydown alt keydown g
sleep 1.5
xdotool keyup g keyup alt keyup ctrl
wait_for 10 visible || fail "window did not reappear while the keys were held"
sleep 0.5
maps=$(grep -c '^MapNotify' "$work/xev.log" || true)
[ "$maps" = 1 ] || fail "held combination mapped the window $maps times"
[ "$(visible | head -n 1)" = "$win" ] || fail "the window was rebuilt instead of shown again"
echo "ok: held combination showed the window once"

# 3. A second launch prints the duplicate line, exits 0, and the first keeps running.
set +e
"$corvale" >"$work/out2.log" 2>&1
code=$?
set -e
[ "$code" = 0 ] || fail "second launch exited with $code"
grep -qx "Corvale is already running; exiting this duplicate launch." "$work/out2.log" ||
  fail "second launch did not print the duplicate line: $(cat "$work/out2.log")"
kill -0 "$first" || fail "first copy died"
xdotool key ctrl+alt+g
echo "ok: duplicate launch exited 0, first still running"

# 4. A quit signal ends the main loop normally.
kill -TERM "$first"
set +e
wait "$first"
code=$?
set -e
[ "$code" = 0 ] || fail "exit code after quit was $code"
echo "ok: quit with exit code 0"
