#!/usr/bin/env bash
# Runs a test program on a private Xvfb of its own (free display number, stopped by PID).
#   run_on_xvfb.sh [--no-shm] [--size WxH] PROGRAM [ARGS...]
# --no-shm starts the server without MIT-SHM, as a remote or locked-down server behaves.
set -euo pipefail
extra=()
size=1280x720
while [ $# -gt 0 ]; do
  case "$1" in
    --no-shm) extra+=(-extension MIT-SHM); shift ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
work=$(mktemp -d /tmp/corvale-xvfb.XXXXXX)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
exec 9>"$work/displayfd"
Xvfb -displayfd 9 -noreset -nolisten tcp -screen 0 "${size}x24" +extension RANDR "${extra[@]}" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 9>&-
deadline=$((SECONDS + 30))
until grep -q '[0-9]' "$work/displayfd" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(tr -dc '0-9' <"$work/displayfd")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$@"
