#!/usr/bin/env bash
# The release installer under Wine: scripts/package-win32 builds it from the Windows program;
# started with the self-update's four arguments it installs silently into a scratch prefix
# (program, marker, uninstaller, uninstall entry) and starts Corvale; a second run closes the
# running Corvale and replaces the files; the uninstaller removes them and its entry.
#   installer_e2e.sh CORVALE_EXE
set -euo pipefail
corvale=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-e2e-installer.XXXXXX)
# shellcheck source=../lib.sh
. "$root/tests/e2e/lib.sh"
installer_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  e2e_cleanup
}
trap installer_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  ls -laR "$install_dir" >&2 2>/dev/null || true
  exit 1
}
command -v wine >/dev/null || fail "wine is missing; run scripts/setup"
command -v makensis >/dev/null || fail "makensis is missing; run scripts/setup"

setup="$work/CorvaleSetup.exe"
"$root/scripts/package-win32" --exe "$corvale" -o "$setup" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log" >&2; fail "makensis did not build the installer"; }
[ -s "$setup" ] || fail "no installer was written"
echo "ok: makensis built the installer ($(stat -c %s "$setup") bytes)"

e2e_start_desktop
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME" "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
local_appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
[ -n "$local_appdata" ] || fail "no LOCALAPPDATA in the prefix"
install_dir=$(winepath -u "$local_appdata\\Programs\\Corvale" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvale'

# The running program of this prefix, found by its command line (Wine's start leaves it no child
# of ours).
corvale_pid() {
  local p
  for p in $(pgrep -f 'Programs.Corvale.corvale\.exe' 2>/dev/null); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$p"; return 0
    fi
  done
  return 1
}
run_installer() {
  timeout 120 wine "$setup" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /FORCECLOSEAPPLICATIONS \
    >>"$work/setup.log" 2>&1
}

run_installer || fail "the first silent install failed"
wait_for 30 test -f "$install_dir/Uninstall Corvale.exe" || fail "no uninstaller"
for f in corvale.exe corvale-installed; do
  [ -f "$install_dir/$f" ] || fail "$f was not installed"
done
cmp -s "$corvale" "$install_dir/corvale.exe" || fail "the installed corvale.exe differs"
wine reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "no uninstall entry"
echo "ok: silent install into $local_appdata\\Programs\\Corvale"
wait_for 60 corvale_pid || fail "the installer did not start Corvale again"
first_pid=$(corvale_pid)
echo "ok: the installer started Corvale again (pid $first_pid)"

# The second run meets the running program: it closes it and replaces the files.
echo stale >"$install_dir/corvale-installed"
printf 'stale' >"$install_dir/player-notes.txt"
touch -d '2001-01-01' "$install_dir/corvale.exe" 2>/dev/null || true
run_installer || fail "the second silent install failed"
cmp -s "$root/app/corvale-installed" "$install_dir/corvale-installed" ||
  fail "the second run did not replace the marker"
cmp -s "$corvale" "$install_dir/corvale.exe" || fail "the second run left another corvale.exe"
[ "$(stat -c %Y "$install_dir/corvale.exe")" -gt 978307200 ] || fail "corvale.exe was not replaced"
gone() { ! kill -0 "$1" 2>/dev/null; }
wait_for 20 gone "$first_pid" ||
  fail "the running Corvale was not closed: $(tr '\0' ' ' <"/proc/$first_pid/cmdline" 2>/dev/null)"
wait_for 60 corvale_pid || fail "the second run did not start Corvale again"
echo "ok: a second run closed the running Corvale, replaced the files and started it again"

# The uninstaller closes the program and removes what was installed; it runs from a copy of
# itself, so its end is seen in the folder.
timeout 120 wine "$install_dir/Uninstall Corvale.exe" /S >>"$work/setup.log" 2>&1 || true
wait_for 60 test ! -e "$install_dir/corvale.exe" || fail "the uninstaller left corvale.exe"
wait_for 30 test ! -e "$install_dir/Uninstall Corvale.exe" || fail "the uninstaller left itself"
[ ! -e "$install_dir/corvale-installed" ] || fail "the uninstaller left the marker"
[ -e "$install_dir/player-notes.txt" ] || fail "the uninstaller removed a file it did not install"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry stayed"
echo "ok: the uninstaller removed the installed files and its entry, and nothing else"
echo "PASS"
