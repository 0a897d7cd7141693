#!/usr/bin/env bash
# Pictures of the lobby and of a private room with two players, in a window on a virtual display:
# the real room service and backend on loopback, a headless second player, and the window's
# player driven through its screens (partyrun --client): register, sign in, the lobby, create a
# room, the second player joins by its code.
#   tools/screenshot/lobby.sh OUT_DIR [BUILD_DIR]
# Writes OUT_DIR/lobby.png and OUT_DIR/room.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
begin_server_pictures "$@"
start_servers "$work"
mkfifo "$work/window.in" "$work/guest.in"
exec 3<>"$work/window.in" 4<>"$work/guest.in"
common=(--backend "$backend_url" --rooms "127.0.0.1:$rooms_port" --client)
spawn xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" "${common[@]}" --user-data "$work/window" --seed 1 <"$work/window.in" \
  >"$work/window.out" 2>"$work/window.err"
spawn "$game" --headless "${common[@]}" --user-data "$work/guest" --seed 2 <"$work/guest.in" \
  >"$work/guest.out" 2>"$work/guest.err"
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
