#!/usr/bin/env bash
# Set-up, build and test entry point for a fresh Debian machine.
#   ./tallorex.sh test   install what is missing, build, run every test
#   ./tallorex.sh build  install what is missing and build
#   ./tallorex.sh run [DIR]  install what is missing, build, make the demo installation in DIR
#                        (default ~/tallorex-demo), print a flow summary of its last 7 days and,
#                        when a display is available, open the desktop program on it
#   ./tallorex.sh bench [OPTIONS]  install what is missing, build, and time tallorex-report on demo
#                        installations of 250, 1000 and 4000 sites (made once, kept in
#                        ${TMPDIR:-/tmp}/tallorex-bench or --dir DIR); tallorex-bench --help
#                        lists the options
#   ./tallorex.sh deps   only install the missing Debian packages
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${TALLOREX_BUILD_DIR:-$here/build}"

# libxlsxwriter-dev: the workbook export; zlib1g-dev: its tests read workbooks back; locales:
# the locale sources a test compiles a decimal-comma locale from.
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev tzdata
          qt6-base-dev libgl-dev xvfb xauth libxlsxwriter-dev zlib1g-dev locales)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOREX_WERROR="$werror"
  cmake --build "$build_dir" --parallel "$(nproc)"
}

run_demo() {
  local demo="${1:-${TALLOREX_DEMO_DIR:-$HOME/tallorex-demo}}"
  mkdir -p "$demo"
  demo="$(cd "$demo" && pwd)"
  if [ ! -f "$demo/zentar.cfg" ]; then
    "$build_dir/tools/demo/tallorex-make-demo" "$demo"
  fi
  local to from
  to="$(date -d yesterday +%F)"
  from="$(date -d '7 days ago' +%F)"
  "$build_dir/tools/report/tallorex-report" --install "$demo" --kind flow --from "$from" --to "$to" --table
  if [ -x "$build_dir/gui/tallorex" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${CI:-}" != "true" ]; then
    (cd "$demo" && exec "$build_dir/gui/tallorex")
  fi
}

cmd="${1:-test}"
case "$cmd" in
  run) install_missing; configure_and_build; run_demo "${2:-}" ;;
  deps) install_missing ;;
  bench)
    install_missing
    configure_and_build
    "$build_dir/bench/tallorex-bench" "${@:2}"
    ;;
  build) install_missing; configure_and_build ;;
  test)
    install_missing
    configure_and_build
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
    ;;
  *) echo "usage: $0 {test|run [DIR]|build|bench [OPTIONS]|deps}" >&2; exit 2 ;;
esac
