#!/usr/bin/env bash
# A picture of the qualification stands while the eliminated fall, on a virtual display.
#   tools/screenshot/qualification.sh OUT.png [SECONDS] [PARTYRUN]
# The scene is played on its own, outside any room, from a copy of the content in which its
# QualifiedManager is given twenty names to stand and ten to stay up (previewNames and
# previewQualified); SECONDS (default 3.1) of simulated time after the scene starts is the moment
# pictured: the drum roll lasts 2 s, then a platform breaks every 0.2 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT.png [SECONDS] [PARTYRUN]" >&2
  exit 2
fi
out=$1
seconds=${2:-3.1}
game=${3:-$root/build/partyrun}
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_tools xvfb-run python3
require_game "$game"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
python3 - "$work/data" <<'PY'
import json, pathlib, sys
data = pathlib.Path(sys.argv[1])
names = [l.strip() for l in (data / "resources/DATA/RandomNameList/RandomName.txt").read_text().splitlines() if l.strip()][:20]
scene = json.loads((data / "scenes/Qualification.json").read_text())
for entry in scene["objects"]:
    for component in entry.get("components", []):
        if component["type"] == "QualifiedManager":
            component["fields"]["previewNames"] = names
            component["fields"]["previewQualified"] = names[1::2]
(data / "scenes/QualificationPreview.json").write_text(json.dumps(scene))
PY
frames=$(python3 -c "print(round(float('$seconds') * 50))")
mkdir -p "$(dirname "$out")" "$work/user"
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data "$work/data" --user-data "$work/user" --seed 1 \
  --scene QualificationPreview --screenshot "$out" --frames "$frames"
echo "$out"
