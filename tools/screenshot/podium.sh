#!/usr/bin/env bash
# A picture of the podium with its stand-in finalists and the winner's crown, on a virtual display.
#   tools/screenshot/podium.sh OUT.png [FRAMES] [PARTYRUN]
# FRAMES defaults to 150 (3 s: the celebration has begun); PARTYRUN to build/partyrun.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT.png [FRAMES] [PARTYRUN]" >&2
  exit 2
fi
exec "$root/tools/screenshot/run.sh" "$1" "${2:-150}" "${3:-$root/build/partyrun}" -- --scene Winner
