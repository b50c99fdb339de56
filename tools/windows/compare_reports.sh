#!/usr/bin/env bash
# The same report on both systems: makes a demo installation with the Linux programs, has the
# Linux and the Windows tallorex-report (under wine) write the flow summary, the daily balance
# and the night flow trend of the same files, and compares the CSV files byte for byte. The
# Windows tallorex-make-demo also writes an installation of the same options, which must hold
# the same files (but the configuration, which names the installation's own folder).
#   compare_reports.sh LINUX_BUILD WINDOWS_BUILD WORK_DIR
# Needs WINE (default wine64 from the path or /usr/lib/wine/wine64); WINEPREFIX as the caller
# set it.
set -euo pipefail

linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
mkdir -p "$3"
work="$(cd "$3" && pwd)"
wine="${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}"
end=2026-03-31
kinds=(flow balance trend)

# Both sides with the same short date format, which the reports' date style follows: "%x" of
# the C locale here, the same in the regional settings of the wine user there.
export LC_ALL=C
"$wine" reg add 'HKCU\Control Panel\International' /v sShortDate /d MM/dd/yy /f >/dev/null

rm -rf "${work:?}"/*
mkdir -p "$work/linux" "$work/windows"
# The programs' error log (FileErrors.txt) goes into the current folder: this one.
cd "$work"
"$linux_build/tools/demo/tallorex-make-demo" "$work/install" --sites 25 --days 40 --end "$end" \
  --seed 7 --jobs 2 >/dev/null
"$wine" "$windows_build/tools/demo/tallorex-make-demo.exe" "$work/install-windows" --sites 25 \
  --days 40 --end "$end" --seed 7 --jobs 2 >/dev/null

failures=0
# zentar.cfg holds the installation's own folder, in each system's form.
if diff -r -q -x zentar.cfg "$work/install" "$work/install-windows" >"$work/install.diff"; then
  echo "same installation from both demo programs"
else
  echo "FAIL: the demo programs wrote different installations:"
  sed 's/^/  /' "$work/install.diff"
  failures=$((failures + 1))
fi

for kind in "${kinds[@]}"; do
  from=2026-03-01
  [ "$kind" = trend ] && from=2026-03-08
  args=(--kind "$kind" --from "$from" --to "$end" --threads 2)
  "$linux_build/tools/report/tallorex-report" --install "$work/install" "${args[@]}" \
    --out "$work/linux/$kind.csv"
  "$wine" "$windows_build/tools/report/tallorex-report.exe" --install "$work/install" \
    "${args[@]}" --out "$work/windows/$kind.csv"
  if cmp -s "$work/linux/$kind.csv" "$work/windows/$kind.csv"; then
    echo "same $kind report: $(wc -l <"$work/linux/$kind.csv") lines, $(wc -c <"$work/linux/$kind.csv") bytes"
  else
    echo "FAIL: the $kind reports differ:"
    diff "$work/linux/$kind.csv" "$work/windows/$kind.csv" | head -20 | sed 's/^/  /'
    failures=$((failures + 1))
  fi
done

# Without workbook export the Windows program refuses --xlsx plainly and writes nothing.
set +e
message="$("$wine" "$windows_build/tools/report/tallorex-report.exe" --install "$work/install" \
  --kind flow --from 2026-03-01 --to "$end" --xlsx "$work/windows/flow.xlsx" 2>&1 >/dev/null)"
status=$?
set -e
if [ "$status" -eq 2 ] && [[ "$message" == *"no workbook export"* ]] && [ ! -e "$work/windows/flow.xlsx" ]; then
  echo "--xlsx refused: $message"
else
  echo "FAIL: --xlsx gave status $status and '$message'"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures comparisons failed"; exit 1; }
echo "the Linux and Windows programs agree"
