#!/usr/bin/env bash
# Pictures of the lobby and of a private room with two players, in a window on a virtual display:
# the real room service and backend on loopback, a headless second player, and the window's
# player driven through its screens (partyrun --client): register, sign in, the lobby, create a
# room, the second player joins by its code.
#   tools/screenshot/lobby.sh OUT_DIR [BUILD_DIR]
# Writes OUT_DIR/lobby.png and OUT_DIR/room.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT_DIR [BUILD_DIR]" >&2
  exit 2
fi
out=$1
build=${2:-$root/build}
game=$build/partyrun
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
require_game "$game"
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/apps/partyrun-rooms/partyrun-rooms" --port "$port" --bind 127.0.0.1 --region asia \
  >"$work/rooms.log" 2>&1 &
pids+=($!)
"$build/apps/partyrun-backend/partyrun-backend" --port 0 --metrics-port -1 --bind 127.0.0.1 \
  --db "$work/backend.sqlite" >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "listening on http://" "$work/backend.log" && break
  sleep 0.1
done
# The game's address, not the health and metrics one logged beside it.
url=$(grep -o "listening on http://127.0.0.1:[0-9]*" "$work/backend.log" | head -1)
url=${url#listening on }
mkfifo "$work/window.in" "$work/guest.in"
exec 3<>"$work/window.in" 4<>"$work/guest.in"
common=(--backend "$url" --rooms "127.0.0.1:$port" --client)
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" "${common[@]}" --user-data "$work/window" --seed 1 <"$work/window.in" \
  >"$work/window.out" 2>"$work/window.err" &
pids+=($!)
"$game" --headless "${common[@]}" --user-data "$work/guest" --seed 2 <"$work/guest.in" \
  >"$work/guest.out" 2>"$work/guest.err" &
pids+=($!)
# Waits until a state line of FILE matches the Python expression over `s`.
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
        if s.get("event") == "state" and eval(test):
            print(line.strip())
            sys.exit(0)
    time.sleep(0.1)
sys.exit("timed out waiting for " + test + " in " + path)
PY
}
for who in window guest; do
  fd=3; [[ $who == guest ]] && fd=4
  await "$work/$who.out" 's["scene"] == "AuthUser"' >/dev/null
  echo "register $who $who@example.com secret-$who" >&$fd
  await "$work/$who.out" 's["warning"] == "Account Created!"' >/dev/null
  echo "signin $who secret-$who" >&$fd
done
await "$work/window.out" 's["scene"] == "Lobby" and s["profile"] == "window"' >/dev/null
await "$work/guest.out" 's["scene"] == "Lobby" and s["profile"] == "guest"' >/dev/null
sleep 2
echo "screenshot $out/lobby.png" >&3
sleep 1
echo "create" >&3
code=$(await "$work/window.out" 'len(s["room"]) == 5' | python3 -c 'import json,sys; print(json.load(sys.stdin)["room"])')
echo "join $code" >&4
await "$work/window.out" 'len(s["players"]) == 2' >/dev/null
sleep 1
echo "screenshot $out/room.png" >&3
sleep 1
echo "leave" >&3
await "$work/window.out" 's["room"] == "" and s["scene"] == "Lobby"' >/dev/null
echo "quit" >&3
echo "quit" >&4
sleep 1
ls "$out/lobby.png" "$out/room.png"
