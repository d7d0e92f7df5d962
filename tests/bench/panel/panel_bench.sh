#!/usr/bin/env bash
# Measured run of the compact panel on a private desktop with a private development backend:
# show_overlay to the panel painted (first build, and shown again), the program's resident
# memory with the panel open after two answers, and its CPU use while the panel is hidden.
#   panel_bench.sh CORVALE DEVSERVER
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench-panel.XXXXXX)
# shellcheck source=../../e2e/lib.sh
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
probe() { jq -r "$1" "$work/probe.json" 2>/dev/null; }
probe_is() { [ "$(probe "$1")" = "$2" ]; }
report() {  # report NAME VALUE BUDGET UNIT
  local verdict=within
  awk -v v="$2" -v b="$3" 'BEGIN { exit !(v > b) }' && verdict=OVER
  printf '%-44s %10s %s   (budget %s %s)  %s\n' "$1" "$2" "$4" "$3" "$4" "$verdict"
}

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control --piece-delay-ms 5
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json" CORVALE_BENCH_PANEL=1
"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log" >/dev/null

xdotool key ctrl+alt+g
wait_for 20 grep -q 'panel painted after .* (first build)' "$work/corvale.log"
first=$(sed -n 's/.*panel painted after \([0-9.]*\) ms (first build).*/\1/p' "$work/corvale.log")

# Shown again: the median of ten hide/show cycles.
times=()
for i in $(seq 1 10); do
  xdotool key Escape
  wait_for 10 probe_is .visible false
  xdotool key ctrl+alt+g
  wait_for 10 sh -c "[ \$(grep -c '(shown again)' '$work/corvale.log') -ge $i ]"
done
again=$(sed -n 's/.*panel painted after \([0-9.]*\) ms (shown again).*/\1/p' "$work/corvale.log" |
  sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')

# Two answers with the panel open.
for q in "what is the best build here" "tell me the story"; do
  n=$(probe '.bubbles | length')
  xdotool type --delay 5 "$q"
  xdotool key Return
  wait_for 30 sh -c "[ \"\$(jq -r '.bubbles[-1].state' '$work/probe.json')\" = finished ] && [ \$(jq '.bubbles | length' '$work/probe.json') -ge $((n + 2)) ]"
done
sleep 1
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')

# Idle with the panel hidden, in a fresh run without the test read-out (its timer would count).
kill "$pid"
wait "$pid" 2>/dev/null || true
unset CORVALE_UI_PROBE_FILE CORVALE_BENCH_PANEL
"$corvale" >"$work/idle.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/idle.log" >/dev/null
xdotool key ctrl+alt+g
wait_for 10 e2e_visible_corvale
sleep 1
xdotool key Escape
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Corvale$"'
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep 20
t1=$(ticks)
cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "%.3f", (b - a) / hz / 20 * 100 }')

echo "compact panel (measured on a private Xvfb desktop with picom)"
report "show_overlay to painted, panel already built" "$again" 7 ms
report "first build, show_overlay to painted" "$first" 150 ms
report "RSS with the panel open after two answers" "$rss_mb" 60 MB
report "idle CPU with the panel hidden (20 s)" "$cpu" 0.1 "% of a core"
