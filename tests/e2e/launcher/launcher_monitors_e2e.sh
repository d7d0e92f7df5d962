#!/usr/bin/env bash
# End to end on a private desktop split into two monitors: the launcher dragged with the real
# mouse onto the right-hand monitor snaps to its nearest anchor there and stores that anchor and
# monitor; when that monitor goes away, the launcher moves to the same anchor of the one left.
#   launcher_monitors_e2e.sh CORVALE_BINARY DEVSERVER_BINARY
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-monitors.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; cat "$work/out.log" >&2 || true
  echo "--- monitors:" >&2; xrandr --listmonitors >&2 || true
  exit 1
}

e2e_start_desktop
xrandr --setmonitor CORVALE-L 960/254x1080/285+0+0 none
xrandr --setmonitor CORVALE-R 960/254x1080/285+960+0 none
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true}'
"$corvale" >"$work/out.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/out.log" || fail "sign-in failed"

launcher() { xdotool search --onlyvisible --name '^Corvale launcher$' | head -n 1; }
launcher_at() {  # launcher_at X Y
  eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ]
}
wait_for 20 sh -c "xdotool search --onlyvisible --name '^Corvale launcher$' | grep -q ." ||
  fail "no launcher window"
eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
echo "launcher starts at $X,$Y"

# Hovering opens the bar; a slow drag with the real mouse, in steps, takes it by the bar (away
# from the microphone) until the bar's top-left corner is at 983,43: the point 17 px inside
# that corner is what the drop is judged by, on the right-hand monitor near its top-left.
xdotool mousemove $((X + 17)) $((Y + 17))
launcher_wide() { eval "$(xdotool getwindowgeometry --shell "$(launcher)")"; [ "$WIDTH" = 220 ]; }
wait_for 5 launcher_wide || fail "hover did not open the bar"
eval "$(xdotool getwindowgeometry --shell "$(launcher)")"
px=$((X + 40))
py=$((Y + 19))
xdotool mousemove "$px" "$py" mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove $((px + (983 - X) * i / 20)) $((py + (43 - Y) * i / 20))
  sleep 0.02  # a hand's pace; the drag itself is judged from the press point
done
xdotool mouseup 1
wait_for 10 launcher_at 972 12 || fail "not snapped to the right monitor's top-left (at $X,$Y)"
settings="$APPDATA/Corvale/companion_settings.json"
stored() { [ "$(jq -r '.pill_anchor + " " + .pill_monitor' "$settings" 2>/dev/null)" = "$1" ]; }
wait_for 10 stored "top-left CORVALE-R" ||
  fail "stored $(jq -c '{pill_anchor, pill_monitor}' "$settings")"
echo "ok: dropped on the right monitor, the launcher snapped to its top-left and stored it"

# The monitor goes away under it: the same anchor on the monitor that is left.
xrandr --delmonitor CORVALE-R
wait_for 10 launcher_at 12 12 || fail "the launcher stayed at $X,$Y after its monitor went"
echo "ok: its monitor removed, the launcher moved to the top-left of the remaining one"
echo "PASS"
