#!/usr/bin/env bash
# A picture of every moving piece and surface on a small yard of the map kit, from the first
# point of its intro flight, on a virtual display.
#   tools/screenshot/movers.sh OUTDIR [PARTYRUN]
# The yard is written into a copy of the content; nothing under data/ changes. Played without a
# room the turning obstacles turn from the start and the others stand at their placed poses.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTDIR [PARTYRUN]" >&2
  exit 2
fi
outdir=$1
game=${2:-$root/build/partyrun}
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
require_game "$game"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
mkdir -p "$outdir"
python3 - "$work/data/scenes/MoverYard.json" <<'PY'
import json, sys

def body():
    return {"type": "Rigidbody", "fields": {"isKinematic": True}}

def mesh(color, name="Box"):
    return {"type": "MeshRenderer", "fields": {"mesh": name, "color": color}}

def box(size):
    return {"type": "BoxCollider", "fields": {"size": size}}

def piece(name, position, size, color, component, fields=None, rotation=None):
    # Scale 1 on the piece: its size is the collider's and the mesh is a scaled child.
    entry = {"name": name, "position": position,
             "components": [body(), box(size), {"type": component, "fields": fields or {}}],
             "children": [{"name": "Look", "scale": size, "components": [mesh(color)]}]}
    if rotation:
        entry["rotation"] = rotation
    return entry

def surface(name, position, size, color, component, fields=None):
    return {"name": name, "position": position, "scale": size,
            "components": [mesh(color), {"type": "BoxCollider"},
                           {"type": component, "fields": fields or {}}]}

pieces = [
    piece("Shuttle", [-8, 0.5, 20], [4, 0.5, 4], [0.98, 0.82, 0.2, 1], "MovingPlatform",
          {"targetPoints": [[-8, 0.5, 30]]}),
    piece("Lift", [-2.5, 0.25, 20], [4, 0.5, 4], [0.2, 0.75, 0.78, 1], "UpDownObstacle"),
    {"name": "Swing", "position": [3, 9, 22],
     "components": [body(), {"type": "Pendulum"}, {"type": "CarryRigidBodies"}],
     "children": [
         {"name": "Rope", "position": [0, -3.5, 0], "scale": [0.2, 7, 0.2],
          "components": [mesh([0.5, 0.35, 0.2, 1], "Cylinder")]},
         {"name": "Bob", "position": [0, -7.5, 0], "components": [box([3, 1, 3])],
          "children": [{"name": "Look", "scale": [3, 1, 3],
                        "components": [mesh([0.93, 0.3, 0.55, 1])]}]}]},
    piece("Turntable", [9, 0.25, 20], [6, 0.5, 6], [0.6, 0.45, 0.9, 1], "RotatingPlatform",
          rotation=[0, 25, 0]),
    piece("Sweeper", [0, 0.8, 34], [12, 0.6, 0.6], [0.9, 0.2, 0.2, 1], "RotatingObstacle",
          rotation=[0, 35, 0]),
    surface("Belt", [-8, -0.15, 10], [4, 0.5, 6], [0.3, 0.3, 0.35, 1], "ConveyorPlatform"),
    surface("Ice", [-2.5, -0.15, 10], [4, 0.5, 6], [0.75, 0.9, 1, 1], "IceFloor"),
    surface("Slide", [3, 0.5, 10], [4, 0.5, 6], [0.98, 0.55, 0.18, 1], "SlideSurface"),
    surface("Pad", [9, -0.15, 10], [4, 0.5, 6], [0.4, 0.74, 0.34, 1], "ParentOnCollision"),
]
scene = {"objects": [{"template": "MapKit", "overrides": [
    {"path": "Canvas", "active": False},
    {"path": "IntroCamera", "position": [0, 13, -6], "rotation": [32, 0, 0]},
    {"path": "IntroCamera", "component": "CameraPathPlayer", "fields": {
        "points": [[0, 13, -6], [0, 10, 0]], "rotations": [[32, 0, 0], [30, 0, 0]]}},
    {"path": "GameManager", "component": "GameManager", "fields": {"cameraIntro": ""}},
    {"path": "Course", "children": [
        {"template": "Platform", "name": "Yard", "position": [0, -1, 22], "scale": [30, 1, 30],
         "overrides": [{"component": "MeshRenderer", "fields": {"color": [0.36, 0.7, 0.3, 1]}}]}
    ] + pieces}]}]}
json.dump(scene, open(sys.argv[1], "w"))
PY
mkdir -p "$work/user"
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data "$work/data" --user-data "$work/user" --seed 1 \
  --scene MoverYard --screenshot "$outdir/MoverYard.png" --frames 60
echo "$outdir/MoverYard.png"
