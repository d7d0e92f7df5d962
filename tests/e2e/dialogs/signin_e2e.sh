#!/usr/bin/env bash
# The sign-in dialog on a private desktop with a compositor, driven with the real keyboard: a
# refused sign-in whose message wraps over three lines shows all three lines on screen; then the
# right password signs in.
#   signin_e2e.sh CORVALE DEVSERVER PANEL_E2E_TOOL
set -euo pipefail
corvale=$1
devserver=$2
tool=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
e2e_begin signin
fail() {
  echo "FAIL: $*" >&2
  echo "--- corvale output:" >&2; cat "$work/corvale.log" >&2 || true
  "$tool" shot "$artefacts/signin_failure.ppm" 2>/dev/null || true
  exit 1
}
ERROR_COLOUR=F87171
DETAIL="This account is locked after too many attempts. Reset your password from the website, or wait fifteen minutes and try again."

e2e_start_desktop --compositor
e2e_start_devserver "$devserver" --test-control
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
control POST /__test__/script "$(jq -cn --arg d "$DETAIL" \
  '{method: "POST", path: "/auth/login", status: 401, body: {detail: $d}}')" >/dev/null

"$corvale" >"$work/corvale.log" 2>&1 &
e2e_pids+=($!)
# The e-mail field has the keyboard from the start: typed without a click.
dialog=$(e2e_type_sign_in "demo@corvale.local" "wrong-password") || fail "no sign-in dialog"

eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The message's text lines: bands of rows holding the error colour (a gap of up to three rows is
# inside a line, between the parts of its letters), one "top height" line each.
error_lines() {
  local shot=$1 y top=-1 last=-10 count
  for ((y = Y; y < Y + HEIGHT; y++)); do
    count=$("$tool" near "$shot" "$X" "$y" "$WIDTH" 1 "$ERROR_COLOUR" 40)
    [ "$count" -gt 0 ] || continue
    if [ $((y - last)) -gt 4 ]; then
      [ "$top" -ge 0 ] && echo "$top $((last + 1 - top))"
      top=$y
    fi
    last=$y
  done
  [ "$top" -ge 0 ] && echo "$top $((last + 1 - top))"
}
shown() {
  "$tool" shot "$work/error.ppm" &&
    [ "$("$tool" near "$work/error.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$ERROR_COLOUR" 40)" -gt 50 ]
}
wait_for 20 shown || fail "no error message on screen"
sleep 0.5
"$tool" shot "$work/error.ppm"
cp "$work/error.ppm" "$artefacts/signin_long_error.ppm"
error_lines "$work/error.ppm" >"$work/lines"
echo "error lines (top height): $(tr '\n' ';' <"$work/lines")"
[ "$(wc -l <"$work/lines")" = 3 ] || fail "the three-line message shows $(wc -l <"$work/lines") lines"
# Each line has letters reaching above and below the others, so a whole line is as tall as the
# tallest; a line cut by a box too short for the message is shorter.
awk '{ h[NR] = $2; if ($2 > m) m = $2 } END { for (i in h) if (h[i] < m - 2) exit 1 }' "$work/lines" ||
  fail "a line of the message is cut"
echo "ok: the refused sign-in's message shows all three lines whole"

# The right password: the same fields, corrected with the keyboard.
xdotool key ctrl+a
xdotool type --delay 5 "corvale-demo"
xdotool key Return
wait_for 40 grep -q "over your game to open it" "$work/corvale.log" || fail "no sign-in after the correction"
echo "ok: the corrected password signs in"
echo PASS
