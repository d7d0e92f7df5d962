#!/usr/bin/env bash
# Hidden idle memory: the resident set of a signed-in corvale with no window open (budget 34 MB,
# 1.5x the bare window), beside the bare window of the show benchmark (never shown) and the bare
# client (a Qt window with text shown once, libcurl and OpenSSL initialised, one request: the
# least a program with these duties holds). Then the mappings where corvale holds most beyond
# the bare client. All three run on one private desktop with a compositor.
#   idle_memory.sh CORVALE DEVSERVER BARE_WINDOW BARE_CLIENT [SECONDS]
set -euo pipefail
corvale=$1
devserver=$2
bare=$3
client=$4
seconds=${5:-8}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/corvale-bench-memory.XXXXXX)
. "$root/tests/e2e/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop --compositor
e2e_start_devserver "$devserver"
e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
"$corvale" >"$work/corvale.log" 2>&1 &
pid=$!
e2e_pids+=($pid)
e2e_sign_in "$work/corvale.log"
"$bare" b >"$work/bare.log" 2>&1 &
bare_pid=$!
e2e_pids+=($bare_pid)
"$client" "$COMPANION_API_URL/health" >"$work/client.log" 2>&1 &
client_pid=$!
e2e_pids+=($client_pid)
sleep "$seconds"

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
by_mapping() {  # by_mapping PID: "KB NAME" per mapped file (anonymous memory as [anon])
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; if (name == "") name = "[anon]" }
       /^Rss:/ { r[name] += $2 } END { for (n in r) printf "%s %d\n", n, r[n] }' "/proc/$1/smaps" |
    sort
}
corvale_mb=$(rss_mb $pid)
echo "hidden idle RSS, signed in, after ${seconds} s: ${corvale_mb} MB (budget 34 MB) $(awk -v v="$corvale_mb" 'BEGIN { print (v <= 34 ? "OK" : "OVER BUDGET") }')"
echo "  bare window, never shown: $(rss_mb $bare_pid) MB"
echo "  bare client (text shown once, libcurl + OpenSSL, one request): $(rss_mb $client_pid) MB"
echo "  largest differences from the bare client, KB:"
join -a 1 -e 0 -o 0,1.2,2.2 <(by_mapping $pid) <(by_mapping $client_pid) |
  awk '{ d = $2 - $3; if (d > 0) printf "%8d  %s\n", d, $1 }' | sort -rn | head -n 12
