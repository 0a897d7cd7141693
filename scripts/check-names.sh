#!/usr/bin/env bash
# Checks the names in the C++ code against the house rules (.clang-tidy, docs/conventions.md):
# clang-tidy with readability-identifier-naming alone, over every source file of the build, its
# headers included, except the files listed in scripts/names-legacy.txt (they predate the check;
# a file leaves the list once its names are fixed, and never joins it again). Each name off the
# rules is printed as FILE:LINE:COL: message; the exit status is 1 when there is any.
#
# Usage: scripts/check-names.sh [--list-failing] [BUILD_DIR]
#   BUILD_DIR defaults to build/; it needs compile_commands.json, and after a build it also checks
#   headers that only listed sources include. --list-failing ignores the list and prints every
#   file with a name off the rules (how the list was made; not a way to grow it).
# CLANG_TIDY names another binary; NAMES_JOBS the number of parallel clang-tidy runs (nproc).
set -euo pipefail
mode=check
if [[ "${1:-}" == "--list-failing" ]]; then
  mode=list
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
legacy_list=$root/scripts/names-legacy.txt
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${NAMES_JOBS:-$(nproc)}

if ! command -v "$clang_tidy" >/dev/null; then
  echo "check-names: $clang_tidy not found (Debian: apt-get install clang-tidy)" >&2
  exit 2
fi
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "check-names: no $build/compile_commands.json; configure the build first" >&2
  exit 2
fi

# Repository-relative paths of the files that predate the check.
declare -A legacy=()
if [[ "$mode" == check && -f "$legacy_list" ]]; then
  while read -r path; do
    [[ -z "$path" || "$path" == \#* ]] && continue
    legacy[$path]=1
  done <"$legacy_list"
fi

# Every translation unit of the build that is a source file of the repository.
mapfile -t sources < <(sed -n 's|^ *"file": "'"$root"'/\(.*\)",\{0,1\}$|\1|p' \
  "$build/compile_commands.json" | sort -u)
checked=()
declare -A is_checked=()
for src in "${sources[@]}"; do
  [[ -n "${legacy[$src]:-}" ]] && continue
  checked+=("$src")
  is_checked[$src]=1
done

# A header is checked through the sources that include it. One that only listed sources include
# would go unchecked, so one of those sources is run for it too (its own names are not reported).
# Ninja's dependency log says which source includes which header; before a build there is none.
if [[ -f "$build/.ninja_deps" ]] && command -v ninja >/dev/null; then
  declare -A covered=() includer=()
  while IFS=$'\t' read -r src header; do
    if [[ -n "${is_checked[$src]:-}" ]]; then
      covered[$header]=1
    elif [[ -z "${includer[$header]:-}" ]]; then
      includer[$header]=$src
    fi
  done < <(ninja -C "$build" -t deps 2>/dev/null | awk -v build="$build" -v root="$root/" '
    function normal(p,   n, parts, out, i, k) {
      if (substr(p, 1, 1) != "/") p = build "/" p
      n = split(p, parts, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k > 0) k--; continue }
        out[++k] = parts[i]
      }
      p = ""
      for (i = 1; i <= k; i++) p = p "/" out[i]
      return p
    }
    /^[^ ].*: #deps/ { first = 1; next }
    /^    / {
      p = normal($1)
      if (index(p, root) != 1) next
      p = substr(p, length(root) + 1)
      if (first) { src = p; first = 0; next }
      if (p ~ /\.(h|inl)$/) print src "\t" p
    }')
  while read -r header; do
    [[ -n "${legacy[$header]:-}" || -n "${covered[$header]:-}" ]] && continue
    src=${includer[$header]:-}
    [[ -z "$src" || -n "${is_checked[$src]:-}" ]] && continue
    checked+=("$src")
    is_checked[$src]=1
  done < <(cd "$root" && git ls-files -- '*.h' '*.inl')
fi

# Headers of the repository only: not system or third-party ones, not the generated ones.
root_re=$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$root")
header_filter="^$root_re/(engine|net|game|backend|apps|tests|bench|tools)/"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
start=$SECONDS
# One clang-tidy per source, each writing its own report, so parallel output never interleaves.
# -Wno-error: the build's -Werror is for g++'s warnings; clang's own are not this check's business.
printf '%s\n' "${checked[@]}" | (cd "$root" && xargs -P "$jobs" -I{} sh -c '
  report="$1/$(printf %s "$2" | tr / _).txt"
  "$3" -p "$4" --quiet --header-filter="$5" --extra-arg=-Wno-error "$2" >"$report" 2>&1 ||
    echo "$2" >>"$1/failed.lst"
' sh "$out" {} "$clang_tidy" "$build" "$header_filter")

# clang-tidy exits non-zero on a compile error; name warnings alone leave it at zero.
if [[ -s "$out/failed.lst" ]]; then
  echo "check-names: clang-tidy could not read these sources:" >&2
  while read -r src; do
    echo "== $src" >&2
    grep -E 'error:' "$out/$(printf %s "$src" | tr / _).txt" | head -20 >&2 || true
  done <"$out/failed.lst"
  exit 1
fi

mapfile -t problems < <(cat "$out"/*.txt 2>/dev/null |
  sed -n 's|^'"$root"'/\([^:]*\):\([0-9]*\):\([0-9]*\): warning: \(.*\) \[readability-identifier-naming\]$|\1:\2:\3: \4|p' |
  sort -u -t: -k1,1 -k2,2n -k3,3n)
if [[ "$mode" == list ]]; then
  for line in "${problems[@]}"; do echo "${line%%:*}"; done | sort -u
  exit 0
fi
report=()
for line in "${problems[@]}"; do
  [[ -n "${legacy[${line%%:*}]:-}" ]] && continue
  report+=("$line")
done

seconds=$((SECONDS - start))
if ((${#report[@]})); then
  printf '%s\n' "${report[@]}"
  echo "check-names: ${#report[@]} name(s) off the rules in docs/conventions.md (\"Names\")" >&2
  exit 1
fi
echo "check-names: ${#checked[@]} sources and their headers follow the naming rules" \
  "(${#legacy[@]} files predate the check; ${seconds}s)"
