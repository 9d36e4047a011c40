#!/usr/bin/env bash
# Scans a plug-in with one of Ardour's scanners, as Ardour does before it
# offers a plug-in, and checks that the scanner's report holds every expected
# string. HOME points at a temporary folder so the scanner's cache never
# touches the user's.
# Usage: check_ardour_scan.sh <scanner> <missing-status> <plug-in path> <expected>...
# where <missing-status> is the exit status when the scanner is not installed
# (77: skipped).
set -euo pipefail
scanner=/usr/lib/ardour7/$1
missing=$2
plugin=$3
shift 3
if [ ! -x "$scanner" ]; then
  echo "missing $scanner (Debian package ardour)"
  exit "$missing"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
set +e
out=$(HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
      timeout 120 "$scanner" -v -f "$plugin" 2>&1)
rc=$?
set -e
echo "$out"
fail=0
[ $rc -eq 0 ] || { echo "scanner exit status $rc"; fail=1; }
for want in "$@"; do
  grep -qF -- "$want" <<<"$out" || { echo "missing: $want"; fail=1; }
done
exit $fail
