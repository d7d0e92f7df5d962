#!/usr/bin/env bash
# The responsiveness watchdog in the real program: its main loop is blocked by the test hook for
# 10 s, then 4 s, then 10 s again. The freeze diagnostic log gets exactly two stall entries, each
# with the stacks of several threads; the 4 s block adds none.
#   watchdog_e2e.sh CORVALE DEVSERVER
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-watchdog.XXXXXX)
# shellcheck source=lib.sh
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- freeze log:" >&2; cat "$log" >&2 2>/dev/null || true
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  exit 1
}

e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
log="$APPDATA/Corvale/freeze_diagnostic.log"
export CORVALE_TEST_FREEZE_MAIN_LOOP=10,4,10

"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log" || fail "sign-in"
frees() { grep -c '^\[TEST\] main loop free again$' "$work/corvale.log"; }
entries() { grep -c '^=== MAIN THREAD FROZEN at .* - application unresponsive for [0-9.]*s ===$' "$log" 2>/dev/null || true; }

# The first block: one entry (the checks of the other seconds add nothing).
wait_for 40 sh -c "[ \"\$(grep -c '^\[TEST\] main loop free again$' '$work/corvale.log')\" -ge 1 ]" ||
  fail "the first block did not end"
[ "$(entries)" = 1 ] || fail "the 10 s block gave $(entries) entries, not 1"
# More than one thread's stack follows the entry line, each with frames.
threads=$(awk '/^Thread [0-9]+ \(.*\):$/ { t = 1; next } t && /^  / { n++; t = 0 } END { print n + 0 }' "$log")
[ "$threads" -gt 1 ] || fail "the entry has the stacks of $threads threads"
echo "ok: a 10 s block gave one entry with the stacks of $threads threads"

# The 4 s block, then the second 10 s block.
wait_for 40 sh -c "[ \"\$(grep -c '^\[TEST\] main loop free again$' '$work/corvale.log')\" -ge 2 ]" ||
  fail "the second block did not end"
[ "$(entries)" = 1 ] || fail "the 4 s block added an entry"
echo "ok: a 4 s block gave none"
wait_for 40 sh -c "[ \"\$(grep -c '^\[TEST\] main loop free again$' '$work/corvale.log')\" -ge 3 ]" ||
  fail "the third block did not end"
[ "$(entries)" = 2 ] || fail "the second 10 s block gave $(($(entries) - 1)) entries, not 1"
echo "ok: a second block later gave a second entry"

kill -TERM "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 0 ] || fail "SIGTERM ended the program with $code"
