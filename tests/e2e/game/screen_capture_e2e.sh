#!/usr/bin/env bash
# Screen capture on a private X desktop with two RandR 1.5 monitors (xrandr --setmonitor):
# a window overlapping both captures the one it overlaps more; a 1920x1080 monitor gives a
# 1024x576 PNG; "3" on two monitors captures monitor 1; "abc" behaves as "auto".
#   screen_capture_e2e.sh DRIVER FAKE_GAME_WINDOW
set -euo pipefail
driver=$1
fake=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-capture.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
pids=()
cleanup() {
  e2e_kill_own "${pids[@]}"
  "$root/scripts/test-desktop" stop "$work/desktop" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/capture.log" >&2 2>/dev/null || true; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}

eval "export $("$root/scripts/test-desktop" start "$work/desktop" --size 3200x1080 | tail -n 1)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Monitor 1 (primary): 1920x1080 at the left; monitor 2: 1280x1024 to its right.
xrandr --setmonitor '*left' 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor right 1280/339x1024/271+1920+0 none >/dev/null
xrandr --listmonitors | grep -q ' 2 *$\|Monitors: 2' || xrandr --listmonitors >&2

capture() {  # capture SETTING -> capture.log
  "$driver" capture "$1" >"$work/capture.log" 2>&1 || true
}
expect() {  # expect LINE
  grep -qx "$1" "$work/capture.log" || fail "expected '$1'"
}
front() {  # front TITLE X Y W H: a window in front at that place
  "$fake" "$1" "$2" "$3" "$4" "$5" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 20 xdotool search --name "^$1\$" || fail "window $1 did not appear"
  local win
  win=$(xdotool search --name "^$1\$" | head -n 1)
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  wait_for 10 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$win\" ]" || fail "$1 not in front"
}

# Mostly on the right monitor.
front "Right Heavy" 1700 100 1200 600
capture auto
expect "monitors=2"
expect "monitor 1 0,0 1920x1080"
expect "monitor 2 1920,0 1280x1024"
expect "resolved=2"
expect "payload=1024x819"
expect "label=Monitor 2 (1280x1024)"
capture abc
expect "resolved=2"
echo "ok: the monitor with more overlap is captured; 'abc' is auto"

# Mostly on the left monitor: 1920x1080 comes back as 1024x576.
front "Left Heavy" 1000 100 1200 600
capture auto
expect "resolved=1"
expect "payload=1024x576"
echo "ok: 1920x1080 gives a 1024x576 PNG"

# A fixed number beyond the monitors falls back to monitor 1, whatever is in front.
front "Right Again" 2000 100 800 600
capture 3
expect "resolved=1"
expect "payload=1024x576"
expect "label=Unknown monitor"
capture 2
expect "resolved=2"
echo "ok: '3' on two monitors captures monitor 1"
