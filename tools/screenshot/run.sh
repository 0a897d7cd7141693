#!/usr/bin/env bash
# Takes a screenshot of the game's window on a virtual display (Xvfb with Mesa's software
# renderer), so pictures can be checked where there is no screen or GPU.
#   tools/screenshot/run.sh OUT.png [FRAMES] [PARTYRUN] [-- more game options]
# FRAMES defaults to 120; PARTYRUN to build/partyrun beside this tree. For example
#   tools/screenshot/run.sh touch.png -- --handheld
# pictures the touch controls.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT.png [FRAMES] [PARTYRUN] [-- game options]" >&2
  exit 2
fi
# Up to three places before "--"; everything after it goes to the game (--handheld, --scene ...).
places=()
while [[ $# -gt 0 && "$1" != "--" && ${#places[@]} -lt 3 ]]; do
  places+=("$1")
  shift
done
if [[ $# -gt 0 && "$1" != "--" ]]; then
  echo "$0: game options go after --" >&2
  exit 2
fi
[[ "${1:-}" == "--" ]] && shift
out=${places[0]}
frames=${places[1]:-120}
game=${places[2]:-$root/build/partyrun}
if ! command -v xvfb-run > /dev/null; then
  echo "$0: xvfb-run is missing (Debian package xvfb)" >&2
  exit 3
fi
# shellcheck source=tools/screenshot/lib.sh
source "$root/tools/screenshot/lib.sh"
require_game "$game"
# A fresh device folder each time, so one run's store and logs do not change the next picture.
userdata=$(mktemp -d)
trap 'rm -rf "$userdata"' EXIT
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data "$root/data" --user-data "$userdata" --seed 1 \
  --screenshot "$out" --frames "$frames" "$@"
