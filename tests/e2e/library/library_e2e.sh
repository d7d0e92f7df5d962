#!/usr/bin/env bash
# History, bookmarks, saved builds and answer feedback on a private desktop with a compositor and
# a private development backend, driven with the real pointer and keyboard: two conversations
# are searched and the first reopened (the next question carries its turns); an answer is
# bookmarked and put back into the composer; a build answer is saved, renamed and shared into a
# squad; a thumbs-down is sent with an explanation.
#   library_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin library library
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe:" >&2; jq -c '.named' "$work/probe.json" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; tail -n 40 "$work/corvale.log" >&2 || true
  "$tool" shot "$work/fail.ppm" 2>/dev/null && convert "$work/fail.ppm" "$artefacts/failure.png" || true
  exit 1
}
shot() { "$tool" shot "$work/$1.ppm" && convert "$work/$1.ppm" "$artefacts/$1.png"; }
click_rect() {  # click_rect "X Y W H"
  local x y w h; read -r x y w h <<<"$1"
  [ -n "$h" ] || return 1
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.1
  xdotool click 1
}
click_at() {  # click_at PROBE_RECT_FILTER
  click_rect "$(probe "$1 | map(tostring) | join(\" \")")" || fail "no rect for $1"
}
# named NAME [TEXT]: the rect of the first visible control of that name (and text).
named() {
  if [ $# -gt 1 ]; then
    probe "[.named[] | select(.name == \"$1\" and .text == \"$2\")][0].rect | map(tostring) | join(\" \")"
  else
    probe "[.named[] | select(.name == \"$1\")][0].rect | map(tostring) | join(\" \")"
  fi
}
has_named() { [ -n "$(named "$@")" ]; }
click_named() {
  wait_for 10 has_named "$@" || fail "no control $*"
  click_rect "$(named "$@")"
}
# scroll_to NAME TEXT: wheels the workspace's page until that control is inside the window.
scroll_to() {
  local wx wy ww wh x y w h
  read -r wx wy ww wh < <(probe '.workspace.geometry | map(tostring) | join(" ")')
  for _ in $(seq 1 30); do
    read -r x y w h <<<"$(named "$@")"
    [ -n "$h" ] || fail "no control $*"
    [ $((y + h)) -le $((wy + wh - 20)) ] && return 0
    xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2)) click 5
    sleep 0.15
  done
  fail "could not scroll to $*"
}
texts_of() { probe "[.named[] | select(.name == \"$1\") | .text] | join(\"|\")"; }
ask() {  # ask QUESTION: types into the focused composer and waits for the answer
  local before; before=$(probe '.bubbles | length')
  xdotool type --delay 8 "$1"
  xdotool key Return
  wait_for 30 probe_is "(.bubbles | length) > $before and .bubbles[-1].state == \"finished\"" true ||
    fail "no finished answer to '$1'"
}
last_request() {  # last_request PATH: the body of the last logged request to PATH
  control GET "/__test__/requests?path=$1" | jq -c '.requests[-1].body'
}
data="$work/appdata/Corvale"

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
xdotool mousemove $((px + pw / 2)) $((py + ph - 50)) click 1

# 1. Two conversations, then History: search, reopen the first, ask again.
ask "which dragon guards the northern pass"
click_at '.controls.new_conversation_btn'
wait_for 10 probe_is '.bubbles | length' 0 || fail "New conversation left the transcript"
xdotool mousemove $((px + pw / 2)) $((py + ph - 50)) click 1
ask "how do I tame a griffin"
click_at '.controls.nav_History'
wait_for 10 eval '[ "$(texts_of history_card_title)" = "how do I tame a griffin|which dragon guards the northern pass" ]' ||
  fail "history cards: $(texts_of history_card_title)"
shot history
click_named history_search
xdotool type --delay 30 "dragon"
wait_for 10 eval '[ "$(texts_of history_card_title)" = "which dragon guards the northern pass" ]' ||
  fail "search found: $(texts_of history_card_title)"
shot history_search
echo "ok: History lists both conversations and the search finds the first"
click_named history_open
wait_for 10 probe_is '.status' "1 message in this conversation" || fail "status: $(probe .status)"
wait_for 10 probe_is '.bubbles[0].text' "which dragon guards the northern pass" ||
  fail "the reopened transcript: $(probe '.bubbles[0].text')"
control DELETE /__test__/requests >/dev/null
ask "and what does it eat"
history=$(last_request /ai/ask/stream | jq -r '.history | map(.question) | join("|")')
[ "$history" = "which dragon guards the northern pass" ] || fail "history sent: $history"
echo "ok: the reopened conversation's turns went with the next question"

# 2. Bookmark from History, find it in Bookmarks, put it back into the composer.
click_at '.controls.nav_History'
wait_for 10 has_named history_bookmark "☆ Bookmark" || fail "no Bookmark button"
click_named history_bookmark "☆ Bookmark"
wait_for 10 has_named history_bookmark "★ Bookmarked" || fail "the card did not turn Bookmarked"
click_at '.controls.nav_Bookmarks'
wait_for 10 eval '[ -n "$(texts_of bookmark_question)" ]' || fail "no bookmark listed"
question=$(texts_of bookmark_question)
shot bookmarks
click_named bookmark_ask_again
wait_for 10 probe_is '.composer_text' "$question" || fail "composer: $(probe .composer_text)"
echo "ok: the bookmark ($question) went back into the composer"
xdotool key ctrl+a BackSpace
# The compact Builds tab, empty so far.
click_at '.controls.nav_Builds'
wait_for 10 has_named saved_builds_open_chat || fail "no Builds tab"
shot compact_builds
click_named saved_builds_open_chat
wait_for 10 eval '! has_named saved_builds_open_chat' || fail "Open Chat did not leave the tab"

# 3. A build answer in the workspace: Save build, find it in Builds, rename it, share it.
# A toast may still lie over the header's buttons for a moment: the click is tried again.
for _ in 1 2 3 4 5 6; do
  click_at '.controls.expanded_button'
  wait_for 1 probe_is .workspace.visible true && break
done
probe_is .workspace.visible true || fail "Expanded did not open the workspace"
sleep 0.5
ask "best loadout for my warrior"
click_named save_build_btn "Save build"
wait_for 10 eval 'xdotool search --onlyvisible --name "^Save build$"' || fail "no naming prompt"
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 8 "Warrior kit"
xdotool key Return
wait_for 10 eval 'jq -e ".[0].title == \"Warrior kit\"" "$data/saved_builds.json"' ||
  fail "saved builds: $(cat "$data/saved_builds.json" 2>/dev/null)"
click_at '.workspace.controls.expanded_nav_builds'
wait_for 10 has_named saved_build_title "Warrior kit" || fail "the build is not in Builds"
shot builds
click_named saved_build_edit
wait_for 10 has_named saved_build_title_entry || fail "no edit page"
click_named saved_build_title_entry
xdotool key ctrl+a
xdotool type --delay 8 "Warrior kit v2"
shot build_edit
scroll_to saved_build_action "Save changes"
click_named saved_build_action "Save changes"
wait_for 10 eval 'jq -e ".[0].title == \"Warrior kit v2\"" "$data/saved_builds.json"' ||
  fail "the new title was not stored: $(jq -c '.[0].title' "$data/saved_builds.json")"
wait_for 10 has_named saved_build_action "Share to Squad" || fail "no view page after saving"
shot build_detail
echo "ok: the build was saved, found in Builds and renamed"
scroll_to saved_build_action "Share to Squad"
click_named saved_build_action "Share to Squad"
wait_for 15 has_named share_build_button "Share" || fail "no squad to share into"
shot share
click_named share_build_button "Share"
wait_for 15 has_named share_build_message "Build shared!" || fail "the share did not finish"
note=$(last_request /squad/notes)
[ "$(jq -r '.attachment.kind + ":" + .attachment.title + ":" + .text' <<<"$note")" = \
  "build:Warrior kit v2:Shared build: Warrior kit v2" ] || fail "note sent: $note"
echo "ok: the build was shared into the squad ($(jq -c '.attachment.game_name' <<<"$note"))"

# 4. Thumbs down with an explanation.
wait_for 10 eval '! has_named share_build_message' || fail "the share dialog stayed open"
click_at '.workspace.controls.expanded_nav_ask'
click_named feedback_down_btn
wait_for 10 has_named feedback_text || fail "no feedback dialog"
sleep 0.3
xdotool type --delay 8 "The gear list missed the boots"
shot feedback
click_named feedback_send
wait_for 20 eval 'last_request /ai/feedback | jq -e ".rating == \"down\""' || fail "no feedback sent"
body=$(last_request /ai/feedback)
[ "$(jq -r '.description' <<<"$body")" = "The gear list missed the boots" ] || fail "feedback: $body"
wait_for 10 has_named feedback_status_label "Thanks for the feedback!" || fail "no thanks"
shot feedback_sent
echo "ok: the thumbs-down went with its explanation"

# 5. The workspace's History view: reopening from it lands in the workspace's chat.
click_at '.workspace.controls.expanded_secondary_0'
wait_for 10 eval '[ -n "$(texts_of history_card_title)" ]' || fail "no History view in the workspace"
shot workspace_history
click_named history_open
wait_for 10 eval '! has_named history_card_title' || fail "the History view stayed open"
wait_for 10 probe_is '.surface' expanded || fail "surface: $(probe .surface)"
wait_for 10 eval 'probe .status | grep -q " in this conversation$"' || fail "status: $(probe .status)"
echo "ok: the workspace's History view reopened a conversation ($(probe .status))"
echo "PASS library end to end"
