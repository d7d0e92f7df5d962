#!/usr/bin/env bash
# The Windows program under Wine measured beside the Linux program, in one run on one private
# desktop (openbox + picom) against one Linux development backend, each measured the same way:
#   - process start to the sign-in window mapped (median of 5 starts, fresh sign-in state);
#   - Ctrl+Alt+G to the panel's pixels on screen, panel already built (median of the shows,
#     read by panel_e2e_tool, which presses the keys and reads the screen from one client),
#     with the program's own show_overlay -> painted figure (its clock) beside it;
#   - the resident memory with the panel built and hidden again;
#   - CPU over IDLE_SECONDS of a fresh run that is signed in and hidden, and its memory.
# Under Wine the low-level keyboard hook sees keys only while a Wine window has the focus, so
# each program gets a "game" window of its own kind: a Wine notepad, or the tool's X window.
#   wine_bench.sh CORVALE_EXE LINUX_CORVALE DEVSERVER PANEL_E2E_TOOL [IDLE_SECONDS] [SHOWS]
set -euo pipefail
exe=$1
linux=$2
devserver=$3
tool=$4
idle_seconds=${5:-60}
shows=${6:-15}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench-wine.XXXXXX)
# shellcheck source=../../e2e/lib.sh
. "$root/tests/e2e/lib.sh"
bench_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  e2e_cleanup
}
trap bench_cleanup EXIT
fail() {
  echo "wine_bench: $*" >&2
  for f in "$work"/*.log; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f"):" >&2
    grep -v '^wine: ' "$f" | tail -n 20 >&2 || true
  done
  exit 1
}
for t in wine wineserver winepath xdotool jq xwininfo; do
  command -v "$t" >/dev/null || fail "$t is missing; run scripts/setup"
done
for f in "$exe" "$linux" "$devserver" "$tool"; do
  [ -x "$f" ] || [ -f "$f" ] || fail "$f is missing: build the win64 and release presets"
done

artefacts=${CORVALE_E2E_ARTEFACTS:-$root/build/e2e-artefacts}
mkdir -p "$artefacts"
e2e_start_desktop --compositor
e2e_start_devserver "$devserver"
# A known colour beneath everything, so a pixel that changes is the program's.
"$tool" backdrop 203040 0 0 1920 1080 >/dev/null &
e2e_pids+=($!)

# The Linux program's data folder, and a Wine prefix of this run alone.
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
wine_env() { env -u APPDATA HOME="$work/home" "$@"; }
mkdir -p "$work/home"
wine_env wineserver -p
wine_env wine cmd /c exit >/dev/null 2>&1 || true
wine_appdata=$(wine_env wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
wine_appdata_unix=$(wine_env winepath -u "$wine_appdata" 2>/dev/null | tr -d '\r')
mkdir -p "$wine_appdata_unix/Corvale"
echo '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}' >"$wine_appdata_unix/Corvale/companion_settings.json"

# Wine starts a program from Linux through start.exe, which is the child of this shell; the
# program itself is another process: the one of this run's prefix whose command line names it.
wine_process() {  # NAME: prints its process id
  local d
  for d in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$d/cmdline" | head -n 1 | grep -qiF "$1" || continue
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "${d#/proc/}"
    return 0
  done
  return 1
}
pid=      # the program's process
launcher= # the child of this shell that started it
launch() {  # launch KIND LOG: starts the program in the background; sets pid and launcher
  if [ "$1" = linux ]; then
    "$linux" >"$2" 2>&1 &
    pid=$!
  else
    wine_env wine "$exe" >"$2" 2>&1 &
    pid=
  fi
  launcher=$!
  e2e_pids+=($launcher)
}
program_pid() {  # sets pid once the Wine program's process exists
  [ -n "$pid" ] || pid=$(wine_process corvale.exe)
}
stop() {
  wait_for 20 program_pid || fail "the program's process was not found"
  kill "$pid" 2>/dev/null || true
  wait_for 20 sh -c "! kill -0 $pid" || fail "the program did not quit"
  wait "$launcher" 2>/dev/null || true
  wait_for 20 sh -c '! xdotool search --onlyvisible --name "^Corvale$"' || true
}
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print "-" }'; }
probe() { jq -r "$1" "$work/probe.json" 2>/dev/null; }
probe_is() { [ "$(probe "$1")" = "$2" ]; }
rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"; }

# Process start -> sign-in window mapped: polled with xdotool, so each figure is late by up to
# one poll (a few ms).
start_to_dialog() {  # KIND; sets r_start
  local run t0 t1 times=()
  for run in 1 2 3 4 5; do
    t0=$EPOCHREALTIME
    launch "$1" "$work/$1-start$run.log"
    until xdotool search --onlyvisible --name '^Corvale$' >/dev/null 2>&1; do
      awk -v s="$t0" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n - s > 60) }' &&
        fail "$1: no sign-in window within 60 s"
    done
    t1=$EPOCHREALTIME
    times+=("$(awk -v s="$t0" -v e="$t1" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
    stop
  done
  r_start=$(printf '%s\n' "${times[@]}" | median)
  echo "$1 start -> sign-in window: ${times[*]} ms" >>"$work/detail"
}

# The game window of each kind, focused by a click as a player's would be.
game=
game_pid=
start_game() {  # KIND
  if [ "$1" = linux ]; then
    "$tool" game 406080 "Bench Game" 100 80 1200 800 >/dev/null &
    game_pid=$!
    e2e_pids+=($!)
    wait_for 30 xdotool search --onlyvisible --name '^Bench Game$' || fail "no Linux game window"
    game=$(xdotool search --onlyvisible --name '^Bench Game$' | head -n 1)
  else
    wine_env wine notepad >/dev/null 2>&1 &
    game_pid=$!
    e2e_pids+=($!)
    wait_for 30 xdotool search --onlyvisible --name 'Notepad' || fail "no Wine game window"
    game=$(xdotool search --onlyvisible --name 'Notepad' | head -n 1)
    xdotool windowmove --sync "$game" 100 80 windowsize --sync "$game" 1200 800 >/dev/null 2>&1 || true
  fi
}
focus_game() {
  xdotool windowactivate --sync "$game" >/dev/null 2>&1 || true
  xdotool mousemove 160 400 click 1
  sleep 0.3
}
click_hide() {
  local hx hy
  read -r hx hy < <(probe '.controls.hide_button | "\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))"')
  xdotool mousemove "$hx" "$hy"
  sleep 0.2
  xdotool click 1
  wait_for 10 probe_is .visible false || fail "× did not hide the panel"
}

# Signed in, the hotkey over the game: the first show, then SHOWS shows of the built panel.
hotkey_run() {  # KIND; sets r_pixels r_painted r_first r_rss
  local kind=$1 log="$work/$1-hotkey.log" i px py ph x y out pixels=()
  rm -f "$work/probe.json"
  if [ "$kind" = linux ]; then
    CORVALE_UI_PROBE_FILE="$work/probe.json" CORVALE_BENCH_PANEL=1 launch "$kind" "$log"
  else
    CORVALE_UI_PROBE_FILE="Z:$work/probe.json" CORVALE_BENCH_PANEL=1 launch "$kind" "$log"
  fi
  e2e_sign_in "$log" >/dev/null || fail "$kind: sign-in"
  start_game "$kind"
  focus_game
  xdotool key ctrl+alt+g
  wait_for 20 probe_is .visible true || fail "$kind: the hotkey did not show the panel"
  wait_for 20 grep -q 'panel painted after .* (first build)' "$log" || fail "$kind: no paint line"
  read -r px py _ ph < <(probe '.geometry | map(tostring) | join(" ")')
  # A point on the shell's own fill, away from text.
  x=$((px + 6)) y=$((py + ph / 2))
  sleep 1
  "$tool" shot "$artefacts/bench_panel_$kind.ppm" || true
  click_hide
  for i in $(seq 1 "$shows"); do
    focus_game
    out=$("$tool" hotkey-pixels "$x" "$y" 5000) || fail "$kind: show $i: no pixel changed at $x,$y"
    pixels+=("${out%% *}")
    wait_for 10 probe_is .visible true || fail "$kind: show $i: the panel is not visible"
    wait_for 10 sh -c "[ \$(grep -c '(shown again)' '$log') -ge $i ]" || fail "$kind: show $i: no paint line"
    sleep 0.3
    click_hide
  done
  sleep 1
  program_pid
  r_rss=$(rss_mb)
  r_painted=$(sed -n 's/.*panel painted after \([0-9.]*\) ms (shown again).*/\1/p' "$log" | tr -d '\r' | median)
  r_first=$(sed -n 's/.*panel painted after \([0-9.]*\) ms (first build).*/\1/p' "$log" | tr -d '\r' | head -n 1)
  echo "$kind hotkey -> pixels: ${pixels[*]} ms" >>"$work/detail"
  r_pixels=$(printf '%s\n' "${pixels[@]}" | median)
  stop
  if [ "$kind" = wine ]; then
    local notepad
    notepad=$(wine_process notepad.exe) && kill "$notepad" 2>/dev/null || true
  fi
  e2e_kill_own "$game_pid"
  wait "$game_pid" 2>/dev/null || true
}

# A fresh run, signed in and hidden (the panel never built): CPU over IDLE_SECONDS and memory.
idle_run() {  # KIND; sets r_cpu r_rss
  local kind=$1 log="$work/$1-idle.log"
  launch "$kind" "$log"
  # Wine keeps the sign-in of the run before; the Linux program (no keyring here) asks again.
  if [ "$kind" = linux ] || ! wait_for 15 grep -q "over your game to open it" "$log"; then
    e2e_sign_in "$log" >/dev/null || fail "$kind: sign-in for the idle run"
  fi
  sleep 2
  wait_for 20 program_pid || fail "$kind: the program's process was not found"
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$idle_seconds"
  t1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  r_cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.3f", (b - a) / hz / s * 100 }')
  r_rss=$(rss_mb)
  stop
}

: >"$work/detail"
for kind in linux wine; do
  echo "measuring the $kind program..." >&2
  start_to_dialog "$kind"
  printf -v "start_$kind" %s "$r_start"
  hotkey_run "$kind"
  printf -v "pixels_$kind" %s "$r_pixels"
  printf -v "painted_$kind" %s "$r_painted"
  printf -v "first_$kind" %s "$r_first"
  printf -v "rss_shown_$kind" %s "$r_rss"
  idle_run "$kind"
  printf -v "cpu_$kind" %s "$r_cpu"
  printf -v "rss_idle_$kind" %s "$r_rss"
done

row() {  # NAME LINUX WINE BUDGET
  printf '%-52s %10s %10s   %s\n' "$1" "$2" "$3" "$4"
}
echo "Corvale under Wine beside Linux (private Xvfb desktop with openbox and picom)"
row "" "Linux" "Wine" "budget (the Linux benchmarks')"
row "process start -> sign-in window mapped, ms" "$start_linux" "$start_wine" \
  "150 ms (start-up to main loop, less sign-in and splash)"
row "Ctrl+Alt+G -> panel pixels on screen, warm, ms" "$pixels_linux" "$pixels_wine" \
  "9 ms (2 key -> on_hotkey + 7 show -> painted)"
row "show_overlay -> painted, warm (own clock), ms" "$painted_linux" "$painted_wine" "7 ms"
row "first show: show_overlay -> painted, ms" "$first_linux" "$first_wine" "150 ms"
row "idle CPU over ${idle_seconds} s, hidden, % of a core" "$cpu_linux" "$cpu_wine" "0.1 %"
row "RSS hidden, panel never built, MB" "$rss_idle_linux" "$rss_idle_wine" \
  "60 MB (with the panel open after two answers)"
row "RSS hidden, panel built and hidden again, MB" "$rss_shown_linux" "$rss_shown_wine" "60 MB"
echo "(medians: 5 starts, $shows shows; Wine's RSS counts Wine's own libraries; every figure:)"
cat "$work/detail"
