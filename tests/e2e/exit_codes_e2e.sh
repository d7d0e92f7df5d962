#!/usr/bin/env bash
# End to end: the exit code of the real program. 0 after a quit, a duplicate launch or a closed
# sign-in dialog; 1 after an error that escapes the start-up, with its report on standard error
# (or in companion.log, followed by where it was written, when there is no console).
#   exit_codes_e2e.sh CORVALE_BINARY DEVSERVER_BINARY
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-exit.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$APPDATA/Corvale/companion.log"; do
    [ -f "$f" ] && { echo "--- $f:" >&2; cat "$f" >&2; }
  done
  exit 1
}

# expect_exit WANTED PID: waits for a background copy and checks its code.
expect_exit() {
  local code=0
  wait "$2" || code=$?
  [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}

e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'

# 1. A launch while the first waits in its sign-in dialog is a duplicate: 0.
"$corvale" >"$work/first.log" 2>&1 &
first=$!
e2e_pids+=($first)
wait_for 30 e2e_visible_corvale || fail "no sign-in dialog"
code=0
"$corvale" >"$work/duplicate.log" 2>&1 || code=$?
[ "$code" = 0 ] || fail "duplicate launch exited with $code"
grep -qx "Corvale is already running; exiting this duplicate launch." "$work/duplicate.log" ||
  fail "no duplicate line"
kill -0 "$first" || fail "the first copy ended with the duplicate"
echo "ok: duplicate launch exited 0"

# 2. Closing the sign-in dialog ends the program: 0, before any of the controller starts.
dialog=$(e2e_visible_corvale | head -n 1)
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key alt+F4
expect_exit 0 "$first"
grep -qx "Login canceled - exiting." "$work/first.log" || fail "no cancel line"
! grep -q "over your game to open it" "$work/first.log" || fail "the controller started"
echo "ok: closed sign-in exited 0"

# 3. A quit once the main loop runs: 0.
CORVALE_EXIT_WHEN_READY=1 "$corvale" >"$work/quit.log" 2>&1 &
quit=$!
e2e_pids+=($quit)
e2e_sign_in "$work/quit.log" || fail "sign-in failed"
expect_exit 0 "$quit"
grep -q '^\[BENCH\] main loop running after' "$work/quit.log" || fail "the loop never ran"
echo "ok: quit exited 0"

# 4. An error that escapes the start-up: 1, reported on standard error.
code=0
CORVALE_FAIL_AT_START=1 "$corvale" >"$work/error.out.log" 2>"$work/error.err.log" || code=$?
[ "$code" = 1 ] || fail "unhandled error exited with $code"
grep -q '^Unhandled error: .*start-up failure requested by CORVALE_FAIL_AT_START' \
  "$work/error.err.log" || fail "no error report"
! grep -q 'Full details' "$work/error.err.log" || fail "a log file named with a console"
echo "ok: unhandled error exited 1"

# 5. The same without a console: the report and the log's name land in companion.log.
log="$APPDATA/Corvale/companion.log"
code=0
CORVALE_FAIL_AT_START=1 "$corvale" >&- 2>&- || code=$?
[ "$code" = 1 ] || fail "unhandled error without a console exited with $code"
grep -q '^=== Corvale started .* ===$' "$log" || fail "no banner in the log"
grep -q '^Unhandled error: .*start-up failure requested by CORVALE_FAIL_AT_START' "$log" ||
  fail "no error report in the log"
grep -qxF "(Full details above were written to $log)" "$log" || fail "the log does not name itself"
echo "ok: unhandled error without a console exited 1 and was logged"
