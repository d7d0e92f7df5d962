#!/usr/bin/env bash
# Speed as the player feels it, measured from outside the process on a private desktop with a
# compositor: hotkey -> panel pixels (cold and warm, 20 shows) beside a bare Qt window measured the
# same way; CPU per 1,000 pieces of a 10,000-piece answer streamed at ~500 pieces/s (from
# /proc/PID/stat); the longest main-loop stall during the stream and at its completion (the
# program's heartbeat seam).
# Each show is also split at the expose: the wait for the X server, window manager and compositor
# before the window can paint, which the bare window pays alike. With --no-compositor only the
# shows are measured, on a desktop without one.
#   player_speed.sh CORVALE DEVSERVER SHOW_PROBE BARE_WINDOW [--no-compositor]
set -euo pipefail
corvale=$1
devserver=$2
probe_bin=$3
bare=$4
compositor=--compositor
[ "${5:-}" = --no-compositor ] && compositor=
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench-speed.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop ${compositor:+"$compositor"}
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
# No UI probe: it would dump the whole answer ten times a second and be measured with it. The
# answer is seen finished when the history file holds its last words.
export CORVALE_HEARTBEAT_FILE="$work/heartbeat"
export CORVALE_BENCH_PANEL=1
finished() { grep -q 'word9998 end of paragraph' "$APPDATA/Corvale/history.json" 2>/dev/null; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log"
# The bare window runs beside it on Ctrl+Alt+B, and the two are measured in alternating rounds of
# five shows, so a change in the machine's load falls on both alike.
"$bare" b >"$work/bare.log" 2>&1 &
bare_pid=$!
e2e_pids+=($bare_pid)
wait_for 10 grep -q '^bare ready' "$work/bare.log"
sleep 1
: >"$work/corvale-shows"
: >"$work/bare-shows"
for round in 1 2 3 4; do
  "$probe_bin" 5 escape g >>"$work/corvale-shows" || { echo "the panel did not show/hide on the hotkey"; cat "$work/corvale-shows"; exit 1; }
  "$probe_bin" 5 toggle b >>"$work/bare-shows" || { echo "the bare window did not show/hide"; exit 1; }
done
kill "$bare_pid" 2>/dev/null || true
# "cold warm": the first show after start, the median of the other 19.
show_figures() { echo "$(sed -n '1s/^show //p' "$1") $(sed -n '2,$s/^show //p' "$1" | median)"; }
read -r c_cold c_warm < <(show_figures "$work/corvale-shows")
read -r b_cold b_warm < <(show_figures "$work/bare-shows")
inside=$(sed -n 's/^\[BENCH\] panel painted after \([0-9.]*\) ms.*/\1/p' "$work/corvale.log" | sed 1d | median)
bare_inside=$(sed -n 's/^\[BENCH\] bare painted after \([0-9.]*\) ms.*/\1/p' "$work/bare.log" | sed 1d | median)
inside_exposed=$(sed -n 's/^\[BENCH\] panel painted after .*exposed after \([0-9.]*\) ms.*/\1/p' "$work/corvale.log" | sed 1d | median)
bare_exposed=$(sed -n 's/^\[BENCH\] bare painted after .*exposed after \([0-9.]*\) ms.*/\1/p' "$work/bare.log" | sed 1d | median)
show_lines() {
  echo "hotkey -> panel pixels, cold: Corvale ${c_cold} ms, bare Qt window ${b_cold} ms"
  awk -v c="$c_warm" -v b="$b_warm" 'BEGIN { printf "hotkey -> panel pixels, warm (median of 19, alternating rounds): Corvale %.2f ms, bare Qt window %.2f ms, ratio %.2f (budget 1.10)\n", c, b, c / b }'
  echo "internal show -> painted, warm (median): Corvale ${inside:-none reported} ms (budget 7 ms), bare Qt window ${bare_inside:-none reported} ms"
  echo "  of which waiting for the window system (show -> expose): Corvale ${inside_exposed:-?} ms, bare Qt window ${bare_exposed:-?} ms"
}
if [ -z "$compositor" ]; then
  echo "(desktop without a compositor)"
  show_lines
  exit 0
fi

# --- Streaming: 10,000 pieces, a new paragraph every 200 --------------------------------------
pieces=$(jq -cn '[range(0; 10000) | if . % 200 == 199 then "end of paragraph.\n\n" else "word\(.) " end]')
control POST /__test__/script \
  "{\"method\":\"POST\",\"path\":\"/ai/ask/stream\",\"pieces\":$pieces,\"piece_delay_ms\":2}" >/dev/null
xdotool key ctrl+alt+g
wait_for 10 e2e_visible_corvale
sleep 0.5
xdotool type --delay 5 "How long is this?"
: >"$work/cpu"
xdotool key Return
wait_for 10 sh -c "curl -s '$COMPANION_API_URL/__test__/requests?path=/ai/ask/stream' | jq -e '.requests | length > 0'"
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
  echo "$EPOCHREALTIME $(awk '{print $14 + $15}' "/proc/$pid/stat")" >>"$work/cpu"
  finished && break
  sleep 0.1
done
sleep 2
echo "$EPOCHREALTIME $(awk '{print $14 + $15}' "/proc/$pid/stat")" >>"$work/cpu"
ticks=$(getconf CLK_TCK)
# The stream runs from the first sample to the one that saw it finished; it is cut into ten equal
# spans, one per 1,000 pieces.
stream=$(awk -v t="$ticks" '
  { ts[NR] = $1; c[NR] = $2 } END {
    n = NR - 1; span = (ts[n] - ts[1]) / 10; line = ""; first = 0; last = 0
    for (k = 0; k < 10; k++) {
      a = ts[1] + k * span; b = a + span; ia = 1; ib = 1
      for (i = 1; i <= n; i++) { if (ts[i] <= a) ia = i; if (ts[i] <= b) ib = i }
      pct = (ts[ib] > ts[ia]) ? (c[ib] - c[ia]) / t / (ts[ib] - ts[ia]) * 100 : 0
      line = line sprintf(" %.1f", pct); if (k == 0) first = pct; if (k == 9) last = pct
    }
    total = (c[n] - c[1]) / t / (ts[n] - ts[1]) * 100
    printf "%.1f %.1f %.1f %.2f %.3f %.3f|%s\n", total, first, last, 10000 / (ts[n] - ts[1]), ts[1], ts[n], line
  }' "$work/cpu")
read -r total first last rate s_from s_to <<<"${stream%%|*}"
per_thousand=${stream#*|}
stalls() {  # stalls FROM TO (epoch s): the longest heartbeat gap noted between them, in ms
  awk -v a="$1" -v b="$2" '{ t = $1 / 1000; if (t >= a && t <= b && $2 > m) m = $2 } END { printf "%.1f", m + 0 }' "$work/heartbeat" 2>/dev/null || echo 0
}
during=$(stalls "$s_from" "$(awk -v e="$s_to" 'BEGIN { print e - 0.3 }')")
completion=$(stalls "$(awk -v e="$s_to" 'BEGIN { print e - 0.3 }')" "$(awk -v e="$s_to" 'BEGIN { print e + 1.5 }')")
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

show_lines
echo "streaming 10,000 pieces at ${rate} pieces/s: ${total} % of one core (budget 5 %)"
echo "  % of one core per 1,000 pieces, first to last:${per_thousand} (budget: flat, first ${first} vs last ${last})"
# The heartbeat notes only gaps over 8 ms.
shown_stall() { awk -v v="$1" 'BEGIN { if (v + 0 > 0) printf "%.1f ms", v; else printf "none over 8 ms" }'; }
echo "longest main-loop stall: during the stream $(shown_stall "$during"), at completion $(shown_stall "$completion") (budget 16 ms)"
