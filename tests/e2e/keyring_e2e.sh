#!/usr/bin/env bash
# End to end with a keyring: on a private session bus with an unlocked gnome-keyring, the
# sign-in of one launch is found by the next, which opens without the sign-in dialog.
#   keyring_e2e.sh CORVALE_BINARY DEVSERVER_BINARY
set -euo pipefail
corvale=$1
devserver=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-keyring.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out1.log out2.log keyring.log bus.log; do
    echo "--- $f:" >&2; cat "$work/$f" >&2 || true
  done
  exit 1
}

e2e_start_desktop
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'

# A user of our own, so the keyring lives in the scratch folder.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$work/services"
# No service directory but an empty one: nothing on the bus is started behind our back.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --nofork --print-address=1 --config-file="$work/bus.conf" >"$work/bus.address" \
  2>"$work/bus.log" &
e2e_pids+=($!)
wait_for 20 grep -q '^unix:' "$work/bus.address" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
printf 'test-password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$work/keyring.log" 2>&1 &
e2e_pids+=($!)
default_keyring() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default | grep -q 'collection/'
}
wait_for 30 default_keyring || fail "the keyring did not come up"

# 1. The first launch asks for the sign-in and keeps it in the keyring.
"$corvale" >"$work/out1.log" 2>&1 &
e2e_pids+=($!)
first=$!
e2e_sign_in "$work/out1.log" || fail "sign-in failed"
! grep -q 'Protected storage for the sign-in is unavailable' "$work/out1.log" ||
  fail "the keyring was not used"
token_file="$APPDATA/Corvale/auth_token.json"
[ "$(jq -r .format "$token_file")" = secret-service-v1 ] || fail "token file: $(cat "$token_file")"
[ "$(jq -r 'keys | join(",")' "$token_file")" = format,protected_access_token ] ||
  fail "token file keys: $(cat "$token_file")"
kill -TERM "$first"
wait "$first" || fail "first launch did not quit cleanly"
echo "ok: first launch signed in and saved the sign-in in the keyring"

# 2. The second launch finds it: it reaches its start-up line without any dialog being answered.
"$corvale" >"$work/out2.log" 2>&1 &
e2e_pids+=($!)
second=$!
wait_for 40 grep -q "over your game to open it" "$work/out2.log" ||
  fail "the second launch did not start signed in"
! grep -q '\[WARNING\].*sign-in' "$work/out2.log" || fail "warning on the second launch"
kill -TERM "$second"
wait "$second" || fail "second launch did not quit cleanly"
echo "ok: second launch started signed in from the keyring"
