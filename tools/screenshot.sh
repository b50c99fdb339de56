#!/usr/bin/env bash
# Pictures of what a user sees: starts the desktop program under Xvfb on a demo installation,
# generates a flow summary of the demo's last week and writes main-window.png, print-preview.png
# and the flow chart of a leaking site (main-window-chart.png, site-chart.png, site-chart.pdf,
# chart-print-preview.png) into OUT (default: ./screenshots); then the same pictures of a night
# flow trend of the demo's last four weeks, with the leaking site's trend chart, into OUT/trend.
#   tools/screenshot.sh [OUT] [DEMO-DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TALLOREX_BUILD_DIR:-$here/build}"
out="${1:-$PWD/screenshots}"
demo="${2:-}"
mkdir -p "$out"
if [ -z "$demo" ]; then
  demo="$(mktemp -d)"
  trap 'rm -rf "$demo"' EXIT
fi
[ -f "$demo/zentar.cfg" ] || "$build_dir/tools/demo/tallorex-make-demo" "$demo" --sites 40 --days 30
to="$(date -d yesterday +%F)"
from="$(date -d '7 days ago' +%F)"
xvfb-run -a -s "-screen 0 1400x1000x24" \
  "$build_dir/gui/tallorex-screenshot" --install "$demo" --from "$from" --to "$to" --out "$out"
mkdir -p "$out/trend"
xvfb-run -a -s "-screen 0 1400x1000x24" \
  "$build_dir/gui/tallorex-screenshot" --install "$demo" --kind 2 \
  --from "$(date -d '28 days ago' +%F)" --to "$to" --out "$out/trend"
