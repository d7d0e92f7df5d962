#!/usr/bin/env bash
# Start-up time (process start to main loop running, without the sign-in and the splash; budget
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
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'

# Start-up as the player sees it: from the moment the program is started (the time taken just
# before the launch) to the moment its "main loop running" line shows in its output (line-buffered;
# a watcher takes the time as the line arrives), less the sign-in and the splash, which main()
# measures itself and reports in the same line.
times=()
premain=()
for run in 1 2 3 4 5; do
  log="$work/start$run.log"
  : >"$log"
  started=$EPOCHREALTIME
  CORVALE_EXIT_WHEN_READY=1 "$corvale" >"$log" 2>&1 &
  pid=$!
  (
    tail --pid="$pid" -s 0.01 -n +1 -F "$log" 2>/dev/null | while IFS= read -r l; do
      case $l in
        "[BENCH] main loop running after"*) echo "$EPOCHREALTIME" >"$work/seen$run"; break ;;
      esac
    done
  ) &
  watcher=$!
  e2e_sign_in "$log"
  wait "$pid" || true
  wait "$watcher" || true
  line=$(grep '^\[BENCH\] main loop running after' "$log")
  total=$(echo "$line" | sed 's/.*after \([0-9.]*\) ms,.*/\1/')
  without=$(echo "$line" | sed 's/.*, \([0-9.]*\) ms without.*/\1/')
  seen=$(cat "$work/seen$run")
  read -r from_exec before_main < <(awk -v s="$started" -v e="$seen" -v t="$total" -v w="$without" \
    'BEGIN { f = (e - s) * 1000 - (t - w); printf "%.1f %.1f\n", f, f - w }')
  times+=("$from_exec")
  premain+=("$before_main")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
median_premain=$(printf '%s\n' "${premain[@]}" | sort -n | sed -n 3p)
echo "process start -> main loop running (without sign-in and splash): median ${median} ms of 5 runs (budget 150 ms); of it outside main()'s own clock: median ${median_premain} ms"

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
