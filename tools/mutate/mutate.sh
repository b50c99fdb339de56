#!/usr/bin/env bash
# Makes a small demo installation in WORK and runs the mutation tool on it:
#   mutate.sh TALLOREX_MUTATE TALLOREX_REPORT TALLOREX_MAKE_DEMO WORK [MINUTES]
# TALLOREX_MUTATE_RUNS=N runs N mutations instead of MINUTES (default 5) of them.
set -euo pipefail
mutate="$1" report="$2" make_demo="$3" work="$4" minutes="${5:-5}"
rm -rf "$work"
mkdir -p "$work"
"$make_demo" "$work/install" --sites 12 --days 20 --end 2024-03-20 --seed 5 > /dev/null
amount=(--minutes "$minutes")
[ -n "${TALLOREX_MUTATE_RUNS:-}" ] && amount=(--runs "$TALLOREX_MUTATE_RUNS")
"$mutate" --report "$report" --install "$work/install" --from 2024-03-10 --to 2024-03-20 \
  "${amount[@]}" --timeout 20 --log "$work/faults.log"
