# Shared by the picture scripts: sourced, not run.

# Exits 3 naming the first of the given commands this machine lacks.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "$0: $tool is missing" >&2
      exit 3
    fi
  done
}

# Exits 2 when there is no game program at the given path.
require_game() {
  if [[ ! -x "$1" ]]; then
    echo "$0: no game program at $1" >&2
    exit 2
  fi
}

# Background processes started by spawn, each the leader of a session of its own.
spawned=()
# Tools a picture script needs beyond xvfb-run and python3, named before begin_server_pictures.
picture_tools=()

# Starts a command in the background in a session of its own and remembers it, so that
# stop_spawned ends it with everything it started (xvfb-run leaves its display and the game
# behind when only its shell is killed). Redirections on the call apply to the command; its
# standard input is named, since a background command's would otherwise be /dev/null.
spawn() {
  setsid "$@" <&0 &
  spawned+=($!)
}

# Ends every spawned session and waits for them.
stop_spawned() {
  local pid
  for pid in "${spawned[@]}"; do
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

# Writes the shipped settings to OUT with the item and map folders of this checkout and no
# metrics listener; each further KIND=AMOUNT sets an account's starting balance of that kind.
write_backend_settings() {
  python3 - "$root/data" "$@" <<'PY'
import json, sys
data, out, balances = sys.argv[1], sys.argv[2], sys.argv[3:]
settings = json.load(open(data + "/config/default-settings.json"))
server = settings.setdefault("server", {})
# The folders the file names are relative to it, and it moves.
server["itemDataDir"] = data + "/resources/DATA"
server["mapDataDir"] = data + "/resources/DATA/Map Data"
server["metricsPort"] = -1
starting = server.setdefault("accounts", {}).setdefault("startingBalances", {})
for pair in balances:
    kind, amount = pair.split("=")
    starting[kind] = int(amount)
json.dump(settings, open(out, "w"))
PY
}

# Starts the room service and the backend on loopback, their logs and database under WORK, the
# backend with SETTINGS when given; sets rooms_port and backend_url.
start_servers() {
  local work=$1 settings=${2:-}
  rooms_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  spawn "$build/apps/partyrun-rooms/partyrun-rooms" --port "$rooms_port" --bind 127.0.0.1 \
    --metrics-port -1 --region asia >"$work/rooms.log" 2>&1
  local config=()
  [[ -n "$settings" ]] && config=(--config "$settings")
  spawn "$build/apps/partyrun-backend/partyrun-backend" --port 0 --bind 127.0.0.1 \
    --metrics-port -1 "${config[@]}" --db "$work/backend.sqlite" >"$work/backend.log" 2>&1
  for _ in $(seq 100); do
    grep -q "listening on http://" "$work/backend.log" && break
    sleep 0.1
  done
  # The game's address, not the health and metrics one when the settings ask for it too.
  backend_url=$(grep -o "\] listening on http://127.0.0.1:[0-9]*" "$work/backend.log" | head -1 |
    grep -o "http://.*")
  if [[ -z "$backend_url" ]]; then
    echo "$0: the backend did not start; its log:" >&2
    cat "$work/backend.log" >&2
    exit 1
  fi
}

# Waits until a JSON line of FILE matches the Python expression over `s` (a line without the
# keys it reads does not match) and prints that line; exits after 60 s.
await() {
  python3 - "$1" "$2" <<'PY'
import json, sys, time
path, test = sys.argv[1], sys.argv[2]
for _ in range(600):
    for line in open(path):
        try:
            s = json.loads(line)
        except ValueError:
            continue
        try:
            if eval(test):
                print(line.strip())
                sys.exit(0)
        except (KeyError, TypeError):
            pass
    time.sleep(0.1)
sys.exit("timed out waiting for " + test + " in " + path)
PY
}

# The start of a picture script run as `SCRIPT OUT_DIR [BUILD_DIR]` against the real servers:
# sets out, build and game from the arguments, checks the game program and the given tools,
# makes OUT_DIR and a work folder ($work), and on exit stops everything spawned and removes the
# work folder (kept, and named, when SHOTS_KEEP is set).
begin_server_pictures() {
  if [[ $# -lt 1 ]]; then
    echo "usage: $0 OUT_DIR [BUILD_DIR]" >&2
    exit 2
  fi
  out=$1
  build=${2:-$root/build}
  game=$build/partyrun
  require_tools xvfb-run python3 "${picture_tools[@]}"
  require_game "$game"
  mkdir -p "$out"
  work=$(mktemp -d)
  trap end_server_pictures EXIT
}

end_server_pictures() {
  stop_spawned
  if [[ -n ${SHOTS_KEEP:-} ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
