#!/usr/bin/env bash
# Fails when an include crosses a layer the wrong way:
#   core        never includes Qt, nor anything of gui, tools, bench, tests or fuzz;
#   core/X      includes only rooms of core below it: base, platform, datastore, config, engine,
#               report, exchange, installation, lowest first;
#   gui         reaches the files only through core's modules, never through core/datastore or
#               core/platform.
# Usage: tools/check_layers.sh [REPOSITORY]   (default: the repository this script is in)
set -euo pipefail
repo="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$repo"

status=0
check() {  # check FOLDER REGEX WHY
  local hits
  hits="$(grep -rnE --include='*.h' --include='*.cpp' "$2" "$1" || true)"
  if [ -n "$hits" ]; then
    echo "$3:"
    echo "$hits" | sed 's/^/  /'
    status=1
  fi
}
check core '^\s*#\s*include\s*<Q' "core includes Qt"
check core '^\s*#\s*include\s*"(gui|tools|bench|tests|fuzz)/' "core includes a higher layer"
# The rooms of core, lowest first: each may include only itself and the rooms before it.
rooms=(base platform datastore config engine report exchange installation)
for ((i = 0; i < ${#rooms[@]} - 1; i++)); do
  above="$(IFS='|'; echo "${rooms[*]:i+1}")"
  check "core/${rooms[i]}" "^\s*#\s*include\s*\"core/($above)/" \
    "core/${rooms[i]} includes a room of core above it"
done
check gui '^\s*#\s*include\s*"core/(datastore|platform)/' "gui includes a datastore or platform header"
[ "$status" -eq 0 ] && echo "layers: every include goes the right way"
exit "$status"
