#!/usr/bin/env bash
# Pictures of a new person's first match, in a window on a virtual display: the real room service
# and backend on loopback, and the window's player driven through its screens (partyrun --client)
# from registration to the lobby's PLAY, a random search that finds no room and starts one with
# bots, the map card, the rounds, the podium, the result and the lobby again.
#   tools/screenshot/first-match.sh OUT_DIR [BUILD_DIR]
# HANDHELD=1 plays it as a phone (touch controls, --handheld).
# Writes OUT_DIR/first-match-NN-WHAT.png, in the order a player sees them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
begin_server_pictures "$@"
trap "exit 1" INT TERM
start_servers "$work"
mkfifo "$work/window.in"
exec 3<>"$work/window.in"
device=()
[[ -n ${HANDHELD:-} ]] && device=(--handheld)
spawn xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" "${device[@]}" --backend "$backend_url" --rooms "127.0.0.1:$rooms_port" --client \
  --user-data "$work/window" --seed 1 <"$work/window.in" >"$work/window.out" 2>"$work/window.err"
# Waits until a state line of the window's output after the first $after lines matches the
# Python expression over `s`; the second argument bounds the wait in seconds. Prints the line and
# leaves its number in $after for the next wait.
after=0
await() {
  local found
  found=$(python3 - "$work/window.out" "$1" "${2:-60}" "$after" <<'PY'
import json, sys, time
path, test, seconds, after = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
end = time.time() + seconds
while time.time() < end:
    for number, line in enumerate(open(path), 1):
        if number <= after:
            continue
        try:
            s = json.loads(line)
        except ValueError:
            continue
        if s.get("event") == "state" and eval(test):
            print(number, line.strip())
            sys.exit(0)
    time.sleep(0.2)
sys.exit("timed out waiting for " + test)
PY
)
  after=${found%% *}
  echo "${found#* }"
}
shot=0
picture() {
  shot=$((shot + 1))
  echo "screenshot $out/first-match-$(printf %02d $shot)-$1.png" >&3
  sleep 1
}
await 's["scene"] == "AuthUser"' >/dev/null || exit 1
sleep 1
picture sign-in
echo "register newcomer newcomer@example.com secret-newcomer" >&3
await 's["warning"] == "Account Created!"' >/dev/null
picture registered
echo "signin newcomer secret-newcomer" >&3
await 's["scene"] == "Lobby" and s["profile"] == "newcomer"' >/dev/null
sleep 2
picture lobby
echo "click Canvas/MainPanel/SearchButton" >&3
sleep 1.5
picture searching
await 's["scene"] == "MapLoader"' 180 >/dev/null
# The card comes with the master's call, a second after everyone is counted ready.
sleep 3
picture map-card
seen=""
# Every scene the match passes through, pictured once it has settled, until the lobby again.
while true; do
  await "s[\"scene\"] not in (\"MapLoader\", \"Lobby\", \"Loading\") and s[\"scene\"] + '#' not in \"$seen\" or s[\"scene\"] == \"Lobby\"" 2400 >"$work/line"
  line=$(cat "$work/line")
  scene=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["scene"])' "$line")
  if [[ $scene == Lobby ]]; then
    sleep 2
    picture lobby-again
    break
  fi
  seen="$seen$scene#"
  case $scene in
    Qualification | Winner | Result) sleep 3 ;;
    *) sleep 12 ;;
  esac
  picture "$(tr '[:upper:]' '[:lower:]' <<<"$scene")"
  # The podium and the result wait for the player.
  case $scene in
    Winner) echo "click Canvas/ContinueButton" >&3 ;;
    Result) sleep 3 && echo "click Canvas/LeaveButton" >&3 ;;
  esac
done
echo "quit" >&3
sleep 1
ls "$out"/first-match-*.png
