#!/usr/bin/env bash
# Start-up time (start of main to main loop running, without the sign-in and the splash; budget
# 150 ms) and idle CPU of a running corvale with its listener and timers over 60 s (budget 0.1 %
# of a core). Starts its own private desktop and development backend and signs in through the
# dialog each time.
#   startup_and_idle.sh CORVALE_BINARY DEVSERVER_BINARY [IDLE_SECONDS]
set -euo pipefail
corvale=$1
devserver=$2
idle_seconds=${3:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true}'

times=()
for run in 1 2 3 4 5; do
  CORVALE_EXIT_WHEN_READY=1 "$corvale" >"$work/start$run.log" 2>&1 &
  pid=$!
  e2e_sign_in "$work/start$run.log"
  wait "$pid" || true
  line=$(grep '^\[BENCH\] main loop running after' "$work/start$run.log")
  times+=("$(echo "$line" | sed 's/.*, \([0-9.]*\) ms without.*/\1/')")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "start of main -> main loop running (without sign-in and splash): median ${median} ms of 5 runs (budget 150 ms)"

"$corvale" >"$work/idle.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/idle.log"
sleep 2
ticks=$(getconf CLK_TCK)
read_cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(read_cpu)
sleep "$idle_seconds"
after=$(read_cpu)
awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle_seconds" \
  'BEGIN { printf "idle CPU over %d s: %.3f %% of one core (budget 0.1 %%)\n", s, (a-b)/t/s*100 }'
