#!/usr/bin/env bash
# A picture of the results of a match as the scene shows itself outside one: a first place whose
# gold is counting up, on a virtual display.
#   tools/screenshot/result.sh OUT.png [FRAMES] [PARTYRUN]
# FRAMES defaults to 38 (0.76 s: the count-up is three quarters through); PARTYRUN to
# build/partyrun.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUT.png [FRAMES] [PARTYRUN]" >&2
  exit 2
fi
exec "$root/tools/screenshot/run.sh" "$1" "${2:-38}" "${3:-$root/build/partyrun}" -- --scene Result
