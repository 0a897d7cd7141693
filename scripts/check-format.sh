#!/usr/bin/env bash
# Fails when a tracked C++ file is off the repository's .clang-format, naming each such file.
# Fix with: clang-format -i FILE (the command is printed). CLANG_FORMAT names another binary; the
# tree is formatted with clang-format 14 (Debian 12's), and other versions break lines differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
[[ "$version" == 14 ]] || echo "check-format: warning: $clang_format is version $version, not 14" >&2

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.inl')
# --Werror reports every violation as "FILE:LINE:COL: error: code should be clang-formatted".
report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1 >/dev/null) && status=0 || status=$?
mapfile -t off < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
  <<<"$report" | sort -u)

if ((${#off[@]})); then
  echo "check-format: ${#off[@]} file(s) off the repository's .clang-format:" >&2
  printf '  %s\n' "${off[@]}" >&2
  echo "fix with: clang-format -i ${off[*]}" >&2
  exit 1
fi
if ((status != 0)); then
  # Not a format violation (an unreadable file, a bad .clang-format): show what it said.
  echo "$report" >&2
  echo "check-format: $clang_format failed (exit $status)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
