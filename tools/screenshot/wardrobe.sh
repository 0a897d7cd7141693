#!/usr/bin/env bash
# Pictures of the item catalogue on characters that the game's own spawner put in place, on a
# virtual display: a full room of twenty on RampRush's start (the player and nineteen bots named
# from the bot name list, each in a look of its own that the room records for its nickname), seen
# from the front and from the map kit's camera place behind it, and a close-up of three wearing an
# accessory at the head, the face and the body point.
#   tools/screenshot/wardrobe.sh OUTDIR [WARDROBE]
# WARDROBE defaults to build/partyrun-wardrobe beside this tree. The course is played from a copy
# of the content with its HUD, round controller and intro flight switched off (the round would
# fly the camera over the course), the characters held in place as a round holds them before its
# start, and the main camera facing the start; the close-up's copy has three spawn points of its
# own, the third turned so that the back shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTDIR [WARDROBE]" >&2
  exit 2
fi
outdir=$1
wardrobe=${2:-$root/build/partyrun-wardrobe}
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
if [[ ! -x "$wardrobe" ]]; then
  echo "$0: no program at $wardrobe" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
mkdir -p "$outdir"
python3 - "$work" <<'PY'
import json, pathlib, sys
work = pathlib.Path(sys.argv[1])
data = work / "data"
def items(kind):
    folder = data / "resources/DATA" / (kind + " Data")
    return sorted(json.loads(f.read_text())["property"]["itemName"] for f in folder.glob("*.json"))
skins, accessories, effects = items("Skin"), items("Accessory"), items("Effect")

# Twenty looks, no two alike from the front: every skin once (three without an accessory), then
# the first five again, each with an accessory its first wearer does not have.
crowd = [{"skin": skins[i % len(skins)],
          "accessory": "" if i in (4, 9, 14) else accessories[i % len(accessories)],
          "effect": effects[i % len(effects)]} for i in range(20)]
(work / "crowd.json").write_text(json.dumps(crowd, indent=1))
close = [{"skin": "Tiger", "accessory": "Top Hat", "effect": "Dust"},
         {"skin": "Frog", "accessory": "Goggles", "effect": "Dust"},
         {"skin": "Astronaut", "accessory": "Jetpack", "effect": "Dust"}]
(work / "close.json").write_text(json.dumps(close, indent=1))

def scene(name, camera, rotation, spawner=None):
    course = json.loads((data / "scenes/RampRush.json").read_text())
    for entry in course["objects"]:
        if entry.get("template") == "MapKit":
            overrides = entry.setdefault("overrides", [])
            overrides.extend([
                {"path": "Canvas", "active": False},
                {"path": "GameManager", "active": False},
                {"path": "IntroCamera", "active": False},
                {"path": "MainCamera", "position": camera, "rotation": rotation}])
            if spawner:
                overrides.append({"path": "Spawner", "component": "SpawnPlayers", "fields": spawner})
    (data / "scenes" / (name + ".json")).write_text(json.dumps(course))

# Held where the spawner put them, as the round holds everyone until its start (the round
# controller, which would do it, is switched off).
template = json.loads((data / "templates/Player.json").read_text())
for component in template["object"]["components"]:
    if component["type"] == "PlayerMovement":
        component.setdefault("fields", {})["canMove"] = False
(data / "templates/Player.json").write_text(json.dumps(template))

# The start's spawn points face down the course (+z), four rows of five from z = 3 to z = -6.
scene("WardrobeCrowd", [0, 7, 7.5], [40, 180, 0])
# The same room from the map kit's own camera place behind the start, where the tags of four rows
# would stand on one another.
scene("WardrobeCrowdBehind", [0, 6, -16], [16, 0, 0])
points = [{"position": [-1.1, 1, 0], "rotation": [0, 0, 0]},
          {"position": [0, 1, 0], "rotation": [0, 0, 0]},
          {"position": [1.1, 1, 0], "rotation": [0, 145, 0]}]
scene("WardrobeCloseUp", [0, 1.7, 3.3], [8, 180, 0], {"spawnPoints": points})
PY
for shot in Crowd CrowdBehind CloseUp; do
  looks=$work/$([[ $shot == CloseUp ]] && echo close || echo crowd).json
  xvfb-run -a -s "-screen 0 1280x720x24" \
    "$wardrobe" --data "$work/data" --user-data "$work/user-$shot" --seed 1 \
    --scene "Wardrobe$shot" --looks "$looks" --screenshot "$outdir/Wardrobe$shot.png"
  echo "$outdir/Wardrobe$shot.png"
done
