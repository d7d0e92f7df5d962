#!/usr/bin/env bash
# End to end on a private X desktop: started without standard output and error, the program's
# whole output reaches companion.log (banner and "Login canceled - exiting." after the sign-in
# dialog is closed); signed in, SIGTERM ends the main loop the normal way with exit code 0.
#   startup_e2e.sh CORVALE_BINARY DEVSERVER_BINARY
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-startup.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/appdata/Corvale/companion.log "$work"/out.log; do
  [ -f "$f" ] && { echo "--- $f:" >&2; cat "$f" >&2; }; done; exit 1; }

e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
log="$APPDATA/Corvale/companion.log"

# 1. No standard output or error, and the sign-in dialog closed by the window manager.
"$corvale" >&- 2>&- &
pid=$!
e2e_pids+=($pid)
wait_for 30 e2e_visible_corvale || fail "no sign-in dialog"
# The window manager's close key on the active dialog, again while the program still runs (the
# first press can come before the dialog has the focus).
close_dialog() {
  local dialog
  dialog=$(e2e_visible_corvale | head -n 1) || return 0
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool key alt+F4 >/dev/null 2>&1 || true
}
# Ended (a zombie until waited for) or gone.
ended() { ! [ -e "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat")" = Z ]; }
for _ in 1 2 3 4 5; do
  close_dialog
  wait_for 5 ended && break
done
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 0 ] || fail "closing the sign-in dialog exited with $code"
grep -Eq '^=== Corvale started [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+ ===$' "$log" ||
  fail "no banner in the log"
[ -z "$(head -n 1 "$log")" ] || fail "the log does not start with an empty line"
grep -qx "Login canceled - exiting." "$log" || fail "no cancel line in the log"
echo "ok: without a console the output went to the log"

# 2. Signed in, a terminal's SIGTERM quits through the main loop.
"$corvale" >"$work/out.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/out.log" || fail "sign-in failed"
kill -TERM "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 0 ] || fail "SIGTERM ended the program with $code"
echo "ok: SIGTERM quit the program normally"
