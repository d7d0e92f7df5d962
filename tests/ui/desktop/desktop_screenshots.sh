#!/usr/bin/env bash
# Screenshots of the sign-in dialog and the splash on a private X desktop with a compositor,
# with pixel checks: outside the rounded card the backdrop shows through, inside is the panel
# colour. Usage: desktop_screenshots.sh DEMO_BINARY ARTEFACT_DIR
set -euo pipefail

demo="$1"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"
W=1280 H=800
BACKDROP="#FF00FF"
PANEL="#0C0F16"

display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$display" -screen 0 "${W}x${H}x24" -noreset >"$out/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
picom --backend xrender >"$out/picom.log" 2>&1 &
pids+=($!)
sleep 1

pixel() {  # file x y -> #RRGGBB
  convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | sed 's/^/#/'
}

failures=0
check() {  # name file x y expected
  local got
  got=$(pixel "$2" "$3" "$4")
  if [ "${got^^}" = "${5^^}" ]; then
    echo "ok   $1: ($3,$4) = $got"
  else
    echo "FAIL $1: ($3,$4) = $got, expected $5"
    failures=$((failures + 1))
  fi
}

shoot() {  # mode width height
  local mode="$1" w="$2" h="$3" png="$out/$1.png"
  "$demo" "$mode" >"$out/$mode.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  # Wait for the window to be mapped, then for the compositor to settle.
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^Corvale$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1.5
  import -window root "$png"
  local x=$(((W - w) / 2)) y=$(((H - h) / 2))
  check "$mode corner outside card" "$png" $((x + 1)) $((y + 1)) "$BACKDROP"
  check "$mode bottom corner outside card" "$png" $((x + w - 2)) $((y + h - 2)) "$BACKDROP"
  check "$mode inside card" "$png" $((x + w / 2)) $((y + h - 14)) "$PANEL"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

shoot login 440 460
shoot splash 500 340

echo "screenshots in $out"
if [ "$failures" -eq 0 ]; then
  echo "2 passed, 0 failed"
else
  echo "0 passed, 2 failed"
  exit 1
fi
