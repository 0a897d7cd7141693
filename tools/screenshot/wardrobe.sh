#!/usr/bin/env bash
# Pictures of the item catalogue on characters, on a virtual display: twenty characters in
# different skins, accessories and effects with their name tags on RampRush's start pad, and a
# close-up of three characters wearing an accessory at the head, the face and the body point.
#   tools/screenshot/wardrobe.sh OUTDIR [PARTYRUN]
# The scenes are written into a copy of the content: RampRush without its HUD, spawner and round
# controller, with the characters placed as display characters (dressed on start).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTDIR [PARTYRUN]" >&2
  exit 2
fi
outdir=$1
game=${2:-$root/build/partyrun}
for tool in xvfb-run python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$0: $tool is missing" >&2
    exit 3
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
mkdir -p "$outdir"
python3 - "$work/data" <<'PY'
import json, pathlib, sys
data = pathlib.Path(sys.argv[1])
names = [l.strip() for l in (data / "resources/DATA/RandomNameList/RandomName.txt").read_text().splitlines()]
def items(kind):
    folder = data / "resources/DATA" / (kind + " Data")
    return sorted(json.loads(f.read_text())["property"]["itemName"] for f in folder.glob("*.json"))
skins, accessories, effects = items("Skin"), items("Accessory"), items("Effect")

def character(name, tag, position, skin, accessory, effect, turn=180):
    return {"template": "Player", "name": name, "position": position, "rotation": [0, turn, 0],
            "overrides": [
                {"component": "PlayerSkin", "fields": {"skinName": skin, "accessoryName": accessory,
                                                       "effectName": effect, "dressOnStart": True}},
                {"component": "PlayerMovement", "fields": {"holdForRound": False}},
                {"path": "NameTag/Name", "component": "Text", "fields": {"text": tag}}]}

def scene(camera, rotation, characters):
    course = json.loads((data / "scenes/RampRush.json").read_text())
    for entry in course["objects"]:
        if entry.get("template") == "MapKit":
            entry.setdefault("overrides", []).extend([
                {"path": "Canvas", "active": False},
                {"path": "Spawner", "active": False},
                {"path": "GameManager", "active": False},
                {"path": "IntroCamera", "active": False},
                {"path": "MainCamera", "position": camera, "rotation": rotation}])
    course["objects"].extend(characters)
    return course

crowd = []
for i in range(20):
    row, col = divmod(i, 5)
    crowd.append(character(f"Runner{i:02d}", names[i], [-6 + 3 * col, 0.9, 1 + 3.2 * row],
                           skins[i % len(skins)], accessories[(i * 3) % len(accessories)] if i % 4 else "",
                           effects[i % len(effects)]))
(data / "scenes/Wardrobe.json").write_text(json.dumps(scene([0, 3.6, -6], [18, 0, 0], crowd)))
close = [character("HeadPoint", "Top Hat", [-1.1, 0.9, 0], "Tiger", "Top Hat", "Dust", 180),
         character("FacePoint", "Goggles", [0, 0.9, 0], "Frog", "Goggles", "Dust", 180),
         character("BodyPoint", "Jetpack", [1.1, 0.9, 0], "Astronaut", "Jetpack", "Dust", 35)]
(data / "scenes/WardrobeCloseUp.json").write_text(json.dumps(scene([0, 1.6, -3.2], [8, 0, 0], close)))
PY
for shot in Wardrobe WardrobeCloseUp; do
  mkdir -p "$work/user-$shot"
  xvfb-run -a -s "-screen 0 1280x720x24" \
    "$game" --data "$work/data" --user-data "$work/user-$shot" --seed 1 \
    --scene "$shot" --screenshot "$outdir/$shot.png" --frames 30
  echo "$outdir/$shot.png"
done
