# Shared by the picture scripts: sourced, not run.

# Exits 3 naming the first of the given commands this machine lacks.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "$0: $tool is missing" >&2
      exit 3
    fi
  done
}

# Exits 2 when there is no game program at the given path.
require_game() {
  if [[ ! -x "$1" ]]; then
    echo "$0: no game program at $1" >&2
    exit 2
  fi
}
