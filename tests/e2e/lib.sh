# Shared pieces of the end-to-end scripts: a private desktop, a private development backend and
# signing in through the real dialog. Source it after setting `root` (the repository), then call
# e2e_begin, or set `work` (a scratch folder) and the clean-up trap yourself.

e2e_pids=()

# e2e_kill_own PID...: ends the processes of this script that still run. A process that ended
# long ago may have handed its number to another program (numbers come round quickly while
# several tests run), so only a child of this shell is signalled.
e2e_kill_own() {
  local p
  for p in "$@"; do
    if [ "$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')" = "$$" ]; then
      kill "$p" 2>/dev/null || true
    fi
  done
}

e2e_cleanup() {
  e2e_kill_own "${e2e_pids[@]}"
  "$root/scripts/test-desktop" stop "$work/desktop" >/dev/null 2>&1 || true
  rm -rf "$work"
}

# e2e_begin NAME [SUBFOLDER]: the script's scratch folder `work`, removed on exit with everything
# the script started, and its artefacts folder `artefacts` (CORVALE_E2E_ARTEFACTS, else
# build/e2e-artefacts; with SUBFOLDER, that folder inside it, emptied first).
e2e_begin() {
  work=$(mktemp -d "/tmp/corvale-e2e-$1.XXXXXX")
  trap e2e_cleanup EXIT
  artefacts=${CORVALE_E2E_ARTEFACTS:-$root/build/e2e-artefacts}
  if [ -n "${2:-}" ]; then
    artefacts=$artefacts/$2
    rm -rf "$artefacts"
  fi
  mkdir -p "$artefacts"
}

wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}

# e2e_start_desktop [--compositor] [--tray]: exports DISPLAY.
e2e_start_desktop() {
  eval "export $("$root/scripts/test-desktop" start "$work/desktop" "$@" | tail -n 1)"
}

# e2e_start_devserver BINARY [OPTIONS...]: exports COMPANION_API_URL and COMPANION_WEBSITE_URL.
e2e_start_devserver() {
  local binary=$1; shift
  "$binary" --port 0 --data "$work/server" --seed-demo "$@" >"$work/server.log" 2>&1 &
  e2e_pids+=($!)
  wait_for 30 grep -q '^corvale-devserver listening on ' "$work/server.log" || {
    cat "$work/server.log" >&2; return 1; }
  local address
  address=$(sed -n 's/^corvale-devserver listening on //p' "$work/server.log" | head -n 1)
  export COMPANION_API_URL="http://$address" COMPANION_WEBSITE_URL="http://$address"
}

# e2e_fresh_data_folder [SETTINGS_JSON]: exports APPDATA and XDG_RUNTIME_DIR, and drops the
# session bus so the program never reaches the desktop user's keyring.
e2e_fresh_data_folder() {
  unset DBUS_SESSION_BUS_ADDRESS
  export APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$APPDATA/Corvale" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  [ -n "${1:-}" ] || return 0
  # A script that starts with the welcome seen has also seen the tour and the onboarding offer
  # unless it says otherwise: neither may open a window in the middle of its steps. A document
  # that is not JSON is written as it is.
  echo "$1" | jq -c 'if type == "object" and .has_seen_welcome == true
    then {product_tour_version: 3, ondrel_onboarding_deferred_until: 4102444800} + . else . end' \
    >"$APPDATA/Corvale/companion_settings.json" 2>/dev/null ||
    echo "$1" >"$APPDATA/Corvale/companion_settings.json"
}

# probe JQ_FILTER: the program's state from its UI probe ($work/probe.json, which the scripts set
# as CORVALE_UI_PROBE_FILE); probe_is JQ_FILTER EXPECTED compares it.
probe() { jq -r "$1" "$work/probe.json" 2>/dev/null; }
probe_is() { [ "$(probe "$1")" = "$2" ]; }

# control METHOD PATH [BODY]: the development backend's test-control API (`--test-control`).
control() {
  curl -sS -X "$1" -H 'Content-Type: application/json' ${3:+--data "$3"} "$COMPANION_API_URL$2"
}

e2e_visible_corvale() { xdotool search --onlyvisible --name '^Corvale$'; }

# e2e_type_sign_in EMAIL PASSWORD: waits for the sign-in dialog and types both fields into it
# with the keyboard alone (the e-mail field has it from the start), then Return. Prints the
# dialog's window id.
e2e_type_sign_in() {
  wait_for 30 e2e_visible_corvale || { echo "no sign-in dialog" >&2; return 1; }
  local dialog
  dialog=$(e2e_visible_corvale | head -n 1)
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Tab
  xdotool type --delay 5 "$2"
  xdotool key Return
  echo "$dialog"
}

# e2e_sign_in LOG [EMAIL] [PASSWORD]: types into the sign-in dialog and waits until the program
# prints its hotkey line (after the splash).
e2e_sign_in() {
  local log=$1
  e2e_type_sign_in "${2:-demo@corvale.local}" "${3:-corvale-demo}" >/dev/null || return 1
  wait_for 40 grep -q "over your game to open it" "$log" || { echo "no hotkey line" >&2; return 1; }
}
