#!/usr/bin/env bash
# The screenshot preview as a player uses it, on a private desktop with a compositor and a game
# in front: the thumbnail beside the composer opens the larger view, a box dragged with the
# mouse arrives black at the backend while the game around it is unchanged, "Always preview
# screenshots before sending" holds a question until Enter (Escape cancels and keeps it), and a
# game in exclusive fullscreen gets its hint toast once. Every check prints "PASS …" or
# "FAIL …"; screens are kept under build/e2e-artefacts/screenshot_preview/.
#   screenshot_preview_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL FAKE_GAME_WINDOW
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
fake=$4
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin preview screenshot_preview

passed=0
failed=0
why=""
check() {
  local name=$1; shift
  why=""
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name${why:+: $why}"
    failed=$((failed + 1))
    keep "FAIL-$(tr -c 'A-Za-z0-9' '_' <<<"$name" | cut -c1-60)"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  cp "$work"/corvale.log "$work/server.log" "$artefacts/" 2>/dev/null || true
  [ "$failed" = 0 ]
  exit $?
}
abort() { echo "FAIL $*"; failed=$((failed + 1)); keep FAIL-setup; finish; }
keep() {  # keep NAME: the whole screen as a PNG artefact
  "$tool" shot "$work/keep.ppm" 2>/dev/null && convert "$work/keep.ppm" "$artefacts/$1.png" 2>/dev/null || true
}

asks() { control GET '/__test__/requests?path=/ai/ask/stream' | jq -c '.requests'; }
asked() { asks | jq -c --arg q "$1" '[.[] | select(.body.question == $q)] | last | .body // empty'; }
has_asked() { [ -n "$(asked "$1")" ]; }
answer_next() {
  control POST /__test__/script \
    '{"method":"POST","path":"/ai/ask/stream","pieces":["Seen."],"piece_delay_ms":0}' >/dev/null
}
rect() { probe "$1 | map(tostring) | join(\" \")"; }
centre() { read -r x y w h <<<"$1"; echo "$((x + w / 2)) $((y + h / 2))"; }
click_rect() { read -r cx cy < <(centre "$1"); xdotool mousemove "$cx" "$cy" click 1; }
preview_open() { [ "$(probe '.screenshot_preview.canvas | length')" = 4 ]; }
preview_closed() { probe_is '.screenshot_preview' null; }

# --- Start: a magenta borderless game covering the screen, from a Steam library folder -------
e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
game_title="Magenta Quest"
game_dir="$work/library/steamapps/common/$game_title"
mkdir -p "$game_dir"
cp "$tool" "$game_dir/magentaquest"
"$game_dir/magentaquest" game FF00FF "$game_title" 0 0 1920 1080 >"$work/game.log" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^game 0x' "$work/game.log" || abort "setup: the game window did not open"
game_win=$(($(sed -n 's/^game //p' "$work/game.log")))
in_front() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
bring() { in_front "$1" || xdotool windowactivate "$1" >/dev/null 2>&1 || true; wait_for 10 in_front "$1"; }

"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/corvale.log" || abort "setup: sign-in through the dialog"
bring "$game_win" || abort "setup: the game did not come back to the front"
noticed() {
  control GET '/__test__/requests?path=/game-art/thumbnail' |
    jq -e --arg g "$1" '[.requests[] | select(.query.game_name == $g)] | length > 0'
}
wait_for 20 noticed "$game_title" || abort "setup: Corvale did not notice the game"
open_panel() {
  xdotool key ctrl+alt+g
  wait_for 10 probe_is .visible true || { why="the hotkey did not show the panel"; return 1; }
  wait_for 10 in_front "$(probe .window_id)" || { why="the panel is not the active window"; return 1; }
}
check "the hotkey opens the panel" open_panel

# --- The thumbnail appears with the screen toggle --------------------------------------------
thumb_shown() {
  [ -z "$(probe '.controls.screenshot_thumb // empty')" ] || { why="a thumbnail with the toggle off"; return 1; }
  click_rect "$(rect .controls.screen_switch)"
  wait_for 10 probe_is .screen true || { why="the screen toggle did not turn on"; return 1; }
  wait_for 10 sh -c "[ -n \"\$(jq -r '.controls.screenshot_thumb // empty' '$work/probe.json')\" ]" ||
    { why="no thumbnail beside the composer"; return 1; }
  keep 1-thumbnail
}
check "turning Screen on shows the thumbnail beside the composer" thumb_shown

# --- On demand: click, drag a box, Enter, ask --------------------------------------------------
read -r px _ pw _ < <(rect .geometry)
# A box over the game well away from the panel, in screen pixels.
if [ "$px" -gt 900 ]; then bx=120; else bx=$((px + pw + 120)); fi
by=160 bw=480 bh=360
open_view() {
  click_rect "$(rect .controls.screenshot_thumb)"
  wait_for 10 preview_open || { why="the thumbnail's click opened no view"; return 1; }
  wait_for 10 probe_is .screenshot_preview.active true || { why="the view has no keyboard"; return 1; }
}
drag_box() {  # drag_box X Y W H (screen pixels) over the view's canvas
  read -r cx cy cw ch < <(rect .screenshot_preview.canvas)
  local x1=$((cx + $1 * cw / 1920)) y1=$((cy + $2 * ch / 1080))
  local x2=$((cx + ($1 + $3) * cw / 1920)) y2=$((cy + ($2 + $4) * ch / 1080))
  xdotool mousemove "$x1" "$y1" mousedown 1
  xdotool mousemove $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
  xdotool mousemove "$x2" "$y2" mouseup 1
}
pixel_of() {  # pixel_of PNG X Y -> RRGGBB
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p' | head -n 1
}
# sent_redacted QUESTION ARTEFACT: the question's image has the box all black and the game
# around it unchanged.
sent_redacted() {
  asked "$1" | jq -r '.image_b64' | base64 -d >"$work/sent.png" ||
    { why="the question carried no image"; return 1; }
  cp "$work/sent.png" "$artefacts/$2"
  local size; size=$(identify -format '%wx%h' "$work/sent.png")
  [ "$size" = 1024x576 ] || { why="sent image is $size"; return 1; }
  # In sent pixels (1920 -> 1024): the box's inside, a margin in from its edges, is all black.
  local ix=$(((bx * 1024 + 1919) / 1920 + 4)) iy=$(((by * 576 + 1079) / 1080 + 4))
  local iw=$((bw * 1024 / 1920 - 8)) ih=$((bh * 576 / 1080 - 8))
  local max; max=$(convert "$work/sent.png" -crop "${iw}x${ih}+$ix+$iy" +repage -format '%[max]' info:)
  [ "$max" = 0 ] || { why="the blacked-out area is not uniformly black (max $max)"; return 1; }
  # Beside it, still over the game: unchanged magenta.
  local ox=$(((bx + bw + 40) * 1024 / 1920)) oy=$(((by + bh / 2) * 576 / 1080))
  [ "$px" -gt 900 ] || ox=$(((bx - 60) * 1024 / 1920))
  local beside; beside=$(pixel_of "$work/sent.png" "$ox" "$oy")
  [ "$beside" = FF00FF ] || { why="the game beside the box came out $beside"; return 1; }
  local below; below=$(pixel_of "$work/sent.png" $(((bx + bw / 2) * 1024 / 1920)) $(((by + bh + 60) * 576 / 1080)))
  [ "$below" = FF00FF ] || { why="the game below the box came out $below"; return 1; }
}
redacted_question() {
  open_view || return 1
  drag_box $bx $by $bw $bh
  wait_for 10 probe_is .screenshot_preview.boxes 1 || { why="the drag made no box"; return 1; }
  keep 2-view-with-box
  xdotool key Return
  wait_for 10 preview_closed || { why="Enter did not close the view"; return 1; }
  keep 2b-thumbnail-holds-the-capture
  answer_next
  xdotool type --delay 5 "what is this"
  xdotool key Return
  wait_for 20 has_asked "what is this" || { why="the question never reached the backend"; return 1; }
  sent_redacted "what is this" 3-sent.png
}
check "a box dragged in the view arrives black and the rest of the game unchanged" redacted_question
wait_for 20 probe_is .composer_enabled true || true

# --- Always preview: held until Enter, Escape cancels ----------------------------------------
always_on() {
  open_view || return 1
  click_rect "$(rect .screenshot_preview.always_preview_check)"
  wait_for 10 sh -c "jq -e '.\"Magenta Quest\".always_preview_screenshots == true' \
    '$APPDATA/Corvale/game_profiles.json'" || { why="the choice was not stored for the game"; return 1; }
  xdotool key Escape
  wait_for 10 preview_closed || { why="Escape did not close the view"; return 1; }
}
check "\"Always preview screenshots before sending\" is stored for the game" always_on
held_question() {
  wait_for 10 in_front "$(probe .window_id)" || { why="the panel did not get the keyboard back"; return 1; }
  xdotool type --delay 5 "where now"
  xdotool key Return
  wait_for 10 preview_open || { why="no view for the held question"; return 1; }
  probe_is .screenshot_preview.confirm Send || { why="the view does not offer Send"; return 1; }
  keep 4-held-question
  ! has_asked "where now" || { why="sent before it was confirmed"; return 1; }
  xdotool key Escape
  wait_for 10 preview_closed || { why="Escape did not close the view"; return 1; }
  wait_for 10 probe_is .composer_text "where now" || { why="the question left the composer"; return 1; }
  ! has_asked "where now" || { why="Escape sent it"; return 1; }
  wait_for 10 in_front "$(probe .window_id)" || { why="the panel did not get the keyboard back"; return 1; }
  answer_next
  xdotool key Return
  wait_for 10 preview_open || { why="no view the second time"; return 1; }
  xdotool key Return
  wait_for 20 has_asked "where now" || { why="Enter in the view did not send it"; return 1; }
  [ -n "$(asked "where now" | jq -r '.image_b64 // empty')" ] || { why="sent without its screenshot"; return 1; }
}
check "a held question waits for the view: Escape keeps it, Enter sends it" held_question
typed_then_view() {
  wait_for 20 probe_is .composer_enabled true || { why="the composer stayed disabled"; return 1; }
  wait_for 10 in_front "$(probe .window_id)" || { why="the panel did not get the keyboard back"; return 1; }
  xdotool type --delay 5 "and this one"
  wait_for 10 probe_is .composer_text "and this one" || { why="the typing missed the composer"; return 1; }
  open_view || return 1
  probe_is .screenshot_preview.confirm Send || { why="the view does not offer Send"; return 1; }
  drag_box $bx $by $bw $bh
  wait_for 10 probe_is .screenshot_preview.boxes 1 || { why="the drag made no box"; return 1; }
  answer_next
  xdotool key Return
  wait_for 20 has_asked "and this one" || { why="Enter in the view did not send it"; return 1; }
  sent_redacted "and this one" 6-sent-from-view.png
}
check "a question typed before the view opens goes on Enter, redacted" typed_then_view

# --- The exclusive-fullscreen hint -----------------------------------------------------------
xdotool key Escape
wait_for 10 probe_is .visible false || true
fs_title="Fullscreen Quest"
fs_dir="$work/library/steamapps/common/$fs_title"
mkdir -p "$fs_dir"
cp "$fake" "$fs_dir/fullscreenquest"
"$fs_dir/fullscreenquest" "$fs_title" 0 0 800 600 fullscreen >"$work/fs.log" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^mapped 0x' "$work/fs.log" || abort "setup: the fullscreen game did not open"
fs_win=$(($(sed -n 's/^mapped //p' "$work/fs.log")))
bring "$fs_win" || abort "setup: the fullscreen game is not in front"
wait_for 20 noticed "$fs_title" || abort "setup: Corvale did not notice the fullscreen game"
hint_text="This game runs in exclusive fullscreen — switch it to borderless windowed to see Corvale over it."
has_hint() { probe '.toasts[]?' | grep -qxF "$hint_text"; }
no_hint() { ! has_hint; }
hint_once() {
  open_panel || return 1
  wait_for 5 has_hint || { why="no hint toast"; return 1; }
  keep 5-fullscreen-hint
  # Its 3 s run out while the panel shows (a hidden panel keeps its toast).
  wait_for 10 no_hint || { why="the hint toast never went away"; return 1; }
  xdotool key Escape
  wait_for 10 probe_is .visible false
  bring "$fs_win" || { why="the game did not come back"; return 1; }
  open_panel || return 1
  # The toast would come in the same turn as the panel, so the state that shows the panel
  # shows it too.
  ! has_hint || { why="the hint came a second time"; return 1; }
  jq -e --arg g "$fs_title" '.[$g].exclusive_fullscreen_hint_shown == true' \
    "$APPDATA/Corvale/game_profiles.json" >/dev/null || { why="not remembered for the game"; return 1; }
}
check "a game in exclusive fullscreen gets the hint toast once" hint_once
no_hint_windowed() {
  xdotool key Escape
  wait_for 10 probe_is .visible false
  bring "$game_win" || { why="the windowed game did not come back"; return 1; }
  open_panel || return 1
  # The toast would come in the same turn as the panel, so the state that shows the panel
  # shows it too.
  ! has_hint || { why="a hint over a borderless game"; return 1; }
}
check "a borderless game gets no hint" no_hint_windowed
finish
