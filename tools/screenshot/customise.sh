#!/usr/bin/env bash
# Pictures of the customisation screen, in a window on a virtual display: the real room service
# and backend on loopback, an account registered and signed in through the game's screens, a skin
# and an accessory bought on the backend's buy endpoint, then the screen opened from the lobby and
# the bought items equipped by pressing their cards.
#   tools/screenshot/customise.sh OUT_DIR [BUILD_DIR]
# Writes OUT_DIR/customise-lobby.png (the open button), customise-skin.png, customise-accessory.png, customise-emote.png and
# customise-effect.png.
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
require_tools xvfb-run python3 curl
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
# The shipped settings with coins enough to buy with; the item records are the game's own.
python3 - "$root/data" "$work/settings.json" <<'PY'
import json, sys
data, out = sys.argv[1], sys.argv[2]
settings = json.load(open(data + "/config/default-settings.json"))
settings["server"]["accounts"]["startingBalances"]["zumCoin"] = 3000
settings["server"]["itemDataDir"] = data + "/resources/DATA"
settings["server"]["mapDataDir"] = data + "/resources/DATA/Map Data"
json.dump(settings, open(out, "w"))
PY
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/apps/partyrun-rooms/partyrun-rooms" --port "$port" --bind 127.0.0.1 --region asia \
  >"$work/rooms.log" 2>&1 &
pids+=($!)
"$build/apps/partyrun-backend/partyrun-backend" --port 0 --bind 127.0.0.1 \
  --metrics-port -1 --config "$work/settings.json" --db "$work/backend.sqlite" \
  >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "listening on http://" "$work/backend.log" && break
  sleep 0.1
done
url=$(grep -o "listening on http://127.0.0.1:[0-9]*" "$work/backend.log" | head -1 | cut -d' ' -f3)
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --backend "$url" --rooms "127.0.0.1:$port" --client --user-data "$work/window" \
  --seed 1 <"$work/window.in" >"$work/window.out" 2>"$work/window.err" &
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
            sys.exit(0)
    time.sleep(0.1)
sys.exit("timed out waiting for " + test + " in " + path)
PY
}
await "$work/window.out" 's["scene"] == "AuthUser"'
echo "register dresser dresser@example.com secret-dresser" >&3
await "$work/window.out" 's["warning"] == "Account Created!"'
# The purchases, on the backend's own endpoint with a session of the same account.
jar=$work/cookies.txt
curl -sf -c "$jar" -b "$jar" -d login=dresser -d password=secret-dresser \
  "$url/api/user/attemptlogin" >/dev/null
for item in "Skin 3" "Accessory 2" "Emote 2" "Effect 1"; do
  set -- $item
  reply=$(curl -sf -c "$jar" -b "$jar" -d "item_type=$1" -d "item_id=$2" "$url/api/user/buyitem")
  python3 -c 'import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if r["success"] else r["message"])' "$reply"
done
echo "signin dresser secret-dresser" >&3
await "$work/window.out" 's["scene"] == "Lobby" and s["profile"] == "dresser"'
sleep 2
list=CustomizeCanvas/Screen/Sheet/List/Viewport/Content
tabs=CustomizeCanvas/Screen/Sheet/Tabs
echo "screenshot $out/customise-lobby.png" >&3
sleep 1
echo "click CustomizeCanvas/OpenButton" >&3
echo "click $list/Skin_3" >&3
sleep 3
echo "screenshot $out/customise-skin.png" >&3
sleep 1
echo "click $tabs/Tab1" >&3
echo "click $list/Accessory_2" >&3
sleep 1
echo "screenshot $out/customise-accessory.png" >&3
sleep 1
echo "click $tabs/Tab2" >&3
echo "click $list/Emote_2" >&3
sleep 1
echo "screenshot $out/customise-emote.png" >&3
sleep 1
echo "click $tabs/Tab4" >&3
echo "click $list/Effect_1" >&3
sleep 1
echo "screenshot $out/customise-effect.png" >&3
sleep 1
echo "quit" >&3
sleep 1
ls "$out"/customise-{lobby,skin,accessory,emote,effect}.png
