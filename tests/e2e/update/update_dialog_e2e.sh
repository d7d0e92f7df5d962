#!/usr/bin/env bash
# The update dialog end to end on a private desktop with a compositor, against a private
# development website that publishes a newer release: the dialog opens centred a third of the
# way down with no backdrop showing through; "Not now" clicked with the pointer closes it. Then,
# as an installed build (a copy of the program with the installed-build marker beside it), Space
# on the focused "Update now" starts the download; the website's download fails, so the failure
# state shows "Close" and "Retry", and "Close" clicked with the pointer closes the dialog.
#   update_dialog_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin update
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; cat "$work"/corvale*.log >&2 || true
  "$tool" shot "$artefacts/update_failure.ppm" 2>/dev/null || true
  exit 1
}

# The visible 420 x 238 window named "Corvale": "ID X Y W H".
dialog_geometry() {
  local id geo
  for id in $(xdotool search --onlyvisible --name '^Corvale$' 2>/dev/null); do
    geo=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    eval "$geo"
    if [ "$WIDTH" = 420 ] && [ "$HEIGHT" = 238 ]; then
      echo "$id $X $Y $WIDTH $HEIGHT"; return 0
    fi
  done
  return 1
}
no_dialog() { ! dialog_geometry >/dev/null; }
# Centres of the two buttons of the row in a saved screen, found by their fills inside the
# dialog: the accent-filled one (Update now / Retry) and its neighbour of the same size.
buttons_in() {  # buttons_in SHOT X Y W H -> "LX LY RX RY"
  python3 - "$@" <<'PY'
import sys
path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:6])
data = open(path, 'rb').read()
parts = data.split(b'\n', 3)
width, height = map(int, parts[1].split())
pix = parts[3]
def rgb(x, y):
    i = (y * width + x) * 3
    return pix[i], pix[i + 1], pix[i + 2]
accent = (0x8B, 0x6B, 0xFF)
rows = {}
for y in range(y0, y0 + h):
    xs = [x for x in range(x0, x0 + w) if all(abs(a - b) <= 12 for a, b in zip(rgb(x, y), accent))]
    if len(xs) > 60:
        rows[y] = (min(xs), max(xs))
if not rows:
    sys.exit(1)
top, bottom = min(rows), max(rows)
left = min(v[0] for v in rows.values()); right = max(v[1] for v in rows.values())
cy = (top + bottom) // 2
rx = (left + right) // 2
# Two equal columns 12 px apart: the other button mirrors the accent one about the row's centre.
lx = rx - (right - left + 1) - 12
print(lx, cy, rx, cy)
PY
}
# painted SHOT: a screen in which the dialog is drawn whole (its buttons found, no backdrop
# inside), so a loaded machine that paints late is waited for rather than judged early.
painted() {
  "$tool" shot "$1" >/dev/null 2>&1 &&
    [ "$("$tool" near "$1" "$dx" "$dy" "$dw" "$dh" FF00FF 40)" = 0 ] &&
    buttons_in "$1" "$dx" "$dy" "$dw" "$dh" >/dev/null
}
# The keyboard goes to the dialog only once it holds the input focus.
dialog_active() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; }
start_corvale() {  # start_corvale BINARY LOG
  "$1" >"$2" 2>&1 &
  e2e_pids+=($!)
  corvale_pid=$!
  e2e_sign_in "$2" || fail "sign-in"
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true}'
export HOME="$work/home"
mkdir -p "$HOME"
control POST /__test__/config '{"release_version": "3.14.0"}' >/dev/null
"$tool" backdrop FF00FF 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

# 1. A build tree: the dialog, and "Not now" with the pointer.
start_corvale "$corvale" "$work/corvale1.log"
wait_for 30 grep -q "Showing update dialog for v3.14.0" "$work/corvale1.log" ||
  fail "no update dialog announced"
wait_for 10 dialog_geometry || fail "no 420 x 238 update window"
read -r id dx dy dw dh < <(dialog_geometry)
[ "$dx" = $(((1920 - 420) / 2)) ] && [ "$dy" = $(((1080 - 238) / 3)) ] ||
  fail "the dialog stands at $dx,$dy"
wait_for 10 painted "$work/dialog.ppm" || true
convert "$work/dialog.ppm" "$artefacts/update_dialog.png" 2>/dev/null || true
magenta=$("$tool" near "$work/dialog.ppm" "$dx" "$dy" "$dw" "$dh" FF00FF 40)
[ "$magenta" = 0 ] || fail "$magenta backdrop pixels show inside the dialog"
read -r lx ly rx ry < <(buttons_in "$work/dialog.ppm" "$dx" "$dy" "$dw" "$dh") ||
  fail "no accent-filled button in the dialog"
echo "ok: the dialog stands centred a third of the way down, buttons at $lx,$ly and $rx,$ry"
xdotool mousemove "$lx" "$ly"
sleep 0.3
xdotool click 1
wait_for 10 no_dialog || fail "\"Not now\" did not close the dialog"
echo "ok: \"Not now\" clicked with the pointer closes the dialog"
e2e_kill_own "$corvale_pid"
wait "$corvale_pid" 2>/dev/null || true

# 2. An installed build: Space on the focused "Update now", then the failure state.
mkdir -p "$work/installed"
cp "$corvale" "$work/installed/corvale"
cp "$root/app/corvale-installed" "$work/installed/corvale-installed"
# A published installer (so the manifest carries its digest) whose download fails.
mkdir -p "$work/server/website/downloads"
head -c 4096 /dev/zero >"$work/server/website/downloads/CorvaleSetup.exe"
control POST /__test__/script \
  '{"method": "GET", "path": "/downloads/CorvaleSetup.exe", "status": 503, "body": "busy"}' >/dev/null
start_corvale "$work/installed/corvale" "$work/corvale2.log"
wait_for 30 dialog_geometry || fail "no update dialog for the installed build"
read -r id dx dy dw dh < <(dialog_geometry)
wait_for 10 painted "$work/failed.ppm" || true
wait_for 10 dialog_active || fail "the update dialog never took the keyboard"
xdotool key space
wait_for 20 grep -q "Self-update failed: HTTP 503 for the installer." "$work/corvale2.log" ||
  fail "Space on \"Update now\" did not start the download"
wait_for 10 painted "$work/failed.ppm" || true
convert "$work/failed.ppm" "$artefacts/update_failed.png" 2>/dev/null || true
[ "$(control GET '/__test__/requests?path=/downloads/CorvaleSetup.exe' | jq '.requests | length')" = 1 ] ||
  fail "the installer was not requested once"
read -r lx ly rx ry < <(buttons_in "$work/failed.ppm" "$dx" "$dy" "$dw" "$dh") ||
  fail "no Retry button in the failure state"
echo "ok: the failure state shows Close and Retry"
xdotool mousemove "$lx" "$ly"
sleep 0.3
xdotool click 1
wait_for 10 no_dialog || fail "\"Close\" did not close the dialog"
grep -q "Restarting" "$work/corvale2.log" && fail "an installer was started"
echo "ok: \"Close\" clicked with the pointer closes the dialog"
echo "PASS"
