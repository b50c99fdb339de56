#!/usr/bin/env bash
# Set-up, build and test entry point for a fresh Debian machine.
#   ./tallorex.sh test   install what is missing, build, run every test; make the Debian
#                        package, run its programs unpacked in a scratch folder and check it
#                        with lintian, desktop-file-validate and appstreamcli; then build core
#                        and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
#                        (build-asan) and run them, replaying every fuzz corpus once; then the
#                        Windows leg of `./tallorex.sh windows` when its cross compiler and wine
#                        can be installed (TALLOREX_WINDOWS=off skips it)
#   ./tallorex.sh build  install what is missing and build
#   ./tallorex.sh package  install what is missing, build and make the Debian package
#                        (build/package/tallorex_VERSION_ARCH.deb)
#   ./tallorex.sh run [DIR]  install what is missing, build, make the demo installation in DIR
#                        (default ~/tallorex-demo), print a flow summary of its last 7 days and,
#                        when a display is available, open the desktop program on it
#   ./tallorex.sh bench [OPTIONS]  install what is missing, build, and time tallorex-report on demo
#                        installations of 250, 1000 and 4000 sites (made once, kept in
#                        ${TMPDIR:-/tmp}/tallorex-bench or --dir DIR); tallorex-bench --help
#                        lists the options
#   ./tallorex.sh fuzz [SECONDS]  build the libFuzzer targets with Clang (build-fuzz) and run
#                        every target for SECONDS (default 60), the cores (or
#                        TALLOREX_FUZZ_PROCS processes) shared among them; prints executions,
#                        executions per second and findings per target (build-fuzz/findings)
#   ./tallorex.sh soak [ROUNDS]  install what is missing, build, and beside one busy loop per
#                        processor run every window test ROUNDS times (default 100) and the whole
#                        suite ROUNDS/5 times, stopping at the first failure; run it after changing
#                        a window test, to catch a test that depends on event timing
#   ./tallorex.sh mutate [MINUTES]  build the sanitized tools (build-asan) and for MINUTES
#                        (default 5) damage one file of a demo installation at a time, run the
#                        report command on it and count crashes, sanitizer reports, hangs,
#                        changed files and runs that lost sites without a warning
#   ./tallorex.sh windows  install what is missing (with the MinGW-w64 cross compiler and wine64),
#                        build for Linux, cross-build core, tallorex-report.exe,
#                        tallorex-make-demo.exe, the word-file compiler and the core tests for
#                        Windows (build-windows), run those tests under wine64, compare the
#                        reports of the Linux and the Windows programs byte for byte and make
#                        build-windows/tallorex-windows.zip
#   ./tallorex.sh deps   only install the missing Debian packages
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${TALLOREX_BUILD_DIR:-$here/build}"
asan_dir="${TALLOREX_ASAN_BUILD_DIR:-$here/build-asan}"
fuzz_dir="${TALLOREX_FUZZ_BUILD_DIR:-$here/build-fuzz}"
windows_dir="${TALLOREX_WINDOWS_BUILD_DIR:-$here/build-windows}"
# Grown by `fuzz`, replayed by `test`; kept between runs.
corpus_dir="${TALLOREX_FUZZ_CORPUS_DIR:-$fuzz_dir/corpus}"
fuzz_targets=(tagged_records word_files databases logger_data channel_period system_config
              report_file persian_calendar record_versions users help_file bitmap)
all_fuzz_targets=("${fuzz_targets[@]}")

# libxlsxwriter-dev: the workbook export; zlib1g-dev: its tests read workbooks back; locales:
# the locale sources a test compiles a decimal-comma locale from; clang-14 and
# libclang-rt-14-dev: the fuzz targets (libFuzzer); librsvg2-bin: the icon's bitmap sizes;
# dpkg-dev: the package's dependencies (dpkg-shlibdeps); lintian, desktop-file-utils and
# appstream: the package's checks.
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev tzdata
          qt6-base-dev libgl-dev xvfb xauth libxlsxwriter-dev zlib1g-dev locales
          clang-14 libclang-rt-14-dev librsvg2-bin dpkg-dev lintian desktop-file-utils appstream)

# The Windows leg only: the cross compiler (POSIX threads, for std::thread) and wine to run what
# it builds.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 zip)

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Every command configures the build folder alike, so that one never rebuilds what another
# built. Under CI warnings are errors; elsewhere the folder keeps the setting it has (off when
# new), so a `run` after `CI=true ./tallorex.sh test` does not recompile everything for a flag.
configure_and_build() {
  local werror=()
  [ "${CI:-}" = "true" ] && werror=(-DTALLOREX_WERROR=ON)
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}"
  cmake --build "$build_dir" --parallel "$(nproc)"
}

# The Debian package of the build (CPack), its path on standard output.
build_package() {
  rm -f "$build_dir"/package/tallorex_*.deb
  (cd "$build_dir" && cpack -G DEB >&2)
  local deb=("$build_dir"/package/tallorex_*.deb)
  [ -f "${deb[0]}" ] || { echo "no package was made" >&2; return 1; }
  echo "${deb[0]}"
}

# The package as a user gets it: unpacked into a scratch folder, its programs answer --version,
# write a demo installation from the package's own data and report on it; then Debian's
# validators check the package, its menu entry and its metainfo.
check_package() {
  local deb scratch
  deb="$(build_package)"
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/tallorex-package.XXXXXX")"
  dpkg-deb -x "$deb" "$scratch/root"
  local bin="$scratch/root/usr/bin" share="$scratch/root/usr/share"
  "$bin/tallorex-report" --version
  "$bin/tallorex-make-demo" --version
  "$bin/tallorex" --version
  "$bin/tallorex-make-demo" "$scratch/demo" --sites 6 --days 14 --end 2026-01-31
  [ -f "$scratch/demo/Tallorex Help.eng" ] && [ -f "$scratch/demo/tlrxword.eng" ] ||
    { echo "the demo lacks the package's help file or word set" >&2; return 1; }
  "$bin/tallorex-report" --install "$scratch/demo" --kind flow --from 2026-01-25 --to 2026-01-31 --table
  lintian --fail-on error "$deb"
  desktop-file-validate "$share"/applications/*.desktop
  appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml
  rm -rf "$scratch"
  echo "package checked: $deb"
}

# Core, tools and tests (no GUI) with every object sanitized; a finding fails the test. The
# warnings are the normal build's business: instrumented, GCC reports some it otherwise does not.
sanitized_test() {
  cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLOREX_SANITIZE=ON -DTALLOREX_BUILD_GUI=OFF -DTALLOREX_WERROR=OFF
  cmake --build "$asan_dir" --parallel "$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$here/tests/lsan_suppressions.txt" \
    ctest --test-dir "$asan_dir" --output-on-failure --parallel "$(nproc)"
  # Inputs the fuzzers found interesting on this machine, once each.
  local t
  for t in "${fuzz_targets[@]}"; do
    if [ -d "$corpus_dir/$t" ]; then
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$asan_dir/fuzz/tallorex-fuzz-replay" "$t" "$corpus_dir/$t"
    fi
  done
}

# The fuzz targets run side by side, the cores dealt out with the slower targets first; the
# processes of one target share its corpus directory. ASan's quarantine of freed blocks is held
# to 64 MiB so that the 512 MiB limit on the resident size measures the code, not that cache.
run_fuzzers() {
  local seconds="${1:-60}"
  # TALLOREX_FUZZ_TARGETS="a b" runs only those targets.
  if [ -n "${TALLOREX_FUZZ_TARGETS:-}" ]; then
    read -r -a fuzz_targets <<< "$TALLOREX_FUZZ_TARGETS"
    local t
    for t in "${fuzz_targets[@]}"; do
      [[ " ${all_fuzz_targets[*]} " == *" $t "* ]] || { echo "no fuzz target named $t" >&2; return 2; }
    done
  fi
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$fuzz_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOREX_FUZZ=ON -DTALLOREX_WERROR=ON
  cmake --build "$fuzz_dir" --parallel "$(nproc)"
  local seeds="$fuzz_dir/seeds" findings="$fuzz_dir/findings" logs="$fuzz_dir/logs"
  rm -rf "$seeds" "$logs" "$findings"
  "$fuzz_dir/fuzz/tallorex-fuzz-seeds" "$seeds"
  mkdir -p "$logs"
  declare -A jobs
  local t
  for t in "${fuzz_targets[@]}"; do jobs[$t]=1; done
  # The slowest first; only the targets that run.
  local order=() slow
  for slow in channel_period databases help_file users system_config word_files logger_data; do
    [ -n "${jobs[$slow]:-}" ] && order+=("$slow")
  done
  [ ${#order[@]} -eq 0 ] && order=("${fuzz_targets[@]}")
  local spare=$(( ${TALLOREX_FUZZ_PROCS:-$(nproc)} - ${#fuzz_targets[@]} )) i=0
  while [ "$spare" -gt 0 ]; do
    t="${order[$(( i % ${#order[@]} ))]}"
    jobs[$t]=$(( jobs[$t] + 1 ))
    spare=$(( spare - 1 )) i=$(( i + 1 ))
  done
  # TALLOREX_FUZZ_JOBS="target=N ..." sets those targets' processes instead.
  local pair
  for pair in ${TALLOREX_FUZZ_JOBS:-}; do
    [ -n "${jobs[${pair%%=*}]:-}" ] && jobs[${pair%%=*}]=${pair#*=}
  done
  # TALLOREX_FUZZ_RUNS caps the executions of each target (shared by its processes), so that the
  # fast targets stop early and leave their cores to the slow ones.
  local pids=() j runs=()
  for t in "${fuzz_targets[@]}"; do
    mkdir -p "$corpus_dir/$t" "$findings/$t"
    [ -n "${TALLOREX_FUZZ_RUNS:-}" ] && runs=(-runs=$(( (TALLOREX_FUZZ_RUNS + jobs[$t] - 1) / jobs[$t] )))
    for (( j = 1; j <= jobs[$t]; j++ )); do
      ASAN_OPTIONS=quarantine_size_mb=64:detect_leaks=1 "$fuzz_dir/fuzz/fuzz_$t" "${runs[@]}" \
        "$corpus_dir/$t" "$seeds/$t" -dict="$here/fuzz/dicts/$t.dict" \
        -rss_limit_mb=512 -malloc_limit_mb=256 -timeout=5 -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$findings/$t/" > "$logs/$t.$j.log" 2>&1 &
      pids+=($!)
    done
  done
  local failed=0 pid
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  printf '%-18s %5s %14s %10s %12s %9s\n' target procs executions exec/s exec/s/proc findings
  local total rate sum found
  for t in "${fuzz_targets[@]}"; do
    total=$(cat "$logs/$t".*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
            awk '{ s += $1 } END { print s + 0 }')
    # Each process's own rate (a process stopped by its cap counts its own time), and their sum.
    rate=$(cat "$logs/$t".*.log | sed -n 's/^stat::average_exec_per_sec: *//p' |
           awk '{ s += $1; n += 1 } END { print n ? int(s / n) : 0 }')
    sum=$(cat "$logs/$t".*.log | sed -n 's/^stat::average_exec_per_sec: *//p' |
          awk '{ s += $1 } END { print s + 0 }')
    found=$(find "$findings/$t" -type f | wc -l)
    printf '%-18s %5d %14d %10d %12d %9d\n' "$t" "${jobs[$t]}" "$total" "$sum" "$rate" "$found"
    [ "$found" -gt 0 ] && failed=1
  done
  echo "Findings are in $findings, logs in $logs."
  return "$failed"
}

# A test that waits for a fixed time, or looks before the event it means has arrived, fails
# now and then on a loaded machine. Load every processor and repeat the tests until one fails.
soak_tests() {
  local rounds="${1:-100}"
  local whole=$(( (rounds + 4) / 5 )) cores
  cores="$(nproc)"
  local load=() i
  for (( i = 0; i < cores; i++ )); do
    ( while :; do :; done ) &
    load+=($!)
  done
  # shellcheck disable=SC2064
  trap "kill ${load[*]} 2>/dev/null" EXIT
  local log="$build_dir/soak.log"
  : > "$log"
  echo "soak: $cores busy loops; window tests $rounds rounds, whole suite $whole rounds; log $log"
  # Only failures and the summaries reach the terminal; every line is in the log.
  local quiet='\*\*\*|FAIL!|\[  FAILED|tests passed|Loc:|Actual|Expected'
  local start=$SECONDS
  ctest --test-dir "$build_dir" -R '^gui_' --repeat until-fail:"$rounds" \
    --parallel $(( 2 * cores )) --output-on-failure 2>&1 | tee -a "$log" | grep -E "$quiet"
  echo "soak: window tests, $rounds rounds passed in $(( SECONDS - start )) s"
  start=$SECONDS
  ctest --test-dir "$build_dir" --repeat until-fail:"$whole" --parallel $(( 2 * cores )) \
    --output-on-failure 2>&1 | tee -a "$log" | grep -E "$quiet"
  echo "soak: whole suite, $whole rounds passed in $(( SECONDS - start )) s"
}

# The mutation run on the sanitized build; the faults found are logged in build-asan/mutate.
run_mutate() {
  cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLOREX_SANITIZE=ON -DTALLOREX_BUILD_GUI=OFF -DTALLOREX_WERROR=OFF
  cmake --build "$asan_dir" --parallel "$(nproc)" --target tallorex-mutate tallorex-report tallorex-make-demo
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$here/tests/lsan_suppressions.txt" \
    "$here/tools/mutate/mutate.sh" "$asan_dir/tools/mutate/tallorex-mutate" \
    "$asan_dir/tools/report/tallorex-report" "$asan_dir/tools/demo/tallorex-make-demo" \
    "$asan_dir/mutate" "${1:-5}"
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

# Core tests that cannot hold on Windows, each group with its reason. Everything else of the
# core suite runs there as it runs here.
windows_excluded_tests=(
  # Two names that differ only in case are one file on Windows: these trees hold both.
  GuardedFileTest.OpensNamesIgnoringCase
  InstallationFiles.WhatAFolderHoldsDecidesWhetherItIsAnInstallation
  DirectoryCacheTest.AnswersAsTheDiskDoes
  LocalCopyTest.UpToDateFilesStayAndChangedOnesAreCopiedAgain
  # The fixture sets the source's time through MinGW's std::filesystem, which keeps whole
  # seconds only, and expects the exact time back (the copy does carry the source's time).
  FileHelpersTest.CopyFileOverKeepsModificationTimeAndClearsReadOnly
  # Symbolic links need a privilege on Windows (wine has none).
  GuardedFileTest.FolderAndLinkLoopAreTriedOnceAndLogged
  ReplaceFileContentsTest.PlantedLinksAndFilesAreNeitherFollowedNorRemoved
  # The zone comes from TZ only in POSIX form with rules here; the Windows C runtime reads a
  # TZ without rules (daylight saving by the US rule) and otherwise the system's zone.
  'DaylightTableTest.*'
  # The short date format comes from the regional settings there, not from LC_TIME.
  SystemConfigTest.DetectionUsesLcTimeWithoutChangingTheProcessLocale
  SystemConfigTest.UnknownLocaleFallsBackToC
  # Paths the configuration and the viewer command join are written with the system's
  # separator, a backslash there; these expectations spell them with "/".
  'SystemConfigTest.*Directory*' SystemConfigTest.MissingFileLeavesEveryDefault
  SystemConfigTest.BuilderWritesOnlyTheChosenRecords SystemConfigTest.EveryRecordRoundTripsAtItsCapacity
  SystemConfigTest.LongRedirectIsCutToTheField SystemConfigTest.MissingRecordsAreRepairedFromTheirSources
  SystemConfigTest.StoredStyleNeverSurvivesTheDetection SystemConfigTest.UnchangedLogonPathLeavesTheFileAlone
  ViewerCommand.SiteOverAWeekOfMarch
)

# The Windows leg of the tests: runs when the cross compiler and wine can be installed (from
# Debian's archive), and says so and skips when they cannot; TALLOREX_WINDOWS=off skips it.
windows_leg() {
  if [ "${TALLOREX_WINDOWS:-on}" = "off" ]; then
    echo "Windows leg skipped: TALLOREX_WINDOWS=off"
    return 0
  fi
  if ! (install_missing "${windows_packages[@]}"); then
    echo "Windows leg skipped: the MinGW-w64 cross compiler or wine64 could not be installed"
    return 0
  fi
  windows_build
}

# Runs a Windows program under wine in the build's own prefix, without wine's debug output.
run_wine() {
  WINEPREFIX="$windows_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    "$wine" "$@"
}

windows_build() {
  install_missing "${windows_packages[@]}"
  wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
  configure_and_build
  local werror=()
  [ "${CI:-}" = "true" ] && werror=(-DTALLOREX_WERROR=ON)
  mkdir -p "$windows_dir"
  # The prefix is made once; the word files are compiled under wine during the build.
  [ -d "$windows_dir/wine" ] || run_wine wineboot --init >/dev/null 2>&1
  export WINEPREFIX="$windows_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  cmake -S "$here" -B "$windows_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOREX_BUILD_GUI=OFF -DTALLOREX_BUILD_BENCH=OFF "${werror[@]}"
  cmake --build "$windows_dir" --parallel "${TALLOREX_JOBS:-$(nproc)}"

  local filter
  filter="-$(IFS=:; echo "${windows_excluded_tests[*]}")"
  echo "Core tests under wine (${#windows_excluded_tests[@]} patterns left out, see tallorex.sh)"
  (cd "$windows_dir" && run_wine tests/tallorex_tests.exe --gtest_brief=1 --gtest_filter="$filter")

  WINE="$wine" "$here/tools/windows/compare_reports.sh" "$build_dir" "$windows_dir" \
    "$windows_dir/compare"

  # The programs, our word set and the help file.
  local stage="$windows_dir/zip/tallorex"
  rm -rf "$windows_dir/zip" "$windows_dir/tallorex-windows.zip"
  mkdir -p "$stage"
  cp "$windows_dir/tools/report/tallorex-report.exe" "$windows_dir/tools/demo/tallorex-make-demo.exe" \
     "$windows_dir/tools/tallorex-wordc.exe" "$windows_dir/data/words/tlrxword.eng" \
     "$windows_dir/data/words/rprtword.eng" "$windows_dir/data/words/gnrlword.eng" \
     "$windows_dir/data/help/Tallorex Help.eng" "$stage/"
  x86_64-w64-mingw32-strip "$stage"/*.exe  # the debug information stays in the build folder
  (cd "$windows_dir/zip" && zip -q -r -X "$windows_dir/tallorex-windows.zip" tallorex)
  echo "Windows programs: $windows_dir/tallorex-windows.zip"
}

cmd="${1:-test}"
case "$cmd" in
  run) install_missing; configure_and_build; run_demo "${2:-}" ;;
  deps) install_missing ;;
  windows) windows_build ;;
  bench)
    install_missing
    configure_and_build
    "$build_dir/bench/tallorex-bench" "${@:2}"
    ;;
  fuzz) install_missing; run_fuzzers "${2:-60}" ;;
  mutate) install_missing; run_mutate "${2:-5}" ;;
  build) install_missing; configure_and_build ;;
  soak) install_missing; configure_and_build; soak_tests "${2:-100}" ;;
  package) install_missing; configure_and_build; build_package ;;
  test)
    install_missing
    configure_and_build
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
    check_package
    sanitized_test
    windows_leg
    ;;
  *) echo "usage: $0 {test|run [DIR]|build|package|bench [OPTIONS]|fuzz [SECONDS]|soak [ROUNDS]|mutate [MINUTES]|windows|deps}" >&2; exit 2 ;;
esac
