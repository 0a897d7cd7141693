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
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
begin_server_pictures "$@"
write_backend_settings "$work/backend.json" crown=12 zumCoin=700 goldCoin=340
start_servers "$work" "$work/backend.json"
device=()
[[ -n "${HANDHELD:-}" ]] && device=(--handheld)
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
spawn xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" "${device[@]}" --backend "$backend_url" --rooms "127.0.0.1:$rooms_port" --client \
  --user-data "$work/window" \
  --seed 1 <"$work/window.in" >"$work/window.out" 2>"$work/window.err"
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
await "$work/window.out" 's["event"] == "state" and s["scene"] == "AuthUser"' >/dev/null
echo "register buyer buyer@example.com secret-buyer" >&3
await "$work/window.out" 's["event"] == "state" and s["warning"] == "Account Created!"' >/dev/null
echo "signin buyer secret-buyer" >&3
await "$work/window.out" 's["event"] == "state" and s["scene"] == "Lobby" and s["profile"] == "buyer"' >/dev/null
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
