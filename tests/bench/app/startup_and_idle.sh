#!/usr/bin/env bash
# Start-up time (start of main to main loop running, no sign-in, no splash; budget 150 ms) and
# idle CPU of a running corvale with its listener and timers over 60 s (budget 0.1 % of a core).
# Needs a DISPLAY.   startup_and_idle.sh CORVALE_BINARY [IDLE_SECONDS]
set -euo pipefail
corvale=$1
idle_seconds=${2:-60}
work=$(mktemp -d /tmp/corvale-bench.XXXXXX)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/runtime" COMPANION_API_URL=http://127.0.0.1:9
mkdir -p "$APPDATA/Corvale" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo '{"has_seen_welcome": true}' >"$APPDATA/Corvale/companion_settings.json"

times=()
for _ in 1 2 3 4 5 6 7; do
  line=$(CORVALE_EXIT_WHEN_READY=1 "$corvale" | grep '^\[BENCH\] main loop running after')
  times+=("$(echo "$line" | awk '{print $(NF-1)}')")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 4p)
echo "start of main -> main loop running: median ${median} ms of 7 runs (budget 150 ms)"

"$corvale" >"$work/out.log" 2>&1 &
pid=$!
sleep 2
ticks=$(getconf CLK_TCK)
read_cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(read_cpu)
sleep "$idle_seconds"
after=$(read_cpu)
awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle_seconds" \
  'BEGIN { printf "idle CPU over %d s: %.3f %% of one core (budget 0.1 %%)\n", s, (a-b)/t/s*100 }'
