#!/usr/bin/env bash
# The tray icon end to end on a private desktop with a tray host (trayer): the icon appears in the
# host, a click on it opens the compact panel, "Quit Corvale" from its menu ends the program with
# exit code 0 and the icon is gone. Without a tray host the program says so and still works.
#   tray_e2e.sh CORVALE DEVSERVER
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin tray
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; cat "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  import -window root "$artefacts/tray_failure.png" 2>/dev/null || true
  exit 1
}
# Ended (a zombie until waited for) or gone.
ended() { ! [ -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat")" = Z ]; }

# The windows docked in the tray host's panel that are mapped and bigger than a pixel: icons.
tray_panel() { xdotool search --classname '^panel$' | head -n 1; }
tray_icons() {
  local panel
  panel=$(tray_panel) || return 1
  xwininfo -children -id "$panel" | awk '/^ +0x/ { print $1 }' | while read -r child; do
    xwininfo -id "$child" | grep -q 'Map State: IsViewable' || continue
    local w
    w=$(xwininfo -id "$child" | awk '/Width:/ { print $2 }')
    if [ "$w" -gt 1 ]; then echo "$child"; fi
  done
}
has_tray_icon() { [ -n "$(tray_icons)" ]; }
no_tray_icon() { [ -z "$(tray_icons)" ]; }

e2e_start_desktop --tray
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"

# 1. With a tray host: the icon, a click on it, and "Quit Corvale".
no_tray_icon || fail "the tray host has an icon before the program runs"
"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log" || fail "sign-in"
wait_for 20 has_tray_icon || fail "no icon in the tray host"
grep -q "System tray icon unavailable" "$work/corvale.log" && fail "the tray was reported missing"
icon=$(tray_icons | head -n 1)
import -window root "$artefacts/tray_icon.png" 2>/dev/null || true
echo "ok: the icon is in the tray host"

wait_for 10 test -s "$work/probe.json" || fail "no probe file"
probe_is .visible true && fail "the panel is open before the click"
xdotool mousemove --window "$icon" 8 8 click 1
wait_for 10 probe_is .visible true || fail "clicking the tray icon did not open the panel"
echo "ok: a click on the icon opened the compact panel"

# The menu opens on the other button; its second item is "Quit Corvale".
xdotool mousemove --window "$icon" 8 8 click 3
# The menu: a visible override-redirect window of ours wider than the icon.
popups() { xdotool search --onlyvisible --classname '^corvale$' | while read -r w; do
  info=$(xwininfo -id "$w")
  if grep -q 'Override Redirect State: yes' <<<"$info" &&
    [ "$(awk '/Width:/ { print $2 }' <<<"$info")" -gt 60 ]; then echo "$w"; fi; done; }
menu_open() { [ -n "$(popups)" ]; }
wait_for 10 menu_open || fail "the tray menu did not open"
menu=$(popups | tail -n 1)
import -window root "$artefacts/tray_menu.png" 2>/dev/null || true
# Two items of equal height: the second one's middle is three quarters down the menu.
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4))
sleep 0.2  # the menu highlights the item under the pointer on motion
import -window root "$artefacts/tray_menu_hover.png" 2>/dev/null || true
xdotool click 1
wait_for 15 ended "$pid" || fail "Quit Corvale did not end the program"
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 0 ] || fail "Quit Corvale ended the program with $code"
wait_for 10 no_tray_icon || fail "the icon stayed in the tray host"
echo "ok: Quit Corvale ended the program with 0 and removed the icon"

# 2. Without a tray host: the warning line, and the hotkey still opens the panel.
kill "$(cat "$work/desktop/trayer.pid")"
rm -f "$work/desktop/trayer.pid" "$work/probe.json"
wait_for 10 sh -c '! xdotool search --classname "^panel$"' || fail "trayer did not stop"
"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log" || fail "second sign-in"  # no keyring keeps the first one
grep -qx "\[WARNING\] System tray icon unavailable (no system tray on this desktop) - continuing without one." \
  "$work/corvale.log" || fail "no line about the missing tray"
xdotool key ctrl+alt+g
wait_for 10 probe_is .visible true || fail "without a tray the hotkey did not open the panel"
kill -TERM "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 0 ] || fail "SIGTERM ended the program with $code"
echo "ok: without a tray host the program runs and says so"
