#!/usr/bin/env bash
# Pictures of the lobby's shop in a window on a virtual display: the real room service and backend
# on loopback (every new account starting with 700 premium coins), the window's player driven
# through its screens (partyrun --client): register, sign in, open the shop, tap a card, ask to buy
# an item the coins do not cover, then buy one they do.
#   tools/screenshot/shop.sh OUT_DIR [BUILD_DIR]
# With HANDHELD=1 the game plays as a phone does (--handheld: touch, the mouse as the finger).
# Writes OUT_DIR/lobby.png, shop.png, purchase.png, confirmation.png, not-enough-coins.png, purchased.png.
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
  if [[ -n "${SHOP_SHOTS_KEEP:-}" ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
python3 - "$root" "$work/backend.json" <<'PY'
import json, sys
root, target = sys.argv[1], sys.argv[2]
settings = json.load(open(root + "/data/config/default-settings.json"))
# The folders it names are relative to the file, which moves here.
server = settings.setdefault("server", {})
server["itemDataDir"] = root + "/data/resources/DATA"
server["mapDataDir"] = root + "/data/resources/DATA/Map Data"
server["metricsPort"] = -1
server.setdefault("accounts", {})["startingBalances"] = {"crown": 12, "zumCoin": 700, "goldCoin": 340}
json.dump(settings, open(target, "w"))
PY
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/apps/partyrun-rooms/partyrun-rooms" --port "$port" --bind 127.0.0.1 --region asia \
  >"$work/rooms.log" 2>&1 &
pids+=($!)
"$build/apps/partyrun-backend/partyrun-backend" --port 0 --bind 127.0.0.1 \
  --db "$work/backend.sqlite" --config "$work/backend.json" >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "listening on http://" "$work/backend.log" && break
  sleep 0.1
done
url=$(grep "listening on http://" "$work/backend.log" | grep -o "http://127.0.0.1:[0-9]*" | head -1)
device=()
[[ -n "${HANDHELD:-}" ]] && device=(--handheld)
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" "${device[@]}" --backend "$url" --rooms "127.0.0.1:$port" --client \
  --user-data "$work/window" \
  --seed 1 <"$work/window.in" >"$work/window.out" 2>"$work/window.err" &
pids+=($!)
# Waits until a line of the client's output matches the Python expression over `s`.
await() {
  python3 - "$work/window.out" "$1" <<'PY'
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
sys.exit("timed out waiting for " + test)
PY
}
# Asks for the text at PATH and waits until it reads TEXT.
await_text() {
  for _ in $(seq 50); do
    echo "text $1" >&3
    sleep 0.2
    if python3 - "$work/window.out" "$1" "$2" <<'PY'; then return 0; fi
import json, sys
path, where, want = sys.argv[1:4]
seen = [json.loads(l) for l in open(path) if l.startswith("{")]
texts = [s["text"] for s in seen if s.get("event") == "text" and s.get("path") == where]
sys.exit(0 if texts and texts[-1] == want else 1)
PY
  done
  echo "$0: $1 never read $2" >&2
  exit 1
}
shop=Canvas/Shop
cards=$shop/Panel/Window/List/Content
info=$shop/Notification/Box/Info
await 's["event"] == "state" and s["scene"] == "AuthUser"' >/dev/null
echo "register buyer buyer@example.com secret-buyer" >&3
await 's["event"] == "state" and s["warning"] == "Account Created!"' >/dev/null
echo "signin buyer secret-buyer" >&3
await 's["event"] == "state" and s["scene"] == "Lobby" and s["profile"] == "buyer"' >/dev/null
sleep 2
echo "screenshot $out/lobby.png" >&3
sleep 1
echo "click $shop/OpenButton" >&3
await_text "$shop/Panel/Window/Coins/Value" 700
echo "screenshot $out/shop.png" >&3
sleep 1
echo "click $cards/Card_Skin_2" >&3
sleep 1
echo "screenshot $out/purchase.png" >&3
sleep 1
echo "click $shop/PurchasePanel/Window/BuyButton" >&3
await_text "$info" "Are you sure want to buy this item for <sprite name=ZumCoin> 900?"
sleep 1  # the pop-up has popped
echo "screenshot $out/confirmation.png" >&3
sleep 1
echo "click $shop/Notification/Box/PurchaseButton" >&3
await_text "$info" "Sorry you dont have enough coins :("
sleep 1
echo "screenshot $out/not-enough-coins.png" >&3
sleep 1
echo "click $shop/Notification/Box/PurchaseButton" >&3
echo "click $shop/PurchasePanel/Window/CloseButton" >&3
echo "click $cards/Card_Skin_5" >&3
echo "click $shop/PurchasePanel/Window/BuyButton" >&3
await_text "$info" "Are you sure want to buy this item for <sprite name=ZumCoin> 250?"
echo "click $shop/Notification/Box/PurchaseButton" >&3
await_text "$info" "Purchase Complete! :)"
# The cards are rebuilt from the profile the backend answers next.
await_text "$cards/Card_Skin_5/Owned" "OWNED"
await_text "$shop/Panel/Window/Coins/Value" 450
echo "screenshot $out/purchased.png" >&3
sleep 1
echo "quit" >&3
sleep 1
ls "$out/lobby.png" "$out/shop.png" "$out/purchase.png" "$out/confirmation.png" "$out/not-enough-coins.png" \
  "$out/purchased.png"
