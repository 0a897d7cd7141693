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
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
picture_tools=(curl)
begin_server_pictures "$@"
# The shipped settings with coins enough to buy with; the item records are the game's own.
write_backend_settings "$work/settings.json" zumCoin=3000
start_servers "$work" "$work/settings.json"
url=$backend_url
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
spawn xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --backend "$url" --rooms "127.0.0.1:$rooms_port" --client --user-data "$work/window" \
  --seed 1 <"$work/window.in" >"$work/window.out" 2>"$work/window.err"
await "$work/window.out" 's["scene"] == "AuthUser"' >/dev/null
echo "register dresser dresser@example.com secret-dresser" >&3
await "$work/window.out" 's["warning"] == "Account Created!"' >/dev/null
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
await "$work/window.out" 's["scene"] == "Lobby" and s["profile"] == "dresser"' >/dev/null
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
