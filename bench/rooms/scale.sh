#!/usr/bin/env bash
# The room service's scale figures in one run, on loopback:
#   - one relay thread's knee: the most players with nothing lost and p99 within the send tick
#     + 5 ms, at 10 Hz streams and 2 RPC/s per player;
#   - the same knee for --shards N (one front end, N relay threads), against N times one;
#   - the relay's deliveries per CPU second against a raw sendto loop's datagrams per CPU second
#     in the same run;
#   - memory per idle peer.
# The server and the load generator run pinned to separate cores of the list given; the load
# runs in processes of its own (one per core it has) and its CPU is reported beside the server's,
# so a run where the generator was the limit says so.
#
#   bench/rooms/scale.sh [--cores 0-14] [--build build] [--seconds 5] [--shards "1 2 4 7"]
#                        [--tick 20] [--log FILE]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../../build"
cores="0-$(($(nproc) - 1))"
seconds=5
shards=""
tick=20
log=""

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --shards) shards="$2"; shift 2 ;;
    --tick) tick="$2"; shift 2 ;;
    --log) log="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done

rooms_bin="$build/apps/partyrun-rooms/partyrun-rooms"
load_bin="$build/bench/rooms/partyrun-rooms-load"
for b in "$rooms_bin" "$load_bin"; do
  [[ -x "$b" ]] || { echo "missing $b: build partyrun-rooms and partyrun-rooms-load" >&2; exit 2; }
done

# "0-3,8,10-11" -> 0 1 2 3 8 10 11
expand_cores() {
  local part out=()
  IFS=',' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then
      out+=($(seq "${part%-*}" "${part#*-}"))
    else
      out+=("$part")
    fi
  done
  echo "${out[@]}"
}
read -ra core_list <<<"$(expand_cores "$cores")"
ncores=${#core_list[@]}
if ((ncores < 2)); then
  echo "need at least two cores: one for the server, one for the load" >&2
  exit 2
fi
join_cores() { local IFS=','; echo "$*"; }

# The load costs about what the relay does per player, so a run with N server threads keeps N
# cores for the load as well.
max_shards=$((ncores / 2))
if [[ -z "$shards" ]]; then
  shards="1"
  for n in 2 4; do ((n <= max_shards)) && shards+=" $n"; done
  ((max_shards > 4)) && shards+=" $max_shards"
fi

work="$(mktemp -d)"
server_pid=""
load_pid=""
cleanup() {
  local pid
  for pid in $load_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
printf '{"sendTickMs": %d}\n' "$tick" >"$work/config.json"
[[ -n "$log" ]] || log="$work/trials.log"
: >"$log"

say() { echo "$*" >&2; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2" | head -1; }

# start_server SHARDS CORES: a fresh server (SHARDS 0: one relay, no front end) on free ports.
start_server() {
  local n="$1" on="$2" attempt port args
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 30000))
    args=(--bind 127.0.0.1 --port "$port" --metrics-port -1 --config "$work/config.json")
    if ((n == 0)); then args+=(--max-peers 4000); else args+=(--shards "$n"); fi
    taskset -c "$on" "$rooms_bin" "${args[@]}" >"$work/server.log" 2>&1 &
    server_pid=$!
    local want=$((n == 0 ? 1 : n)) waited
    for waited in $(seq 50); do
      if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
      local up
      up=$(grep -c "room service listening" "$work/server.log" || true)
      if ((up >= want)) && { ((n == 0)) || grep -q "front end listening" "$work/server.log"; }; then
        server_port=$port
        return 0
      fi
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
  echo "the room service would not start:" >&2
  cat "$work/server.log" >&2
  return 1
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# trial SHARDS ROOMS [extra load options]: one run; a failed run is repeated once, since on a
# machine shared with other work one burst of someone else's can fail a size the relay holds.
trial() {
  trial_once "$@"
  if ((!trial_pass)) && [[ -n "$trial_line" ]]; then
    say "  again:"
    trial_once "$@"
  fi
}

# trial_once SHARDS ROOMS [extra load options]: sets trial_pass, trial_line, trial_ratio_line.
trial_once() {
  local n="$1" rooms="$2"
  shift 2
  local threads=$((n == 0 ? 1 : n))
  local server_cores load_cores nload
  server_cores=$(join_cores "${core_list[@]:0:threads}")
  load_cores=$(join_cores "${core_list[@]:threads}")
  nload=$((ncores - threads))
  start_server "$n" "$server_cores"
  local out
  taskset -c "$load_cores" "$load_bin" --host 127.0.0.1 --port "$server_port" \
    --rooms "$rooms" --seconds "$seconds" --procs "$nload" --threads $((2 * nload)) \
    --server-pid "$server_pid" "$@" >"$work/load.out" 2>>"$work/load.err" &
  load_pid=$!
  wait "$load_pid" || true
  load_pid=""
  out=$(cat "$work/load.out")
  stop_server
  local line
  line=$(grep '^rooms=' <<<"$out" || true)
  trial_line="$line"
  trial_ratio_line=$(grep '^relay_deliveries' <<<"$out" || true)
  {
    echo "shards=$n server_cores=$server_cores load_cores=$load_cores $line"
    [[ -z "$trial_ratio_line" ]] || echo "  $trial_ratio_line"
  } >>"$log"
  trial_pass=0
  [[ -n "$line" ]] || return 0
  local lost ready clients p99 load_cpu
  lost=$(field lost "$line")
  ready=$(field ready "$line")
  clients=$(field clients "$line")
  p99=$(field p99_ms "$line")
  load_cpu=$(field load_cpu_s "$line")
  trial_load_busy=$(awk -v c="$load_cpu" -v s="$seconds" -v k="$nload" 'BEGIN { printf "%.0f", 100 * c / (s * k) }')
  if [[ "$lost" == 0 && "$ready" == "$clients" ]] &&
    awk -v p="$p99" -v t="$tick" 'BEGIN { exit !(p <= t + 5) }'; then
    trial_pass=1
  fi
  say "  shards=$n rooms=$rooms players=$clients ready=$ready lost=$lost p99_ms=$p99" \
    "up_p99=$(field rpc_uplink_p99_ms "$line") down_p99=$(field rpc_downlink_p99_ms "$line")" \
    "server_cpu_s=$(field server_cpu_s "$line") load_cpu_s=$load_cpu (load cores ${trial_load_busy}% busy)" \
    "$([[ $trial_pass == 1 ]] && echo pass || echo fail)"
}

# knee SHARDS START: the most rooms that pass, searched from START; sets knee_rooms and the
# figures of the best passing trial.
knee() {
  local n="$1" s="$2" lo=0 hi=0
  # 190 rooms of 20 per relay (one ENet host addresses at most 4 095 peers), 1 000 per load run.
  local cap=$((190 * (n == 0 ? 1 : n)))
  ((cap > 1000)) && cap=1000
  shift 2
  ((s < 1)) && s=1
  ((s > cap)) && s=$cap
  knee_line=""
  knee_ratio_line=""
  knee_busy=""
  keep_pass() {
    lo=$1
    knee_line="$trial_line"
    knee_ratio_line="$trial_ratio_line"
    knee_busy="$trial_load_busy"
  }
  trial "$n" "$s" "$@"
  if ((trial_pass)); then
    keep_pass "$s"
    while ((hi == 0 && lo < cap)); do
      s=$((lo * 13 / 10 > lo ? lo * 13 / 10 : lo + 1))
      ((s > cap)) && s=$cap
      trial "$n" "$s" "$@"
      if ((trial_pass)); then keep_pass "$s"; else hi=$s; fi
    done
  else
    hi=$s
    while ((lo == 0 && hi > 1)); do
      s=$((hi * 10 / 13))
      ((s < 1)) && s=1
      trial "$n" "$s" "$@"
      if ((trial_pass)); then keep_pass "$s"; else hi=$s; fi
    done
  fi
  # Down to about 5 % of one relay's knee and 10 % of the shards' (never finer than two rooms),
  # which keeps a run on 15 cores within about ten minutes.
  local parts=$((n == 0 ? 20 : 10))
  while ((hi > 0 && hi - lo > 2 && (hi - lo) * parts > lo)); do
    s=$(((lo + hi) / 2))
    trial "$n" "$s" "$@"
    if ((trial_pass)); then keep_pass "$s"; else hi=$s; fi
  done
  knee_rooms=$lo
}

started=$(date -u '+%Y-%m-%d %H:%M UTC')
started_s=$SECONDS
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
say "cores ${core_list[*]} (server on the first, load on the rest), send tick ${tick} ms," \
  "${seconds} s per trial, shards: $shards; trials logged to $log"

say "one relay thread:"
knee 0 50 --raw-sendto-seconds 2
one_rooms=$knee_rooms
one_line=$knee_line
one_ratio=$knee_ratio_line
one_busy=$knee_busy

declare -A shard_rooms shard_line shard_busy
for n in $shards; do
  say "--shards $n:"
  knee "$n" $((one_rooms * n))
  shard_rooms[$n]=$knee_rooms
  shard_line[$n]=$knee_line
  shard_busy[$n]=$knee_busy
done

say "idle peers:"
trial_once 0 195 --idle
idle_line=$trial_line
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

row() {
  local name="$1" threads="$2" rooms="$3" line="$4" busy="$5" ratio_of="$6"
  if [[ -z "$line" ]]; then
    echo "| $name | $threads | ${core_list[*]:0:threads} | none passed | | | | | | |"
    return
  fi
  local players=$((rooms * 20))
  # A generator that kept its cores this busy may itself have been the limit.
  local busy_text="${busy}% of its cores"
  ((busy >= 80)) && busy_text="$busy_text, load-bound"
  echo "| $name | $threads | $(join_cores "${core_list[@]:0:threads}") | $players | $(field lost "$line") |" \
    "$(field p50_ms "$line") | $(field p99_ms "$line") | $(field server_cpu_s "$line") |" \
    "$(field load_cpu_s "$line") ($busy_text) | $ratio_of |"
}

echo
echo "Room service scale, $started; load average $load_start at the start, $load_end at the end;"
echo "send tick $tick ms, ${seconds} s of 10 Hz streams + 2 RPC/s per player per trial;"
echo "a trial passes with every client in, 0 RPC deliveries lost and p99 <= $((tick + 5)) ms"
echo "(a failed trial is run once more and the second run decides)."
echo
echo "| relay | threads | server cores | players at the knee | lost | p50 ms | p99 ms | server CPU s | load CPU s | of N x one |"
echo "|---|---|---|---|---|---|---|---|---|---|"
row "one relay" 1 "$one_rooms" "$one_line" "$one_busy" "1.00"
best=$((one_rooms * 20))
for n in $shards; do
  ratio=$(awk -v a="${shard_rooms[$n]}" -v b="$one_rooms" -v n="$n" 'BEGIN { if (b > 0) printf "%.2f", a / (n * b); else print "-" }')
  row "--shards $n" "$n" "${shard_rooms[$n]}" "${shard_line[$n]}" "${shard_busy[$n]}" "$ratio"
  ((shard_rooms[$n] * 20 > best)) && best=$((shard_rooms[$n] * 20))
done
echo
echo "Load cores: every core of the list after the server's; the load ran in one process per core."
echo "Most players held on these $ncores cores: $best"
echo "The run took $(((SECONDS - started_s) / 60)) m $(((SECONDS - started_s) % 60)) s."
if [[ -n "$one_ratio" ]]; then
  echo "At the one-relay knee: $one_ratio"
fi
if [[ -n "$idle_line" ]]; then
  before=$(field server_rss_before_kb "$idle_line")
  ready=$(field server_rss_ready_kb "$idle_line")
  peers=$(field ready "$idle_line")
  awk -v b="$before" -v r="$ready" -v p="$peers" 'BEGIN {
    if (p > 0) printf "Memory per idle peer: %.2f KiB (%d KiB with no peers, %d KiB with %d idle peers; %.2f KiB counting the whole process)\n", (r - b) / p, b, r, p, r / p }'
fi
