#!/usr/bin/env bash
# A picture of the loading view between rounds, on a virtual display: the map loader scene alone
# (no room, so this peer draws the next map itself) with the match state placed in it, taken once
# the chosen map's card has faded in and before the map is loaded.
#   tools/screenshot/loading.sh OUT.png [PARTYRUN] [SECONDS]
# SECONDS (default 3) of simulated time pass before the picture; the card is fully shown from
# about 2.2 s on and the map loads at 4.5 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT.png [PARTYRUN] [SECONDS]" >&2
  exit 2
fi
out=$1
game=${2:-$root/build/partyrun}
seconds=${3:-3}
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
require_game "$game"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
python3 - "$work/data/scenes" <<'PY'
import json, pathlib, sys
scenes = pathlib.Path(sys.argv[1])
scene = json.loads((scenes / "MapLoader.json").read_text())
# The match state normally comes with the match; the counter is written only in a room, so the
# picture shows a room that is filling up.
scene["objects"].insert(0, {"template": "RunTimeManager"})
for entry in scene["objects"]:
    if entry.get("template") == "LoadingMapScreen":
        entry.setdefault("overrides", []).append(
            {"path": "View/Players/PlayerInMatch", "component": "Text", "fields": {"text": "17/20"}})
(scenes / "LoadingShot.json").write_text(json.dumps(scene))
PY
mkdir -p "$(dirname "$out")" "$work/user"
frames=$(python3 -c "print(round($seconds * 50))")
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data "$work/data" --user-data "$work/user" --seed 1 \
  --scene LoadingShot --screenshot "$out" --frames "$frames"
echo "$out"
