#!/usr/bin/env bash
# The diagrams under streamed answers, on a private desktop with a compositor and a private
# development backend: a build question whose answer carries a loadout document shows the
# silhouette with its callout lines, and one carrying a talent tree shows the tree, zooms with
# the wheel and opens a node's detail panel on a click.
#   diagrams_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-diagrams.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
artefacts=${CORVALE_E2E_ARTEFACTS:-$root/build/e2e-artefacts}/diagrams
rm -rf "$artefacts" && mkdir -p "$artefacts"
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; tail -n 40 "$work/corvale.log" >&2 || true
  "$tool" shot "$work/fail.ppm" 2>/dev/null && convert "$work/fail.ppm" "$artefacts/failure.png" || true
  exit 1
}
probe() { jq -r "$1" "$work/probe.json" 2>/dev/null; }
probe_is() { [ "$(probe "$1")" = "$2" ]; }
control() {  # control METHOD PATH [BODY]
  curl -sS -X "$1" -H 'Content-Type: application/json' ${3:+--data "$3"} "$COMPANION_API_URL$2"
}
shot() { "$tool" shot "$work/$1.ppm" && convert "$work/$1.ppm" "$artefacts/$1.png"; }
# count_colour PNG RRGGBB X Y W H: pixels of exactly that colour inside the rectangle.
count_colour() {
  convert "$1" -crop "$5x$6+$3+$4" +repage -fill black +opaque "#$2" -fill white -opaque "#$2" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# pixels_like PNG RRGGBB FUZZ X Y W H: pixels within FUZZ percent of the colour in the rectangle.
pixels_like() {
  convert "$1" -crop "$6x$7+$4+$5" +repage -fuzz "$3%" -fill white -opaque "#$2" \
    -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]' info:
}
# The transcript part of the panel (below the header rows, above the composer).
area() { echo "$((px + 10)) $((py + 110)) $((pw - 20)) $((ph - 200))"; }
area_count() {  # area_count PNG RRGGBB FUZZ
  local ax ay aw ah; read -r ax ay aw ah < <(area)
  pixels_like "$1" "$2" "$3" "$ax" "$ay" "$aw" "$ah"
}
silhouette_shown() {
  shot now >/dev/null 2>&1 || return 1
  [ "$(area_count "$artefacts/now.png" D0D7E3 4)" -gt 1500 ]
}
accent_count() { area_count "$artefacts/$1.png" 7C5FF6 6; }

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || fail "sign-in"
xdotool key ctrl+alt+g
wait_for 20 probe_is .visible true || fail "the hotkey did not open the panel"
read -r px py pw ph < <(probe '.geometry | map(tostring) | join(" ")')
echo "panel at $px,$py ${pw}x$ph"

# 1. A loadout answer: the offline engine attaches its sample character loadout.
xdotool mousemove $((px + pw / 2)) $((py + ph - 50)) click 1
xdotool type --delay 10 "best loadout for my warrior"
xdotool key Return
wait_for 30 probe_is '.bubbles[-1].state' finished || fail "the loadout answer did not finish"
wait_for 20 silhouette_shown || fail "no silhouette under the answer"
shot loadout
lines=$(area_count "$artefacts/loadout.png" 9A93B0 3)
[ "$lines" -gt 300 ] || fail "callout lines: only $lines pixels of the line colour"
echo "ok: loadout diagram under the answer (silhouette, $lines line pixels)"

# 2. A talent tree answer: the tree, a node click selecting it, a wheel zoom.
# Each condition takes a fresh screenshot (now.png) until it holds or its deadline passes.
lit_now() { shot now >/dev/null 2>&1 && accent_count now; }
light_now() { shot now >/dev/null 2>&1 && area_count "$artefacts/now.png" EDEAF6 8; }
tree_shown() { [ "$(lit_now)" -gt 20000 ]; }
outline_grew() { [ $(($(light_now) - outline_before)) -gt 300 ]; }
zoomed_out() { [ "$(lit_now)" -lt $((before * 2 / 3)) ]; }

xdotool type --delay 10 "talent build for arms"
xdotool key Return
wait_for 30 probe_is '.bubbles[-1].state' finished || fail "the talent answer did not finish"
wait_for 20 tree_shown || fail "no talent tree under the answer"
wait_for 10 eval '! silhouette_shown' || fail "the loadout diagram was not cleared"
shot tree
before=$(accent_count tree)
outline_before=$(area_count "$artefacts/tree.png" EDEAF6 8)
read -r ax ay aw ah < <(area)
# The lit nodes' bounding box; its top-left node is "Mortal Strike".
bbox=$(convert "$artefacts/tree.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fuzz 6% \
  -fill white -opaque '#7C5FF6' -fill black +opaque white -trim -format '%X %Y %w %h' info:)
read -r bx by _ _ <<<"${bbox//+/}"
xdotool mousemove $((ax + bx + 30)) $((ay + by + 20)) click 1
# The clicked node gets the selected node's light outline (names on lit nodes are dark, so
# little else in the tree is that light).
wait_for 10 outline_grew || fail "the clicked node is not selected"
shot detail
echo "ok: talent tree shown ($before lit pixels); a click selected a node (light pixels $outline_before -> $(area_count "$artefacts/detail.png" EDEAF6 8))"
for _ in 1 2 3 4; do xdotool click 5; done
wait_for 10 zoomed_out || fail "the wheel did not zoom out"
shot zoomed
echo "ok: wheel zoom out ($(accent_count zoomed) lit pixels)"
echo "PASS diagrams end to end"
