#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game on its embedded servers.
# Any arguments go to the game (for example: ./play.sh --headless --seconds 10).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" "$root/build"
exec "$root/build/partyrun" --data "$root/data" "$@"
