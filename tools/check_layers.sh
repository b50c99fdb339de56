#!/usr/bin/env bash
# Fails when an include crosses a layer the wrong way:
#   core        never includes Qt, nor anything of gui, tools, bench, tests or fuzz;
#   core/base   includes nothing of core but core/base;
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
check core/base '^\s*#\s*include\s*"core/(config|datastore|engine|exchange|platform|report|installation)/' \
  "core/base includes the rest of core"
check gui '^\s*#\s*include\s*"core/(datastore|platform)/' "gui includes a datastore or platform header"
[ "$status" -eq 0 ] && echo "layers: every include goes the right way"
exit "$status"
