#!/usr/bin/env bash
# start DIR: starts a throwaway PostgreSQL on a free loopback port, prints its connection URL.
# stop DIR:  stops it.
set -euo pipefail
cmd=$1
# The server resolves its socket folder from its data folder, so the path must be absolute.
dir=$(realpath -m "$2")
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$bin/pg_ctl" ]] || { echo "no PostgreSQL server installed" >&2; exit 1; }

as_pg() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
  start)
    if [[ -f "$dir/port" ]] && as_pg "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      echo "postgresql://partyrun@127.0.0.1:$(cat "$dir/port")/partyrun"
      exit 0
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    [[ $(id -u) -eq 0 ]] && chown postgres "$dir"
    as_pg "$bin/initdb" -D "$dir/data" -A trust -U partyrun >"$dir/initdb.log" 2>&1
    # A port that another program holds makes the start fail: try a few.
    started=
    for _ in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 20000))
      if as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >&2; then
        started=1
        break
      fi
    done
    [[ -n "$started" ]] || { echo "PostgreSQL did not start" >&2; exit 1; }
    as_pg "$bin/createdb" -h 127.0.0.1 -p "$port" -U partyrun partyrun >&2
    echo "$port" | as_pg tee "$dir/port" >/dev/null
    echo "postgresql://partyrun@127.0.0.1:$port/partyrun"
    ;;
  stop)
    as_pg "$bin/pg_ctl" -D "$dir/data" -m fast stop
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
