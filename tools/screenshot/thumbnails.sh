#!/usr/bin/env bash
# The map thumbnails of the loading view and the tournament cards, rendered from each course by the
# game's renderer on a virtual display: courses.sh pictures every course from the first point of its
# intro flight, and tools/maps/make_map_pictures.py scales those pictures down into
# data/resources/Maps/Thumbnails (and draws the round label icons). Run after a course changes and
# commit what it writes.
#   tools/screenshot/thumbnails.sh [PARTYRUN]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
game=${1:-$root/build/partyrun}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
mapfile -t courses < <(python3 - "$root/data" <<'PY'
import json, pathlib, sys
for record in sorted((pathlib.Path(sys.argv[1]) / "resources/DATA/Map Data").glob("*.json")):
    print(json.loads(record.read_text())["mapName"])
PY
)
"$root/tools/screenshot/courses.sh" "$shots" "$game" "${courses[@]}"
python3 "$root/tools/maps/make_map_pictures.py" --shots "$shots"
