#!/usr/bin/env bash
# Installs what is missing, builds, starts the servers the tests use and runs every test.
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  an ASan + UBSan build in build-sanitize/
# Extra arguments go to ctest (for example: ./test.sh -R engine_core).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=$root/build
cmake_args=()
if [[ "${1:-}" == "--sanitize" ]]; then
  build=$root/build-sanitize
  cmake_args=(-DPARTYRUN_SANITIZE=ON)
  shift
fi
"$root/scripts/setup.sh" "$build" "${cmake_args[@]}"

# A throwaway PostgreSQL for the store tests; without it those cases report themselves skipped.
pg_env=$("$root/scripts/pg-test-server.sh" start "$build/pg" 2>"$build/pg-start.log" || true)
if [[ -n "$pg_env" ]]; then
  export PARTYRUN_TEST_PG="$pg_env"
  trap '"$root/scripts/pg-test-server.sh" stop "$build/pg" >/dev/null 2>&1 || true' EXIT
else
  echo "test: no PostgreSQL for the tests (see $build/pg-start.log); its cases will be skipped"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
