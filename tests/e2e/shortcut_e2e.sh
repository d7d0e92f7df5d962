#!/usr/bin/env bash
# The desktop shortcut across starts of an installed copy (`cmake --install` into a scratch
# prefix): the user's own desktop folder (user-dirs.dirs) missing gives the warnings and leaves
# `has_created_shortcut_corvale` unset; the next start, with the folder there, removes the earlier
# product's launcher, writes Corvale.desktop for the installed program and sets the flag; the start
# after that leaves the desktop alone. The build tree's program makes nothing.
#   shortcut_e2e.sh CORVALE DEVSERVER CMAKE BUILD_DIR
set -euo pipefail
corvale=$1
devserver=$2
cmake=$3
build=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-shortcut.XXXXXX)
# shellcheck source=lib.sh
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- settings:" >&2; cat "$APPDATA/Corvale/companion_settings.json" >&2 2>/dev/null || true
  echo "--- desktop:" >&2; ls -la "$desktop" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  exit 1
}
flag() { jq -r '.has_created_shortcut_corvale // "unset"' "$APPDATA/Corvale/companion_settings.json"; }
said() { grep -qxF "$1" "$work/corvale.log"; }
# Any line of the shortcut step.
tried() { grep -Eq 'shortcut created at|skipping shortcut|old shortcut|desktop shortcut:|real Desktop path' "$work/corvale.log"; }

# One start: signed in, past the start-up steps (the shortcut comes before the first-run panel's
# timer), then ended by SIGTERM with exit code 0.
start_and_stop() {
  "$1" >"$work/corvale.log" 2>&1 &
  local pid=$!
  e2e_pids+=($pid)
  e2e_sign_in "$work/corvale.log" || fail "sign-in ($2)"
  # The shortcut step runs in the same turn of the main loop as the line the sign-in waits for;
  # the probe file is written once that turn is over.
  wait_for 20 test -s "$work/probe.json" || fail "the program did not get past start-up ($2)"
  kill -TERM "$pid"
  set +e
  wait "$pid"
  local code=$?
  set -e
  [ "$code" = 0 ] || fail "SIGTERM ended the program with $code ($2)"
  rm -f "$work/probe.json"
}

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
installed="$work/prefix/bin/corvale"
[ -f "$work/prefix/bin/corvale-installed" ] || fail "the install left no installed-build marker"

e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
export CORVALE_UI_PROBE_FILE="$work/probe.json"
export HOME="$work/home"
unset XDG_CONFIG_HOME
desktop="$HOME/Schreibtisch"
mkdir -p "$HOME/.config"
echo 'XDG_DESKTOP_DIR="$HOME/Schreibtisch"' >"$HOME/.config/user-dirs.dirs"

# 1. The desktop folder does not exist: warnings, nothing written, the flag stays unset.
start_and_stop "$installed" "no desktop folder"
said "[WARNING] Desktop path does not exist, skipping shortcut: $HOME/Desktop" ||
  fail "no warning about the missing desktop folder"
[ "$(flag)" = unset ] || fail "the flag is $(flag) after a failed attempt"
[ ! -e "$desktop" ] && [ ! -e "$HOME/Desktop" ] || fail "a desktop folder was made"
echo "ok: a missing desktop folder is a warning and leaves the flag unset"

# 2. The next start, with the folder there and the earlier product's launcher in it.
mkdir -p "$desktop"
echo x >"$desktop/Questmate.desktop"
start_and_stop "$installed" "desktop folder there"
said "Removed old shortcut: $desktop/Questmate.desktop" || fail "the old launcher was not removed"
said "Desktop shortcut created at: $desktop/Corvale.desktop" || fail "no line about the launcher"
[ ! -e "$desktop/Questmate.desktop" ] || fail "Questmate.desktop is still there"
grep -qxF "Exec=\"$installed\"" "$desktop/Corvale.desktop" || fail "the launcher does not start $installed"
grep -qxF "Path=$work/prefix/bin" "$desktop/Corvale.desktop" || fail "the launcher's working folder"
[ "$(flag)" = true ] || fail "the flag is $(flag) after the launcher was made"
echo "ok: the next start made the launcher in the user's own desktop folder and set the flag"

# 3. Once made, never again.
rm "$desktop/Corvale.desktop"
start_and_stop "$installed" "flag set"
[ ! -e "$desktop/Corvale.desktop" ] || fail "the launcher was made again"
tried && fail "a start with the flag set still tried"
echo "ok: with the flag set the desktop is left alone"

# 4. The build tree's program, from a fresh data folder: nothing.
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
start_and_stop "$corvale" "development build"
[ -z "$(ls -A "$desktop")" ] || fail "the development build wrote to the desktop"
tried && fail "the development build tried to make a shortcut"
[ "$(flag)" = unset ] || fail "the development build set the flag"
echo "ok: the development build makes no shortcut and sets no flag"
