#!/usr/bin/env bash
# Scans the library with Ardour's VST2 scanner, as Ardour does before it offers
# a plug-in, and checks what the scanner found. HOME points at a temporary
# folder so the scanner's cache never touches the user's. Exit 77 (skipped)
# where the scanner is not installed.
set -euo pipefail
library=$1
scanner=/usr/lib/ardour7/ardour-vst-scanner
if [ ! -x "$scanner" ]; then
  echo "missing $scanner (Debian package ardour): skipped"
  exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
set +e
out=$(HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
      timeout 120 "$scanner" -v -f "$library" 2>&1)
rc=$?
set -e
echo "$out"
fail=0
[ $rc -eq 0 ] || { echo "scanner exit status $rc"; fail=1; }
for want in 'Found Plugin: ' 'name="Velmora3"' 'creator="Norvexa"' 'category="Effect"' \
            'n_inputs="2"' 'n_outputs="2"' 'is_instrument="0"' 'can_process_replace="1"'; do
  grep -qF -- "$want" <<<"$out" || { echo "missing: $want"; fail=1; }
done
exit $fail
