#!/usr/bin/env bash
# Runs a command with a private PulseAudio user daemon: a null sink "mic" whose monitor is the
# default source (the virtual microphone, fed with paplay) and a null sink "speaker" as the
# default output. PortAudio reaches it through ALSA's pulse plugin (~/.asoundrc).
set -euo pipefail
for tool in pulseaudio pactl pacat paplay parec flite sox; do
  command -v "$tool" >/dev/null || { echo "run_with_pulse: $tool missing (scripts/setup)"; exit 1; }
done

base=$(mktemp -d /tmp/corvale-pulse.XXXXXX)
mkdir -p "$base/home" "$base/run"
export HOME="$base/home" XDG_RUNTIME_DIR="$base/run"
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
cat >"$base/pa.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=mic rate=16000 channels=1
load-module module-null-sink sink_name=speaker rate=22050 channels=1
set-default-source mic.monitor
set-default-sink speaker
PA

pulseaudio -n -F "$base/pa.pa" --exit-idle-time=-1 --daemonize=no \
  --log-target=file:"$base/pulse.log" &
pulse_pid=$!
silence_pid=""
cleanup() {
  [ -n "$silence_pid" ] && kill "$silence_pid" 2>/dev/null || true
  kill "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

deadline=$((SECONDS + 20))
until pactl info >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || { echo "run_with_pulse: daemon did not start"; cat "$base/pulse.log"; exit 1; }
  kill -0 "$pulse_pid" 2>/dev/null || { echo "run_with_pulse: daemon exited"; cat "$base/pulse.log"; exit 1; }
  sleep 0.1
done

# A silent stream keeps the microphone sink running, and one throw-away recording wakes the
# monitor; without both the first second of played audio is lost.
pacat --playback --device=mic --raw --format=s16le --rate=16000 --channels=1 </dev/zero &
silence_pid=$!
timeout 1 parec --device=mic.monitor --raw >/dev/null 2>&1 || true

# Vosk's first-use download must not reach out from a test: it fails at once and
# PocketSphinx listens, unless a model is already in the private cache.
export CORVALE_VOSK_MODEL_LIST=http://127.0.0.1:9/model-list.json
export CORVALE_TEST_PULSE=1
"$@"
