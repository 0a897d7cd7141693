#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds.
# Usage: scripts/setup.sh [BUILD_DIR] [extra cmake args...]
#        scripts/setup.sh --packages   (only the packages: what CI's checks need before a build)
# PARTYRUN_WERROR=1 builds with warnings as errors (CI does), =0 without; unset keeps what the
# build folder was configured with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages_only=false
if [[ "${1:-}" == "--packages" ]]; then
  packages_only=true
  shift
fi
build=${1:-$root/build}
shift || true

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < "$root/scripts/packages.txt"

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing packages; run this once, then try again:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
if $packages_only; then exit 0; fi

# Heavy translation units (the HTTP server, coroutine-rich game code) take over 1 GiB each: keep
# the parallel compile jobs within memory as well as cores.
jobs=$(nproc)
mem_gib=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo)
if ((mem_gib / 2 < jobs)); then jobs=$((mem_gib / 2 > 0 ? mem_gib / 2 : 1)); fi
cmake_args=("$@")
case "${PARTYRUN_WERROR:-}" in
  "") ;;
  1 | ON | on) cmake_args+=(-DPARTYRUN_WERROR=ON) ;;
  0 | OFF | off) cmake_args+=(-DPARTYRUN_WERROR=OFF) ;;
  *)
    echo "setup: PARTYRUN_WERROR must be 1 or 0, not \"$PARTYRUN_WERROR\"" >&2
    exit 2
    ;;
esac
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
elif ((${#cmake_args[@]})); then
  cmake "$build" "${cmake_args[@]}"
fi
# PARTYRUN_BUILD_TARGETS (space-separated) builds only those targets.
targets=()
for t in ${PARTYRUN_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
