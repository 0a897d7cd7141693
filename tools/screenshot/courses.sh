#!/usr/bin/env bash
# One picture per course, from the first point of its intro flight, on a virtual display.
#   tools/screenshot/courses.sh OUTDIR [PARTYRUN] [COURSE...]
# PARTYRUN defaults to build/partyrun beside this tree; COURSE to every course with a spawner.
# Until its round's intro begins the round controller keeps the intro camera switched off (and a
# round hides its HUD), so the pictures are taken from a copy of the content in which the
# controller does not know that camera and the HUD is left out (switched off, for a course built
# on the map kit).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTDIR [PARTYRUN] [COURSE...]" >&2
  exit 2
fi
outdir=$1
game=${2:-$root/build/partyrun}
shift $(( $# < 2 ? $# : 2 ))
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
require_game "$game"
courses=("$@")
if [[ ${#courses[@]} -eq 0 ]]; then
  mapfile -t courses < <(grep -lE '"SpawnPlayers"|"template": "MapKit"' "$root"/data/scenes/*.json | xargs -n1 basename | sed 's/\.json$//')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
mkdir -p "$outdir"
for course in "${courses[@]}"; do
  python3 - "$work/data/scenes/$course.json" <<'PY'
import json, sys
path = sys.argv[1]
scene = json.load(open(path))
scene["objects"] = [e for e in scene["objects"] if e.get("template") != "MatchHud"]
for entry in scene["objects"]:
    if entry.get("template") == "MapKit":
        entry.setdefault("overrides", []).extend([
            {"path": "Canvas", "active": False},
            {"path": "GameManager", "component": "GameManager", "fields": {"cameraIntro": ""}}])
    for component in entry.get("components", []):
        if component["type"] == "GameManager":
            component["fields"]["cameraIntro"] = ""
json.dump(scene, open(path, "w"))
PY
  mkdir -p "$work/user-$course"
  xvfb-run -a -s "-screen 0 1280x720x24" \
    "$game" --data "$work/data" --user-data "$work/user-$course" --seed 1 \
    --scene "$course" --screenshot "$outdir/$course.png" --frames 30
  echo "$outdir/$course.png"
done
