#!/usr/bin/env bash
# Hostile input and faults, measured: for each input the crashes, data lost, peak memory
# (VmHWM), the program's longest main-loop stall and other clients' worst latency. A
# measurement, not a test: it prints figures, and budgets where there are any.
#   hostile_bench.sh BUILD_DIR [PHASE...]
# PHASE: deep-json content-length slow logins stores client kill (default: all). BUILD_DIR is a
# configured build (build/dev or build/release) with corvale, corvale-devserver, hostile_stores,
# hostile_load and panel_e2e_tool built. Detailed logs stay in $HOSTILE_KEEP when that is set.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
phases=${*:-deep-json content-length slow logins stores client kill}
root=$(cd "$(dirname "$0")/../../.." && pwd)
corvale=$build/app/corvale
devserver=$build/devserver/corvale-devserver
stores=$build/tests/bench/hostile/hostile_stores
load=$build/tests/bench/hostile/hostile_load
tool=$build/tests/e2e/panel/panel_e2e_tool
work=$(mktemp -d /tmp/corvale-bench-hostile.XXXXXX)
# shellcheck source=../../e2e/lib.sh
. "$root/tests/e2e/lib.sh"
finish() {
  [ -z "${HOSTILE_KEEP:-}" ] || cp -r "$work" "$HOSTILE_KEEP" 2>/dev/null || true
  e2e_cleanup
}
trap finish EXIT
results=()
row() {  # row INPUT CRASHES LOST PEAK STALL OTHERS NOTE
  results+=("$(printf '%-34s | %-7s | %-9s | %-22s | %-14s | %-22s | %s' "$@")")
  printf '%-34s | %-7s | %-9s | %-22s | %-14s | %-22s | %s\n' "$@"
}
hwm_mb() { awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo '?'; }
alive() { kill -0 "$1" 2>/dev/null; }

# A devserver of its own per phase, so its peak memory is that phase's.
server_pid=
start_server() {  # start_server NAME [OPTIONS...]: sets server_pid, port, url
  local name=$1; shift
  "$devserver" --port 0 --data "$work/$name-data" --test-control "$@" >"$work/$name.log" 2>&1 &
  server_pid=$!
  e2e_pids+=("$server_pid")
  wait_for 30 grep -q '^corvale-devserver listening on ' "$work/$name.log"
  port=$(sed -n 's/^corvale-devserver listening on 127.0.0.1://p' "$work/$name.log" | head -n 1)
  url="http://127.0.0.1:$port"
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
api() {  # api METHOD PATH [BODY] [TOKEN]
  curl -sS -m 30 -X "$1" -H 'Content-Type: application/json' ${4:+-H "Authorization: Bearer $4"} \
    ${3:+--data-binary "$3"} "$url$2"
}
# Another client reading /version.json every 100 ms while a phase runs; worst_latency prints
# its worst time in ms and how many requests failed.
probe_start() {
  : >"$work/probe-$1.txt"
  (while :; do
     curl -s -o /dev/null -m 30 -w '%{http_code} %{time_total}\n' "$url/version.json" \
       >>"$work/probe-$1.txt" || echo "000 30" >>"$work/probe-$1.txt"
     sleep 0.1
   done) &
  probe_pid=$!
  e2e_pids+=("$probe_pid")
}
probe_stop() {  # probe_stop NAME: prints "worst N ms, F failed of T"
  kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" 2>/dev/null || true
  awk '{ t = $2 * 1000; if (t > w) w = t; if ($1 != 200) f++; n++ }
       END { printf "worst %.0f ms, %d/%d failed", w, f, n }' "$work/probe-$1.txt"
}
nest() {  # nest N: N opening brackets, N closing
  head -c "$1" /dev/zero | tr '\0' '['
  head -c "$1" /dev/zero | tr '\0' ']'
}

# 1. Deep JSON (100,000 levels) as the body of every JSON route, and the request log after it.
phase_deep_json() {
  echo "== deep JSON (100,000 levels) on every devserver JSON route"
  start_server deep --seed-demo
  local token squad note
  token=$(api POST /auth/signup '{"email":"deep@corvale.local","password":"password123"}' |
    jq -r .access_token)
  squad=$(api POST /squad/create '{"name":"Deep"}' "$token" | jq -r .id)
  note=$(api POST /squad/notes "{\"squad_id\":\"$squad\",\"text\":\"n\",\"game_name\":\"G\"}" \
    "$token" | jq -r .id)
  { printf '{"email":'; nest 100000; printf ',"password":"x"}'; } >"$work/deep-object.json"
  nest 100000 >"$work/deep-array.json"
  local routes=(
    "POST /auth/signup" "POST /auth/login" "POST /auth/logout" "PATCH /auth/display-name"
    "POST /auth/display-name/randomize" "POST /memory/onboarding" "POST /ai/ask"
    "POST /ai/ask/stream" "POST /ai/feedback" "POST /tts/speech" "POST /squad/create"
    "POST /squad/join" "POST /squad/$squad/game-sections"
    "POST /squad/$squad/game-sections/leave" "DELETE /squad/$squad/game-sections/by-name"
    "POST /squad/notes" "PATCH /squad/$squad/notes/$note" "POST /squad/$squad/notes/$note/react"
    "POST /squad/$squad/presence/heartbeat" "POST /squad/$squad/read" "POST /squad/codices"
    "POST /riot/connect" "POST /riot/disconnect" "POST /battlenet/disconnect"
    "POST /__test__/script" "POST /__test__/clock" "POST /__test__/config"
    "POST /squad/leave/$squad" "POST /__test__/reset")
  probe_start deep
  local crashes=0 statuses="" worst=0 r shape
  for r in "${routes[@]}"; do
    for shape in object array; do
      # A valid token each time: the deep body must reach the parser (logout revokes one).
      token=$(api POST /auth/login '{"email":"deep@corvale.local","password":"password123"}' |
        jq -r .access_token)
      read -r code t < <(curl -s -o /dev/null -m 60 -w '%{http_code} %{time_total}\n' \
        -X "${r%% *}" -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
        --data-binary "@$work/deep-$shape.json" "$url${r#* }" || echo "000 60")
      statuses+="$code "
      echo "$code $t s  $r ($shape)"
      worst=$(awk -v a="$worst" -v b="$t" 'BEGIN { print (b * 1000 > a) ? b * 1000 : a }')
      alive "$server_pid" || { crashes=$((crashes + 1)); echo "crash on $r ($shape)";
        start_server deep --seed-demo; }
    done
  done
  read -r code t < <(curl -s -o /dev/null -m 60 -w '%{http_code} %{time_total}\n' \
    "$url/__test__/requests" || echo "000 60")
  alive "$server_pid" || crashes=$((crashes + 1))
  local others
  others=$(probe_stop deep)
  local summary
  summary=$(tr ' ' '\n' <<<"$statuses" | grep . | sort | uniq -c | awk '{ printf "%s×%s ", $2, $1 }')
  row "deep JSON, ${#routes[@]} routes × 2 shapes" "$crashes" "-" "devserver $(hwm_mb "$server_pid") MB" \
    "-" "$others" "statuses ${summary}slowest $(printf '%.0f' "$worst") ms; /__test__/requests after: $code"
  stop_server
}

# 2. A declared 100 MB body: refused on Content-Length before it is read.
phase_content_length() {
  echo "== declared 100 MB body"
  start_server cl
  printf 'POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\nConnection: close\r\n\r\n{"email":' \
    >"$work/cl-request.txt"
  local out
  out=$("$load" request "$port" "$work/cl-request.txt")
  row "declared 100 MB body" "$(alive "$server_pid" && echo 0 || echo 1)" "-" \
    "devserver $(hwm_mb "$server_pid") MB" "-" "-" "reply $(cut -c1-60 <<<"$out")"
  stop_server
}

# 3. 200 connections sending their headers a byte a second for 60 s, 100 answer streams on top.
phase_slow() {
  echo "== 200 slow-header connections for 60 s + 100 answer streams"
  start_server slow
  local token
  token=$(api POST /auth/signup '{"email":"slow@corvale.local","password":"password123"}' |
    jq -r .access_token)
  "$load" slow "$port" "$token" 200 100 "${HOSTILE_SLOW_SECONDS:-60}" | tee "$work/slow.txt"
  local held others streams
  held=$(sed -n 's/^RESULT slow_connections n=[0-9]* connections=\([0-9]*\) held_median_s=\([0-9.]*\) held_max_s=\([0-9.]*\).*/median \2 s, max \3 s (\1 connections, reconnecting when closed)/p' "$work/slow.txt")
  others=$(sed -n 's/^RESULT other_client_version_json n=\([0-9]*\) median_ms=\([0-9.]*\) p99_ms=\([0-9.]*\) worst_ms=\([0-9.]*\) statuses=\(.*\)/worst \4 ms (p99 \3, n \1, \5)/p' "$work/slow.txt")
  streams=$(sed -n 's/^RESULT streams //p' "$work/slow.txt")
  row "200 slow headers 60 s + 100 streams" "$(alive "$server_pid" && echo 0 || echo 1)" "-" \
    "devserver $(hwm_mb "$server_pid") MB" "-" "$others" "slow connections held $held; streams $streams"
  stop_server
}

# 4. 32 concurrent sign-ins with a wrong password; then, on a fresh server (the first batch
# trips the per-address limit), 32 with unknown e-mails.
phase_logins() {
  echo "== 32 concurrent bad sign-ins"
  local which
  for which in known unknown; do
    start_server "logins-$which"
    api POST /auth/signup '{"email":"victim@corvale.local","password":"password123"}' >/dev/null
    local before
    before=$(hwm_mb "$server_pid")
    probe_start "logins-$which"
    "$load" logins "$port" victim@corvale.local 32 "$which" | tee "$work/logins-$which.txt"
    local others times
    others=$(probe_stop "logins-$which")
    times=$(sed -n 's/^RESULT bad_signin_[a-z_]* n=[0-9]* median_ms=\([0-9.]*\) p99_ms=[0-9.]* worst_ms=\([0-9.]*\) statuses=\(.*\)/median \1 ms, worst \2 ms, statuses \3/p' "$work/logins-$which.txt")
    row "32 concurrent bad sign-ins, $which e-mail" "$(alive "$server_pid" && echo 0 || echo 1)" "-" \
      "devserver $before→$(hwm_mb "$server_pid") MB" "-" "$others" "$times"
    stop_server
  done
}

# 5. Every damaged-file shape for every store, through the stores' own load and save.
phase_stores() {
  echo "== damaged files: every shape for every store"
  local st sh line lost_total=0 cases=0 crashes=0 peak=0 lost_cases=""
  for st in settings profiles history bookmarks builds codex; do
    local lost_store=0 peak_store=0
    for sh in truncated binary wrong-type over-cap deep twice; do
      cases=$((cases + 1))
      if ! line=$("$stores" "$st" "$sh" 2>&1 | grep '^RESULT'); then
        crashes=$((crashes + 1)); echo "crash: $st $sh"; continue
      fi
      echo "$line"
      local lost p
      lost=$(sed -n 's/.* lost=\([0-9]*\) .*/\1/p' <<<"$line")
      p=$(sed -n 's/.* peak_mb=\([0-9.]*\) .*/\1/p' <<<"$line")
      lost_store=$((lost_store + lost))
      [ "$lost" = 0 ] || lost_cases+="$st/$sh "
      peak_store=$(awk -v a="$peak_store" -v b="$p" 'BEGIN { print (b > a) ? b : a }')
    done
    lost_total=$((lost_total + lost_store))
    row "damaged $st file (6 shapes)" "0" "$lost_store docs" "${peak_store} MB" "-" "-" \
      "shapes: truncated binary wrong-type over-cap(64 MB+) deep(100k) twice"
  done
  echo "damaged-file cases: $cases, documents lost: $lost_total ${lost_cases:+($lost_cases)}"
}

# The program on the desktop, signed in; CORVALE_HEARTBEAT_FILE makes it note every main-loop
# gap over 8 ms ("<epoch ms> <gap ms>") in $work/heartbeat-NAME.txt; the table counts those over
# 16 ms.
app_pid=
start_app() {  # start_app NAME [probe]: a fresh program in the shared data folder
  export CORVALE_HEARTBEAT_FILE="$work/heartbeat-$1.txt"
  : >"$CORVALE_HEARTBEAT_FILE"
  if [ "${2:-}" = probe ]; then export CORVALE_UI_PROBE_FILE="$work/probe.json"
  else unset CORVALE_UI_PROBE_FILE; fi
  rm -f "$work/probe.json"
  "$corvale" >"$work/app-$1.log" 2>&1 &
  app_pid=$!
  e2e_pids+=("$app_pid")
  # Without a session bus the sign-in is not kept, so every start signs in through the dialog.
  e2e_sign_in "$work/app-$1.log" >/dev/null
}
stop_app() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
stalls() {  # stalls HEARTBEAT [LINES_SEEN]: the later gaps over 16 ms, one a line
  tail -n +"$((${2:-0} + 1))" "$1" | awk '$2 > 16 { print $2 }'
}
longest_stall() {  # longest_stall HEARTBEAT [LINES_SEEN]
  stalls "$@" | sort -n | tail -n 1 | awk '{ v = $1 } END { print (v == "" ? "<16" : v) " ms" }'
}
open_panel() {
  probe_is .visible true || xdotool key ctrl+alt+g
  wait_for 15 probe_is .visible true
}
ask() {  # ask QUESTION: types it into the open panel
  xdotool type --delay 5 "$1"
  xdotool key Return
}
answer_settled() {  # the last bubble is no longer waiting or streaming
  local n s
  n=$(probe '.bubbles | length')
  s=$(probe '.bubbles[-1].state')
  [ "${n:-0}" -ge "$1" ] && [ "$s" != thinking ] && [ "$s" != streaming ] && [ "$s" != user ]
}
queue() { api POST /__test__/script "$1" >/dev/null; }
queue_file() { curl -sS -m 60 -H 'Content-Type: application/json' --data-binary "@$1" \
  "$url/__test__/script" >/dev/null; }

# An answer of MB megabytes from the upstream peer. Without the test read-out: it would copy the
# whole text every 100 ms and be measured with it. The end is when the program stops using
# CPU; the screen is kept for a look.
big_answer() {  # big_answer MB ROW_NAME
  start_app "big-$1"
  xdotool key ctrl+alt+g
  sleep 2
  local mark t0 t1 crashed
  mark=$(wc -l <"$work/heartbeat-big-$1.txt")
  probe_start "client-big-$1"
  # HOSTILE_PERF=1 profiles the program through the answer (perf record -g), for a look at where
  # the main thread's time goes.
  local perf_pid=
  if [ "${HOSTILE_PERF:-0}" = 1 ]; then
    perf record -q -g -p "$app_pid" -o "$work/perf-big-$1.data" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  t0=$(date +%s%N)
  ask "an answer of $1 MB please"
  ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat" 2>/dev/null || echo 0; }
  local last now quiet=0 deadline=$((SECONDS + 180))
  last=$(ticks)
  sleep 3
  while [ $SECONDS -lt $deadline ] && [ $quiet -lt 3 ]; do
    sleep 1
    now=$(ticks)
    if [ $((now - last)) -le 2 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
  done
  t1=$(date +%s%N)
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid" 2>/dev/null || true; wait "$perf_pid" || true; fi
  "$tool" shot "$work/answer-$1mb.ppm" >/dev/null 2>&1 || true
  crashed=$(alive "$app_pid" && echo 0 || echo 1)
  row "$2" "$crashed" "-" "client $(hwm_mb "$app_pid") MB, devserver $(hwm_mb "$server_pid") MB" \
    "$(longest_stall "$work/heartbeat-big-$1.txt" "$mark")" "$(probe_stop "client-big-$1")" \
    "settled after $(((t1 - t0) / 1000000 - 3000)) ms; $(stalls "$work/heartbeat-big-$1.txt" "$mark" | wc -l) gaps over 16 ms; screen in answer-$1mb.ppm"
  stop_app
}

# 6. The program against a hostile server: a deep event, a done with 100,000 sources, a 50 MB
# answer (the devserver relays a peer that streams 50 MB).
phase_client() {
  echo "== client: deep event, 100,000 sources, 50 MB answer"
  e2e_start_desktop
  "$load" upstream 50 >"$work/upstream.log" &
  e2e_pids+=($!)
  wait_for 10 grep -q '^upstream port ' "$work/upstream.log"
  local up
  up=$(sed -n 's/^upstream port //p' "$work/upstream.log")
  start_server client --seed-demo --engine upstream --upstream-url "http://127.0.0.1:$up/v1"
  export COMPANION_API_URL=$url COMPANION_WEBSITE_URL=$url
  e2e_fresh_data_folder '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}'
  local t0 t1 state follow crashed

  # The noise floor on this machine: the panel open and idle for 20 s.
  start_app idle probe
  open_panel
  local mark
  mark=$(wc -l <"$work/heartbeat-idle.txt")
  sleep 20
  row "idle, panel open 20 s (noise floor)" "$(alive "$app_pid" && echo 0 || echo 1)" "-" \
    "client $(hwm_mb "$app_pid") MB" "$(longest_stall "$work/heartbeat-idle.txt" "$mark")" "-" \
    "$(stalls "$work/heartbeat-idle.txt" "$mark" | wc -l) gaps over 16 ms"
  stop_app

  # The deep event: ~200 KB of nesting before a delta, then a normal answer.
  { printf '{"method":"POST","path":"/ai/ask/stream","events":[{"raw":"data: {\\"x\\": '
    nest 100000
    printf ', \\"delta\\": \\"deep \\"}"},{"raw":""}],"pieces":["after ","the ","deep ","event."],'
    printf '"done":{"answer":"after the deep event.","sources":[]}}'; } >"$work/deep-event.json"
  start_app deep probe
  open_panel
  probe_start client-deep
  mark=$(wc -l <"$work/heartbeat-deep.txt")
  queue_file "$work/deep-event.json"
  t0=$(date +%s%N)
  ask "deep event please"
  wait_for 120 answer_settled 2 || true
  t1=$(date +%s%N)
  state=$(probe '.bubbles[-1].state')
  crashed=$(alive "$app_pid" && echo 0 || echo 1)
  row "deep SSE event (100,000 levels)" "$crashed" "-" "client $(hwm_mb "$app_pid") MB" \
    "$(longest_stall "$work/heartbeat-deep.txt" "$mark")" "$(probe_stop client-deep)" \
    "answer $state in $(((t1 - t0) / 1000000)) ms: $(probe '.bubbles[-1].text' | cut -c1-40)"
  stop_app

  # A done with 100,000 sources, then an ordinary answer in the same conversation.
  { printf '{"method":"POST","path":"/ai/ask/stream","pieces":["many ","sources"],'
    printf '"done":{"answer":"many sources","sources":['
    seq 1 100000 | awk '{ printf "%s{\"title\":\"Source %d\",\"age\":\"1 day ago\",\"url\":\"https://example.com/%d\"}", (NR > 1 ? "," : ""), $1, $1 }'
    printf ']}}'; } >"$work/sources.json"
  start_app sources probe
  open_panel
  mark=$(wc -l <"$work/heartbeat-sources.txt")
  probe_start client-sources
  queue_file "$work/sources.json"
  t0=$(date +%s%N)
  ask "many sources please"
  wait_for 120 answer_settled 2 || true
  t1=$(date +%s%N)
  state=$(probe '.bubbles[-1].state')
  queue '{"method":"POST","path":"/ai/ask/stream","pieces":["a ","follow-up"],"done":{"answer":"a follow-up","sources":[]}}'
  local t2 t3
  t2=$(date +%s%N)
  ask "and then"
  wait_for 120 answer_settled 4 || true
  t3=$(date +%s%N)
  sleep 1
  local hist peak others
  hist=$(du -k "$APPDATA/Corvale/history.json" 2>/dev/null | cut -f1)
  crashed=$(alive "$app_pid" && echo 0 || echo 1)
  peak=$(hwm_mb "$app_pid")
  others=$(probe_stop client-sources)
  stop_app  # its standard output is complete once it has quit
  row "done with 100,000 sources" "$crashed" "-" "client $peak MB" \
    "$(longest_stall "$work/heartbeat-sources.txt" "$mark")" "$others" \
    "answer $state in $(((t1 - t0) / 1000000)) ms; next answer $(((t3 - t2) / 1000000)) ms; history.json ${hist} KB; log: $(grep -o 'Kept the first.*' "$work/app-sources.log" | head -n 1)"

  big_answer 50 "50 MB answer (cut at 16 MB)"
  big_answer 12 "12 MB answer (under the cap)"
  stop_server
}

# 7. kill -9 of the program during saves: history.json is large (300 conversations, ~9 MB) so
# that every answer's save takes a while; the kill falls at a random moment of an answer.
phase_kill() {
  local rounds=${HOSTILE_KILL_ROUNDS:-50}
  echo "== $rounds × kill -9 during saves"
  [ -n "${DISPLAY:-}" ] || e2e_start_desktop
  start_server kill --seed-demo
  export COMPANION_API_URL=$url COMPANION_WEBSITE_URL=$url
  local dir="$work/kill-appdata"
  export APPDATA=$dir XDG_RUNTIME_DIR="$work/kill-runtime"
  unset DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$dir/Corvale" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo '{"has_seen_welcome": true, "product_tour_version": 3, "ondrel_onboarding_deferred_until": 4102444800}' >"$dir/Corvale/companion_settings.json"
  local answer
  answer=$(head -c 3000 /dev/zero | tr '\0' 'a')
  seq 1 300 | awk -v a="$answer" '{ printf "%s{\"id\":\"c%d\",\"game_name\":\"\",\"created_at\":%d,\"turns\":[", (NR > 1 ? "," : "["), $1, $1
    for (t = 0; t < 10; t++) printf "%s{\"question\":\"q%d\",\"answer\":\"%s\",\"mode\":\"general\",\"sources\":[]}", (t ? "," : ""), t, a
    printf "]}" } END { print "]" }' >"$dir/Corvale/history.json"
  jq -e 'length == 300' "$dir/Corvale/history.json" >/dev/null
  queue '{"method":"POST","path":"/ai/ask/stream","times":100000,"pieces":["a ","short ","answer"],"piece_delay_ms":5,"done":{"answer":"a short answer","sources":[]}}'
  local i in_save=0 damaged=0 lost=0 tmp_after_kill=0 tmp_after_start=0 unreadable=0 crashes=0
  local landed=()  # questions whose conversation reached history.json
  for i in $(seq 1 "$rounds"); do
    start_app kill probe
    alive "$app_pid" || crashes=$((crashes + 1))
    # What the previous kills left: temporary files older than a minute (they were aged
    # below) must be gone once the program has started.
    tmp_after_start=$((tmp_after_start + $(find "$dir/Corvale" -maxdepth 2 -name '.*.tmp' -mmin +1 | wc -l)))
    open_panel || true
    ask "question $i"
    # The answer streams in ~50 ms and its save rewrites ~9 MB. Odd rounds kill the moment a
    # save's temporary file appears (polled without forking, ~1 ms); even rounds at a random
    # moment of the first 3 s.
    if [ $((i % 2)) = 1 ]; then
      local until=$((SECONDS + 5))
      while [ $SECONDS -lt $until ] && ! compgen -G "$dir/Corvale/.*.tmp" >/dev/null; do :; done
      compgen -G "$dir/Corvale/.*.tmp" >/dev/null && in_save=$((in_save + 1))
    else
      sleep "$((RANDOM % 3)).$(printf '%03d' $((RANDOM % 1000)))"
    fi
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    tmp_after_kill=$((tmp_after_kill + $(find "$dir/Corvale" -maxdepth 2 -name '.*.tmp' | wc -l)))
    # Aged, so that the next start counts as later than a minute for the clean-up.
    find "$dir/Corvale" -maxdepth 2 -name '.*.tmp' -exec touch -d '-2 minutes' {} +
    local f q
    for f in "$dir"/Corvale/*.json; do
      jq -e . "$f" >/dev/null 2>&1 || { damaged=$((damaged + 1)); echo "damaged after kill $i: $f"; }
    done
    jq -r '.[].turns[]?.question' "$dir/Corvale/history.json" 2>/dev/null | sort -u >"$work/questions.txt"
    for q in "${landed[@]}"; do
      grep -qxF "$q" "$work/questions.txt" || { lost=$((lost + 1)); echo "lost after kill $i: $q"; }
    done
    grep -qxF "question $i" "$work/questions.txt" && landed+=("question $i")
  done
  # One more start: what the last kill left must be cleaned up too.
  start_app kill-final probe
  tmp_after_start=$((tmp_after_start + $(find "$dir/Corvale" -maxdepth 2 -name '.*.tmp' -mmin +1 | wc -l)))
  unreadable=$(find "$dir/Corvale" -name '*.unreadable*' | wc -l)
  row "$rounds × kill -9 during saves" "$crashes" "$damaged damaged files, $lost lost answers" \
    "client $(hwm_mb "$app_pid") MB" "-" "-" \
    "$in_save kills while a save's .tmp existed; saves landed ${#landed[@]}/$rounds; .tmp left by kills $tmp_after_kill, stale .tmp after next start $tmp_after_start; .unreadable files $unreadable"
  stop_app
  stop_server
}

for p in $phases; do
  "phase_${p//-/_}"
done
echo
echo "hostile inputs (build: $build; load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-34s | %-7s | %-9s | %-22s | %-14s | %-22s | %s\n' input crashes "data lost" \
  "peak memory (VmHWM)" "longest stall" "others' worst latency" notes
for r in "${results[@]}"; do echo "$r"; done
