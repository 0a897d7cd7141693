#!/usr/bin/env bash
# Fails when the naming rules of .clang-tidy do not report exactly the names NamingCases.cpp marks
# "off: NAME" on their lines. clang-tidy ignores an option it does not know, so a misspelt key in .clang-tidy
# would otherwise switch a rule off without a word.
set -u
root=$1
clang_tidy=${CLANG_TIDY:-clang-tidy}
cases=$root/tests/conventions/NamingCases.cpp
if ! command -v "$clang_tidy" >/dev/null; then
  echo "$clang_tidy not found (Debian: apt-get install clang-tidy)"
  exit 1
fi
output=$("$clang_tidy" --config-file="$root/.clang-tidy" --quiet "$cases" -- -std=c++20 2>&1)
if grep -q 'error:' <<<"$output"; then
  echo "$output"
  exit 1
fi
# Both as LINE:NAME.
expected=$(awk 'match($0, /\/\/ off: [A-Za-z0-9_]+$/) { print NR ":" substr($0, RSTART + 8) }' "$cases" |
  sort)
reported=$(sed -n "s|^.*NamingCases\.cpp:\([0-9]*\):[0-9]*: warning: [^']*'\([^']*\)'.*\[readability-identifier-naming\]\$|\1:\2|p" \
  <<<"$output" | sort -u)
if [[ "$expected" != "$reported" ]]; then
  echo "marked off but not reported (line:name):"
  comm -23 <(echo "$expected") <(echo "$reported")
  echo "reported but not marked off:"
  comm -13 <(echo "$expected") <(echo "$reported")
  echo "$output" | grep 'warning:'
  exit 1
fi
echo "$(wc -l <<<"$expected") names off the rules reported, the rest accepted"
