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
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin diagrams diagrams
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; tail -n 40 "$work/corvale.log" >&2 || true
  "$tool" shot "$work/fail.ppm" 2>/dev/null && convert "$work/fail.ppm" "$artefacts/failure.png" || true
  exit 1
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
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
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
# The whole canvas lies across the transcript's view: neither label column is cut off.
read -r vx _ vw _ < <(probe '.transcript_view | map(tostring) | join(" ")')
read -r cx _ cw _ < <(probe '.loadout_canvas | map(tostring) | join(" ")')
[ -n "$cx" ] && [ "$cx" -ge "$vx" ] && [ $((cx + cw)) -le $((vx + vw)) ] ||
  fail "the loadout canvas ($cx+$cw) is wider than the transcript ($vx+$vw)"
echo "ok: loadout diagram under the answer (silhouette, $lines line pixels, ${cw} px of ${vw})"

# 2. A talent tree answer: the tree, a node click selecting it, a wheel zoom.
# Each condition takes a fresh screenshot (now.png) until it holds or its deadline passes.
lit_now() { shot now >/dev/null 2>&1 && accent_count now; }
tree_shown() { [ "$(lit_now)" -gt 8000 ]; }
# lit_box PNG: the bounding box "X Y W H" of the lit nodes inside the transcript part.
lit_box() {
  local ax ay aw ah; read -r ax ay aw ah < <(area)
  convert "$1" -crop "${aw}x${ah}+${ax}+${ay}" +repage -fuzz 6% -fill white -opaque '#7C5FF6' \
    -fill black +opaque white -trim -format '%X %Y %w %h\n' info: | tr -d +
}
# Zoomed out: the lit nodes, clipped by the view's width before, now end well inside it.
zoomed_out() {
  shot now >/dev/null 2>&1 || return 1
  local w; read -r _ _ w _ < <(lit_box "$artefacts/now.png")
  [ "$w" -lt $((before_w * 85 / 100)) ] && [ "$(accent_count now)" -gt 1000 ]
}

xdotool type --delay 10 "talent build for arms"
xdotool key Return
wait_for 30 probe_is '.bubbles[-1].state' finished || fail "the talent answer did not finish"
wait_for 20 tree_shown || fail "no talent tree under the answer"
wait_for 10 eval '! silhouette_shown' || fail "the loadout diagram was not cleared"
shot tree
before=$(accent_count tree)
read -r _ _ before_w _ < <(lit_box "$artefacts/tree.png")
echo "ok: talent tree shown under the answer ($before lit pixels, ${before_w} px wide)"
# The wheel over the tree's viewport (the part the transcript shows) zooms out.
read -r tx ty tw th < <(probe '.talent_tree_view | map(tostring) | join(" ")')
read -r _ vy _ vh < <(probe '.transcript_view | map(tostring) | join(" ")')
top=$((ty > vy ? ty : vy)); bottom=$((ty + th < vy + vh ? ty + th : vy + vh))
[ "$bottom" -gt $((top + 20)) ] || fail "the tree's viewport is out of sight ($top..$bottom)"
xdotool mousemove $((tx + tw / 2)) $(((top + bottom) / 2))
for _ in 1 2 3 4; do xdotool click 5; done
wait_for 10 probe_is .talent_zoom "60%" || fail "the wheel did not zoom out: $(probe .talent_zoom)"
wait_for 10 zoomed_out || fail "the zoomed-out tree was not repainted"
shot zoomed
read -r _ _ zoomed_w _ < <(lit_box "$artefacts/zoomed.png")
echo "ok: wheel zoom out to 60% (lit nodes ${before_w} -> ${zoomed_w} px wide)"

# A click on the top-left lit node ("Mortal Strike") opens its detail panel, brought into view.
read -r ax ay aw ah < <(area)
read -r bx by _ _ < <(lit_box "$artefacts/zoomed.png")
xdotool mousemove $((ax + bx + 12)) $((ay + by + 8)) click 1
wait_for 10 probe_is '.talent_detail.in_view' true || fail "the detail panel is not in view"
probe_is '.talent_detail.title' "Mortal Strike" || fail "detail of '$(probe .talent_detail.title)'"
shot detail
read -r dx dy dw dh < <(probe '.talent_detail.rect | map(tostring) | join(" ")')
# The panel's face (ANSWER_BG) and the light title text on it.
face=$(pixels_like "$artefacts/detail.png" 1C1830 3 "$dx" "$dy" "$dw" "$dh")
title=$(pixels_like "$artefacts/detail.png" EDEAF6 8 "$dx" "$dy" "$dw" 40)
[ "$face" -gt $((dw * dh / 2)) ] || fail "detail panel face: $face pixels of ${dw}x$dh"
[ "$title" -gt 40 ] || fail "detail panel title: $title light pixels"
echo "ok: a click opened the detail panel of Mortal Strike ($face face, $title title pixels)"
# 3. The workspace's chat holds the conversation and the last answer's tree in its transcript.
read -r ex ey ew eh < <(probe '.controls.expanded_button | map(tostring) | join(" ")')
xdotool mousemove $((ex + ew / 2)) $((ey + eh / 2)) click 1
wait_for 10 probe_is .workspace.visible true || fail "Expanded did not open the workspace"
read -r wx wy ww wh < <(probe '.workspace.geometry | map(tostring) | join(" ")')
# The main column: right of the 218 px sidebar, below the top bar and heading, above the composer.
workspace_tree() {
  shot workspace >/dev/null 2>&1 || return 1
  [ "$(pixels_like "$artefacts/workspace.png" 7C5FF6 6 $((wx + 230)) $((wy + 120)) \
    $((ww - 250)) $((wh - 220)))" -gt 5000 ]
}
wait_for 10 workspace_tree || fail "no talent tree in the workspace's transcript"
echo "ok: the workspace's transcript shows the last answer's talent tree"
echo "PASS diagrams end to end"
