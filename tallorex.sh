#!/usr/bin/env bash
# Set-up, build and test entry point for a fresh Debian machine.
#   ./tallorex.sh test   install what is missing, build, run every test
#   ./tallorex.sh build  install what is missing and build
#   ./tallorex.sh deps   only install the missing Debian packages
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${TALLOREX_BUILD_DIR:-$here/build}"

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev tzdata
          qt6-base-dev libgl-dev xvfb xauth)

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

cmd="${1:-test}"
case "$cmd" in
  deps) install_missing ;;
  build) install_missing; configure_and_build ;;
  test)
    install_missing
    configure_and_build
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
    ;;
  *) echo "usage: $0 {test|build|deps}" >&2; exit 2 ;;
esac
