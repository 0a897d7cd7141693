#!/usr/bin/env bash
# Fails, naming the lines, when a folder includes from a folder it must not know.
set -u
root=$1
bad=0
check() {
  local folder=$1 pattern=$2
  [[ -d "$root/$folder" ]] || return 0
  local hits
  hits=$(grep -rnE "#include \"($pattern)/" "$root/$folder" --include='*.h' --include='*.cpp' --include='*.inl' || true)
  if [[ -n "$hits" ]]; then
    echo "$folder/ must not include $pattern/:"
    echo "$hits"
    bad=1
  fi
}
check engine 'game|net|backend'
check net 'game|backend'
check backend 'game|net'
if ((bad)); then exit 1; fi
echo "1 passed, 0 failed"
