#!/usr/bin/env bash
# The Codex reader end to end on a private X desktop: a stored wiki opened in the reader window
# after signing in, read in the ink skin, switched to paper with the mouse, the sidebar hidden
# with its toggle, the page scrolled down with the keyboard and a coral link clicked, which adds
# a page that the development backend writes; checked on screenshots and the stored wiki.
#   codex_reader_e2e.sh CORVALE_BINARY DEVSERVER_BINARY PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/e2e/lib.sh"
e2e_begin codex
fail() { echo "FAIL: $*" >&2; "$tool" shot "$artefacts/codex_reader_failure.ppm" 2>/dev/null || true
  cat "$work/out.log" >&2 2>/dev/null || true; exit 1; }

e2e_start_desktop --compositor
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
mkdir -p "$APPDATA/Corvale/codex"
cat >"$APPDATA/Corvale/codex/elden-ring.json" <<'JSON'
{"game": "Elden Ring", "categories": [], "pages": [
 {"title": "Margit", "slug": "margit", "kind": "guide", "hatnote": "The gatekeeper.", "written": true,
  "facts": [{"label": "Region", "value": "Limgrave"}],
  "refs": [{"title": "Wiki", "age": "2 days", "url": "https://example.com/margit"}],
  "sections": [
   {"heading": "Overview", "paragraphs": ["He guards [[Stormveil Castle]] for [[Morgott]].[1]"], "grounded": true},
   {"heading": "Tactics", "paragraphs": ["Dodge late.", "Summon help.", "Use the bell."]},
   {"heading": "Drops", "paragraphs": ["A talisman.", "Runes.", "More runes."]}]},
 {"title": "Stormveil Castle", "slug": "stormveil-castle", "kind": "lore", "written": true,
  "sections": [{"heading": "Gate", "paragraphs": ["A long climb."], "grounded": true}]}]}
JSON

CORVALE_TEST_OPEN_CODEX="Elden Ring" "$corvale" >"$work/out.log" 2>&1 &
e2e_pids+=($!)
e2e_sign_in "$work/out.log" || fail "sign-in failed"
reader_window() { xdotool search --onlyvisible --name '^Codex — Elden Ring$'; }
wait_for 30 reader_window || fail "no reader window"
win=$(reader_window | head -n 1)
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$win")"
# The client area's own corner (the window manager's frame is not part of it).
wx=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $4}')
wy=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4}')
[ "$WIDTH" = 900 ] && [ "$HEIGHT" = 640 ] || fail "reader is ${WIDTH}x${HEIGHT}, not 900x640"
at() { "$tool" pixel $((wx + $1)) $((wy + $2)); }
shot() { "$tool" shot "$work/$1.ppm"; convert "$work/$1.ppm" "$artefacts/$1.png" 2>/dev/null || true; }

# Ink: dark page, dark sidebar, a coral missing-page link somewhere on the page.
wait_for 10 test "$(at 880 600)" = 0C0F16 || fail "page background is $(at 880 600)"
[ "$(at 120 400)" = 10131B ] || fail "sidebar background is $(at 120 400)"
shot codex_reader_ink
coral=$("$tool" near "$work/codex_reader_ink.ppm" $((wx + 280)) "$wy" 600 640 E8926B 24)
[ "${coral%% *}" -gt 0 ] || fail "no coral link pixels in the ink page"
echo "ok: the reader opened in the ink skin"

# The paper skin through its sidebar link, clicked with the mouse.
xdotool mousemove --window "$win" 45 42 click 1
wait_for 10 test "$(at 880 600)" = FAF7F0 || fail "paper page background is $(at 880 600)"
[ "$(at 120 400)" = F0EBDD ] || fail "paper sidebar background is $(at 120 400)"
shot codex_reader_paper
coral=$("$tool" near "$work/codex_reader_paper.ppm" $((wx + 280)) "$wy" 600 640 B5501F 24)
[ "${coral%% *}" -gt 0 ] || fail "no coral link pixels in the paper page"
echo "ok: the paper skin shows after a click on its link"

# The navigation toggle hides the sidebar; the page takes its place.
xdotool mousemove --window "$win" 265 320 click 1
wait_for 10 test "$(at 120 400)" = FAF7F0 || fail "sidebar still shows: $(at 120 400)"
shot codex_reader_collapsed
echo "ok: the navigation toggle hides the sidebar"

# The keyboard scrolls the page to its end, where the References are.
xdotool mousemove --window "$win" 500 300 click 1
xdotool key Next Next Next
scrolled() {
  shot codex_reader_end
  "$tool" diff "$work/codex_reader_collapsed.ppm" "$work/codex_reader_end.ppm" \
    $((wx + 60)) "$wy" 800 640 8 | awk '{exit !($1 > 500)}'
}
wait_for 10 scrolled || fail "Page Down did not scroll the page"
echo "ok: the keyboard scrolls the page"

# The growth loop: a click on the coral link adds its page, and the development backend's
# offline engine writes it in the background; the stored wiki holds it written.
xdotool key Home
coral_at() {  # prints the window position of the first coral text in the page
  shot codex_reader_top
  local y x
  for y in $(seq 0 6 600); do
    [ "$("$tool" near "$work/codex_reader_top.ppm" $((wx + 40)) $((wy + y)) 850 6 B5501F 24)" \
      -gt 10 ] || continue
    for x in $(seq 40 6 890); do
      [ "$("$tool" near "$work/codex_reader_top.ppm" $((wx + x)) $((wy + y)) 6 6 B5501F 24)" \
        -gt 2 ] && { echo "$((x + 3)) $((y + 3))"; return 0; }
    done
  done
  return 1
}
wait_for 10 coral_at || fail "no coral link at the top of the page"
read -r cx cy < <(coral_at)
xdotool mousemove --window "$win" "$cx" "$cy" click 1
stored="$APPDATA/Corvale/codex/elden-ring.json"
written() { jq -e '.pages[] | select(.title == "Morgott") | .written == true' "$stored"; }
wait_for 20 written || fail "the clicked page was not written: $(jq -c '.pages[].title' "$stored")"
shot codex_reader_grown
echo "ok: a coral link grows the wiki by a written page"
