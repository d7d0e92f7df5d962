#!/usr/bin/env bash
# Idle CPU of the running program with the compact panel open over a game, over IDLE_SECONDS
# (default 60): once with the screenshot preview unused (screen toggle off) and once with the
# three features of the screenshot preview, the own-use readout and the fullscreen hint all in
# use (toggle on with its thumbnail shown, "Always preview" on, the hint already shown for the
# game, the stats readout on, which reads the program's own use at each refresh). Budget: no
# CPU added, within 0.05 % of one core of the first run. The readout itself runs in both.
#   preview_idle.sh CORVALE DEVSERVER PANEL_E2E_TOOL [IDLE_SECONDS]
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
idle_seconds=${4:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench-preview.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
e2e_start_desktop
e2e_start_devserver "$devserver" --test-control
game="Idle Quest"
game_dir="$work/library/steamapps/common/$game"
mkdir -p "$game_dir"
cp "$tool" "$game_dir/idlequest"
"$game_dir/idlequest" game 224466 "$game" 0 0 1920 1080 >"$work/game.log" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^game 0x' "$work/game.log"
game_win=$(($(sed -n 's/^game //p' "$work/game.log")))

ticks=$(getconf CLK_TCK)
# run NAME PROFILE_JSON: CPU of one run in % of one core.
run() {
  rm -rf "$work/appdata"
  e2e_fresh_data_folder '{"has_seen_welcome": true, "system_overlay_enabled": true}'
  echo "{\"$game\": $2}" >"$APPDATA/Corvale/game_profiles.json"
  export CORVALE_UI_PROBE_FILE="$work/probe-$1.json"
  control DELETE /__test__/requests >/dev/null
  "$corvale" >"$work/$1.log" 2>&1 &
  # Ended below; if the script is stopped first, it goes with its private display.
  local pid=$!
  e2e_sign_in "$work/$1.log" >&2
  xdotool windowactivate --sync "$game_win" >/dev/null 2>&1 || true
  # The game noticed (its artwork asked for), then the panel over it.
  wait_for 20 sh -c "curl -s '$COMPANION_API_URL/__test__/requests?path=/game-art/thumbnail' |
    jq -e '.requests | length > 0'"
  xdotool key ctrl+alt+g
  wait_for 10 sh -c "jq -e '.visible == true' '$CORVALE_UI_PROBE_FILE'"
  unset CORVALE_UI_PROBE_FILE
  sleep 2
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$idle_seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  # This function runs in a command substitution, so the program is this subshell's child,
  # still running: it is ended by its own number.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle_seconds" \
    'BEGIN { printf "%.3f", (a - b) / t / s * 100 }'
}
unused=$(run unused '{"default_include_screen": false}')
used=$(run used '{"default_include_screen": true, "always_preview_screenshots": true, "exclusive_fullscreen_hint_shown": true}')
awk -v u="$unused" -v w="$used" -v s="$idle_seconds" 'BEGIN {
  d = w - u
  printf "[BENCH] idle CPU over %d s, panel open: unused %.3f %%, preview + own use + hint in use %.3f %% of one core; added %+.3f %%  budget 0 (+-0.05) %%  %s\n",
    s, u, w, d, (d <= 0.05 ? "OK" : "OVER BUDGET")
}'
