#!/usr/bin/env bash
# The compact panel the way a player uses it, on a private desktop with a compositor and a game
# in front: the hotkey, the real mouse on the header and the pages, typing without clicking the
# composer, following a long answer and staying put when the reader scrolls away, hiding with ×
# and coming back with the game and the conversation kept, solid pages, and the text size
# reaching the transcript. Every check prints one "PASS …" or "FAIL …" line; the last line
# counts them and any failure fails the script.
# Screens of failed checks are kept under build/e2e-artefacts/player/.
#   player_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin player player

# The game's colour: it must never show inside the panel's shell.
backdrop=FF00FF
game_title="Backdrop Quest"

passed=0
failed=0
why=""
# check NAME FUNCTION [ARGS...]: runs one check; the function explains a failure in $why.
check() {
  local name=$1; shift
  why=""
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name${why:+: $why}"
    failed=$((failed + 1))
    keep_screen "FAIL-$(tr -c 'A-Za-z0-9' '_' <<<"$name" | cut -c1-60)"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  cp "$work"/corvale*.log "$work/server.log" "$artefacts/" 2>/dev/null || true
  [ "$failed" = 0 ]
  exit $?
}
abort() {  # a step without which the remaining checks mean nothing
  echo "FAIL $*"
  failed=$((failed + 1))
  keep_screen "FAIL-setup"
  finish
}

# --- Screens -------------------------------------------------------------------------------
shot() { "$tool" shot "$work/$1.ppm"; }
keep_screen() {
  "$tool" shot "$work/keep.ppm" 2>/dev/null &&
    convert "$work/keep.ppm" "$artefacts/$1.png" 2>/dev/null || true
}
keep() { convert "$work/$1.ppm" "$artefacts/$2.png" 2>/dev/null || true; }
# changed A B X Y W H [EX EY EW EH]: how many pixels differ (more than a little) between two shots.
changed() {
  local a=$1 b=$2; shift 2
  local area=("$@")
  # The tolerance goes between the area and the optional excluded rectangle.
  "$tool" diff "$work/$a.ppm" "$work/$b.ppm" "${area[@]:0:4}" "${TOL:-8}" "${area[@]:4}" |
    cut -d' ' -f1
}
# settle NAME X Y W H: shoots NAME until two shots in a row agree on the area (a caret may blink).
settle() {
  local name=$1; shift
  local deadline=$((SECONDS + 10))
  shot "$name"
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.1
    shot settle_next
    if [ "$(changed "$name" settle_next "$@")" -le 30 ]; then return 0; fi
    mv "$work/settle_next.ppm" "$work/$name.ppm"
  done
  return 1
}

# --- The program's state and the backend's log ---------------------------------------------
asks() { control GET '/__test__/requests?path=/ai/ask/stream' | jq -c '.requests'; }
# asked QUESTION: the body of the latest request that carried it, or nothing.
asked() { asks | jq -c --arg q "$1" '[.[] | select(.body.question == $q)] | last | .body // empty'; }
has_asked() { [ -n "$(asked "$1")" ]; }
# script_answer DELAY_MS PIECES_JSON: the backend streams the next answer in these pieces.
script_answer() {
  control POST /__test__/script \
    "{\"method\":\"POST\",\"path\":\"/ai/ask/stream\",\"pieces\":$2,\"piece_delay_ms\":$1}" >/dev/null
}
# Rows of full blocks draw solid bars that no ordinary text draws; their lengths tell apart the
# short answer that is measured (4 blocks) and the last lines of the two long ones (12 and 24).
blocks() { printf '\u2588%.0s' $(seq 1 "$1"); }
# lines_json N BLOCKS: N-1 numbered lines, then "END" and a bar.
lines_json() { jq -cn --argjson n "$1" --arg last "END $(blocks "$2")" \
  '[range(1; $n) | "Line \(.) of the scripted answer.\n"] + [$last]'; }
last_text_lines() { probe '.bubbles[-1].text' | wc -l; }

# --- Where things are: the panel's documented layout, from its geometry and the UI scale ----
scale=1
layout() {
  read -r px py pw ph < <(probe '.geometry | map(tostring) | join(" ")')
  sx=$((px + 3)) sy=$((py + 3)) sw=$((pw - 6)) sh=$((ph - 6))
}
s() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
# control NAME "X Y W H": where the probe says the control is, when it says, else the layout's.
control_rect() {
  local r; r=$(probe ".controls.$1 // empty | map(tostring) | join(\" \")")
  echo "${r:-$2}"
}
# Header buttons as "x y w h" (right-anchored ones from the shell's right edge).
rect_hide() {
  control_rect hide_button "$((sx + sw - $(s 10) - $(s 34))) $((sy + $(s 10))) $(s 34) $(s 32)"
}
rect_settings() {
  control_rect settings_button "$((sx + sw - $(s 48) - $(s 34))) $((sy + $(s 10))) $(s 34) $(s 32)"
}
rect_expanded() {
  control_rect expanded_button "$((sx + sw - $(s 92) - $(s 88))) $((sy + $(s 10))) $(s 88) $(s 32)"
}
rect_game() { control_rect game_button "$((sx + $(s 54))) $((sy + $(s 10))) $(s 146) $(s 32)"; }
nav_names=(Chat Codex Builds Squad History Bookmarks)
rect_nav() {  # rect_nav INDEX
  control_rect "nav_${nav_names[$1]}" \
    "$((sx + 1 + $(s 14) + $1 * $(s 43))) $((sy + $(s 61))) $(s 40) $(s 38)"
}
rect_screen() {
  control_rect screen_switch "$((sx + 1 + $(s 17))) $((sy + $(s 104) + $(s 5))) $(s 88) $(s 30)"
}
# The transcript between the context row and the composer footer, short of the scrollbar.
rect_transcript() {
  local top=$((sy + $(s 146))) bottom=$((sy + sh - $(s 16) - $(s 62)))
  echo "$((sx + $(s 21))) $top $((sw - $(s 42) - 16)) $((bottom - top))"
}
rect_composer() { echo "$((sx + $(s 30))) $((sy + sh - $(s 16) - $(s 50))) $(s 300) $(s 36)"; }
centre() { read -r x y w h <<<"$1"; echo "$((x + w / 2)) $((y + h / 2))"; }
click_at() { read -r cx cy < <(centre "$1"); xdotool mousemove "$cx" "$cy" click 1; }
# Somewhere over the game, away from the panel.
pointer_away() { xdotool mousemove 1500 900; }
# The shell inside its rounded corners.
rect_inner() { echo "$((sx + 16)) $((sy + 16)) $((sw - 32)) $((sh - 32))"; }

# bar_rows SHOT KIND: "top bottom longest" of each bar of that kind in the transcript.
bar_rows() {
  local low high
  case $2 in
    short) low=$(s 30) high=$(s 90) ;; end1) low=$(s 120) high=$(s 230) ;; end2) low=$(s 260) high=99999 ;;
  esac
  "$tool" bars "$work/$1.ppm" $(rect_transcript) "$low" 180 | awk -v h="$high" '$3 < h'
}

# --- Start ---------------------------------------------------------------------------------
e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"

# The game: a borderless window covering the screen, run from a Steam library folder so that
# Corvale recognises it.
game_dir="$work/library/steamapps/common/$game_title"
mkdir -p "$game_dir"
cp "$tool" "$game_dir/backdropquest"
"$game_dir/backdropquest" game "$backdrop" "$game_title" 0 0 1920 1080 >"$work/game.log" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^game 0x' "$work/game.log" || abort "setup: the game window did not open"
game_win=$(($(sed -n 's/^game //p' "$work/game.log")))
game_in_front() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$game_win" ]; }
back_to_game() {  # the player clicks into the game
  game_in_front || xdotool windowactivate "$game_win" >/dev/null 2>&1 || true
  wait_for 10 game_in_front
}

# start_corvale LOG: starts the program, signs in and returns to the game.
start_corvale() {
  rm -f "$work/probe.json"
  "$corvale" >"$work/$1" 2>&1 &
  corvale_pid=$!
  e2e_pids+=($corvale_pid)
  e2e_sign_in "$work/$1" || abort "setup: sign-in through the dialog"
  back_to_game || abort "setup: the game did not come back to the front"
}
# Corvale fetches a game's artwork once it has seen the game in front.
game_noticed() {
  control GET '/__test__/requests?path=/game-art/thumbnail' |
    jq -e --arg g "$game_title" '[.requests[] | select(.query.game_name == $g)] | length > 0'
}
# open_panel: the hotkey, and the panel shown with the keyboard.
open_panel() {
  xdotool key ctrl+alt+g
  wait_for 10 probe_is .visible true || { why="the hotkey did not show the panel"; return 1; }
  panel_win=$(probe .window_id)
  wait_for 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $panel_win ]" ||
    { why="the panel is shown but not the active window"; return 1; }
  layout
}
start_corvale corvale.log
wait_for 20 game_noticed || abort "setup: Corvale did not notice the game in front"

check "the hotkey opens the panel over the game and makes it the active window" open_panel
probe_is .visible true || abort "the panel never opened"
layout

# --- Header buttons: hover colour and tooltip under the real pointer ------------------------
hover_button() {  # hover_button RECT: shots "rest" (pointer away) and "hover" (pointer on it)
  local rect=$1
  pointer_away
  settle rest $(rect_inner) $(rect_composer | awk '{print $1-20, $2-10, $3+40, $4+20}') ||
    { why="the panel never came to rest"; return 1; }
  read -r cx cy < <(centre "$rect")
  xdotool mousemove "$cx" "$cy"
}
# hover_look RECT: rests the pointer on the button until both its fill has changed and something
# new (the tooltip) has appeared outside it and its focus ring, or 5 s have passed. Sets
# fill_changed and tip_changed to the pixel counts seen last.
hover_look() {
  local rect=$1 bx by bw bh
  read -r bx by bw bh <<<"$rect"
  fill_changed=0 tip_changed=0 fill_needed=$(((bw - 6) * (bh - 6) / 2))
  hover_button "$rect" || return 1
  local deadline=$((SECONDS + 5))
  while [ $SECONDS -lt $deadline ]; do
    shot hover
    fill_changed=$(TOL=4 changed rest hover $((bx + 3)) $((by + 3)) $((bw - 6)) $((bh - 6)))
    tip_changed=$(changed rest hover $sx $sy $sw $sh $((bx - 5)) $((by - 5)) $((bw + 10)) $((bh + 10)))
    [ "$fill_changed" -ge "$fill_needed" ] && [ "$tip_changed" -ge 400 ] && break
    sleep 0.1
  done
  keep hover "hover-$2"
}
hover_coloured() {
  [ "$fill_changed" -ge "$fill_needed" ] ||
    { why="its fill did not change under the pointer ($fill_changed pixels changed)"; return 1; }
}
tooltip_shown() {
  [ "$tip_changed" -ge 400 ] ||
    { why="no tooltip within 5 s of the pointer on it ($tip_changed pixels changed)"; return 1; }
}
for button in hide settings expanded game; do
  case $button in
    hide) label="×" ;; settings) label="settings" ;; expanded) label='"Expanded"' ;;
    game) label="game" ;;
  esac
  hover_look "$(rect_$button)" "$button" || true
  check "the $label button shows its hover colour under the pointer" hover_coloured "$button"
  check "the $label button shows its tooltip under the pointer" tooltip_shown
done
# The navigation bar below the header, with the same pointer and the same reading.
for i in 0 1 2 3 4 5; do
  hover_look "$(rect_nav $i)" "nav-${nav_names[$i]}" || true
  check "the ${nav_names[$i]} navigation button shows its hover colour under the pointer" \
    hover_coloured "nav-${nav_names[$i]}"
  check "the ${nav_names[$i]} navigation button shows its tooltip under the pointer" tooltip_shown
done
pointer_away

# --- "Screen" by mouse, then the question typed straight away -------------------------------
measure_13=""
first_q="what is on my screen right now"
script_answer 30 "[\"$(blocks 4)\"]"
typed_after_screen() {
  click_at "$(rect_screen)"
  wait_for 5 probe_is .screen true || { why="clicking \"Screen\" did not turn it on"; return 1; }
  xdotool type --delay 15 "$first_q"
  xdotool key Return
  wait_for 15 has_asked "$first_q" ||
    { why="the backend never received it (the composer holds \"$(probe .composer_text)\")"
      return 1; }
}
check "after clicking \"Screen\" the question typed without clicking the composer is sent with Enter" \
  typed_after_screen
if ! has_asked "$first_q"; then
  # Go on with the composer clicked, so the later checks still see their own behaviour.
  click_at "$(rect_composer)"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 15 "$first_q"
  xdotool key Return
  wait_for 15 has_asked "$first_q" || abort "the question was not sent even after clicking the composer"
fi
screenshot_sent() {
  [ "$(asked "$first_q" | jq -r '.image_b64 | type')" = string ] ||
    { why="the question went without a screenshot"; return 1; }
}
check "the question sent with \"Screen\" on carries a screenshot" screenshot_sent
if wait_for 20 probe_is '.bubbles[-1].state' finished; then
  # A short first exchange fits the view: the bar of blocks gives the text height at size 13.
  deadline=$((SECONDS + 5))
  while [ -z "$measure_13" ] && [ $SECONDS -lt $deadline ]; do
    shot m13
    measure_13=$(bar_rows m13 short | tail -n 1)
    [ -n "$measure_13" ] || sleep 0.1
  done
  keep m13 "text-size-13"
fi

# --- A 60-line answer is followed to its end -------------------------------------------------
script_answer 40 "$(lines_json 60 12)"
xdotool type --delay 15 "give me sixty lines"
xdotool key Return
followed_to_end() {
  wait_for 15 has_asked "give me sixty lines" || { why="the question was not sent"; return 1; }
  wait_for 30 probe_is '.bubbles[-1].state' finished || { why="the answer did not finish"; return 1; }
  [ "$(last_text_lines)" = 60 ] || { why="the answer has $(last_text_lines) lines, not 60"; return 1; }
  local deadline=$((SECONDS + 5)) rows=""
  while [ $SECONDS -lt $deadline ]; do
    shot end60
    rows=$(bar_rows end60 end1 | tail -n 1)
    [ -n "$rows" ] && break
    sleep 0.1
  done
  keep end60 "sixty-line-answer-end"
  [ -n "$rows" ] || { why="the last line is not on screen (see sixty-line-answer-end.png)"; return 1; }
  read -r bar_top bar_bottom _ <<<"$rows"
  read -r _ ty _ th <<<"$(rect_transcript)"
  [ "$bar_top" -gt "$((ty + 1))" ] && [ "$bar_bottom" -lt "$((ty + th - 2))" ] ||
    { why="the last line is cut by the edge of the view (rows $bar_top-$bar_bottom)"; return 1; }
}
copy_row_shown() {
  [ -n "${bar_bottom:-}" ] || { why="the last line was not found, so neither was the row below"; return 1; }
  read -r tx ty tw th <<<"$(rect_transcript)"
  local top=$((bar_bottom + $(s 12))) n
  n=$("$tool" bright "$work/end60.ppm" "$tx" "$top" "$(s 200)" $((ty + th - top)) 120)
  [ "$n" -ge 20 ] || { why="nothing legible below the last line ($n bright pixels)"; return 1; }
}
check "the view follows a 60-line answer until its last line is on screen" followed_to_end
check "the Copy row below the finished answer is on screen" copy_row_shown

# --- Scrolling up during a second stream: the view stays put ---------------------------------
script_answer 150 "$(lines_json 60 24)"
xdotool type --delay 15 "and sixty more"
xdotool key Return
stays_put() {
  wait_for 15 has_asked "and sixty more" || { why="the question was not sent"; return 1; }
  wait_for 20 sh -c "[ \"\$(jq -r '.bubbles[-1].state' '$work/probe.json')\" = streaming ] &&
    [ \"\$(jq -r '.bubbles[-1].text' '$work/probe.json' | wc -l)\" -ge 15 ]" ||
    { why="the second answer did not stream"; return 1; }
  read -r cx cy < <(centre "$(rect_transcript)")
  xdotool mousemove "$cx" "$cy" click --repeat 4 --delay 50 4
  local at; at=$(last_text_lines)
  wait_for 15 sh -c "[ \$(jq -r '.bubbles[-1].text' '$work/probe.json' | wc -l) -ge $((at + 5)) ]" ||
    { why="the stream stalled"; return 1; }
  shot scrolled_a
  at=$(last_text_lines)
  wait_for 15 sh -c "[ \$(jq -r '.bubbles[-1].text' '$work/probe.json' | wc -l) -ge $((at + 10)) ]" ||
    { why="the stream stalled"; return 1; }
  shot scrolled_b
  local n; n=$(changed scrolled_a scrolled_b $(rect_transcript))
  keep scrolled_a scrolled-up-first; keep scrolled_b scrolled-up-later
  [ "$n" -le 20 ] ||
    { why="the view moved while ten more lines arrived ($n pixels changed)"; return 1; }
  wait_for 20 probe_is '.bubbles[-1].state' finished || { why="the answer did not finish"; return 1; }
  settle scrolled_end $(rect_transcript) || true
  if [ -n "$(bar_rows scrolled_end end2)" ]; then
    keep scrolled_end scrolled-up-end
    why="the finished answer pulled the view down to its end"
    return 1
  fi
}
check "scrolled up during a stream, the view stays where the reader put it" stays_put

# --- While an answer streams the keyboard waits in the transcript ------------------------------
# The question box is disabled meanwhile; the keyboard must not pass to the microphone, where
# Space would start a capture. Page Up scrolls the answer instead, and the box has it back after.
script_answer 100 "$(lines_json 40 24)"
xdotool type --delay 15 "forty lines please"
xdotool key Return
keyboard_waits() {
  wait_for 15 has_asked "forty lines please" || { why="the question was not sent"; return 1; }
  wait_for 20 probe_is '.bubbles[-1].state' streaming || { why="the answer did not stream"; return 1; }
  wait_for 5 probe_is .focus chat_thread || { why="the keyboard went to '$(probe .focus)'"; return 1; }
  xdotool key space
  sleep 0.3
  [ -z "$(probe '.voice_status // ""')" ] || { why="Space started the microphone"; return 1; }
  wait_for 30 probe_is '.bubbles[-1].state' finished || { why="the answer did not finish"; return 1; }
  wait_for 5 probe_is .focus question_entry ||
    { why="after the answer the keyboard is on '$(probe .focus)'"; return 1; }
}
check "while an answer streams the keyboard waits in the transcript, then returns to the box" keyboard_waits
pointer_away

# --- × hides; the hotkey brings the panel back with the composer ready ------------------------
# A click on a control first (the page already shown), as a player does: it must not keep the
# keyboard when the panel comes back.
click_at "$(rect_nav 0)"
hidden_by_x() {
  click_at "$(rect_hide)"
  wait_for 5 probe_is .visible false || { why="the panel is still shown after the click"; return 1; }
  wait_for 5 sh -c "xwininfo -id $panel_win | grep -q 'Map State: IsUnMapped'" ||
    { why="the window is still mapped"; return 1; }
}
check "clicking × unmaps the panel" hidden_by_x
if ! probe_is .visible false; then
  xdotool key Escape
  wait_for 5 probe_is .visible false || abort "neither × nor Escape hid the panel"
fi
# Between the panel hiding and the game getting the focus back nobody's window is in front;
# hold that for a little more than two detection periods (1.5 s each). The player never left
# the game, so the conversation must survive it.
xdotool windowminimize "$game_win" 2>/dev/null || true
if wait_for 5 sh -c '! xdotool getactivewindow'; then
  sleep 3.5
fi
back_to_game || true

again_q="one more thing about this area"
script_answer 30 '["Short ","answer."]'
typed_after_reopen() {
  open_panel || return 1
  xdotool type --delay 15 "$again_q"
  xdotool key Return
  wait_for 15 has_asked "$again_q" ||
    { why="the backend never received the question typed after reopening"; return 1; }
}
check "reopened with the hotkey, the typed question is sent" typed_after_reopen
if ! has_asked "$again_q"; then
  probe_is .visible true || open_panel || true
  layout
  click_at "$(rect_composer)"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 15 "$again_q"
  xdotool key Return
  wait_for 15 has_asked "$again_q" || true
fi
conversation_kept() {
  local body; body=$(asked "$again_q")
  [ -n "$body" ] || { why="the question was never sent"; return 1; }
  [ "$(jq -r .game_name <<<"$body")" = "$game_title" ] ||
    { why="it went with game_name \"$(jq -r .game_name <<<"$body")\""; return 1; }
  [ "$(jq '.history | length' <<<"$body")" -ge 1 ] ||
    { why="it went with an empty history"; return 1; }
}
check "after a moment with nobody's window in front, the reopened panel keeps the game and the conversation" \
  conversation_kept
wait_for 20 probe_is '.bubbles[-1].state' finished || true
pointer_away

# --- Every page paints the panel's surface --------------------------------------------------
layout
shot page_before
solid_page() {  # solid_page NAME RECT
  local name=$1 rect=$2 deadline n
  click_at "$rect"
  pointer_away
  # Wait for the page area to change, then for it to settle.
  local area; area="$sx $((sy + $(s 104))) $sw $((sh - $(s 104)))"
  deadline=$((SECONDS + 5))
  while :; do
    shot page_now
    [ "$(changed page_before page_now $area)" -ge 100 ] && break
    if [ $SECONDS -ge $deadline ]; then
      why="clicking it changed nothing"
      mv "$work/page_now.ppm" "$work/page_before.ppm"
      return 1
    fi
    sleep 0.1
  done
  settle page_before $(rect_inner) $(rect_composer | awk '{print $1-20, $2-10, $3+40, $4+20}') || true
  keep page_before "page-$name"
  n=$("$tool" near "$work/page_before.ppm" $(rect_inner) "$backdrop" 60)
  [ "$n" -le 25 ] || { why="$n pixels of the game show through (see page-$name.png)"; return 1; }
}
for i in 1 2 3 4 5; do
  check "the ${nav_names[$i]} page paints the panel's surface" \
    solid_page "${nav_names[$i]}" "$(rect_nav $i)"
done
check "the settings pane paints the panel's surface" solid_page Settings "$(rect_settings)"
check "the Chat page paints the panel's surface" solid_page Chat "$(rect_nav 0)"
pointer_away

# --- Text size 18 reaches the transcript ----------------------------------------------------
kill -TERM "$corvale_pid"
wait "$corvale_pid" 2>/dev/null || true
# Saves are written in the background; the quit has written the conversation asked last.
history_written() {
  local history="$APPDATA/Corvale/history.json"
  [ -f "$history" ] || { why="there is no history.json after the quit"; return 1; }
  jq -e --arg q "$again_q" '[.[] | .turns[]? | .question] | index($q) != null' "$history" \
    >/dev/null || { why="the question asked last is not in history.json"; return 1; }
}
check "after the quit, history.json holds the conversation asked last" history_written
settings="$APPDATA/Corvale/companion_settings.json"
jq '.font_size = 18' "$settings" >"$work/settings.json" && mv "$work/settings.json" "$settings"
start_corvale corvale-18.log
scale=1.2
scaled_text() {
  [ -n "$measure_13" ] || { why="the bubble at size 13 was never measured"; return 1; }
  open_panel || return 1
  script_answer 30 "[\"$(blocks 4)\"]"
  xdotool type --delay 15 "what is on my screen at this size"
  xdotool key Return
  wait_for 15 has_asked "what is on my screen at this size" ||
    { why="the question was not sent"; return 1; }
  wait_for 20 probe_is '.bubbles[-1].state' finished || { why="the answer did not finish"; return 1; }
  local rows=""
  local deadline=$((SECONDS + 5))
  while [ $SECONDS -lt $deadline ]; do
    shot m18
    rows=$(bar_rows m18 short | tail -n 1)
    [ -n "$rows" ] && break
    sleep 0.1
  done
  keep m18 "text-size-18"
  [ -n "$rows" ] || { why="the answer is not on screen (see text-size-18.png)"; return 1; }
  local h13 h18 ratio
  read -r t b _ <<<"$measure_13"; h13=$((b - t + 1))
  read -r t b _ <<<"$rows"; h18=$((b - t + 1))
  ratio=$(awk -v a="$h18" -v b="$h13" 'BEGIN { printf "%.2f", a / b }')
  awk -v r="$ratio" 'BEGIN { exit !(r >= 1.12 && r <= 1.28) }' ||
    { why="the text is $h13 px high at size 13 and $h18 px at 18 (x$ratio, not x1.2)"; return 1; }
}
check "at text size 18 a bubble's text is 1.2 times as high as at 13" scaled_text

finish
