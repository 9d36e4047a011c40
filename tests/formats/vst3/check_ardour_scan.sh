#!/usr/bin/env bash
# Scans the bundle with Ardour's VST3 scanner, as Ardour does before it offers
# a plug-in, and checks what the scanner found. HOME points at a temporary
# folder so the scanner's cache never touches the user's.
set -euo pipefail
bundle=$1
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "missing $scanner (Debian package ardour)"
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
set +e
out=$(HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
      timeout 120 "$scanner" -v -f "$bundle" 2>&1)
rc=$?
set -e
echo "$out"
fail=0
[ $rc -eq 0 ] || { echo "scanner exit status $rc"; fail=1; }
for want in 'Found Plugin: Velmora3' 'uid="0DE7AEF2DE004E4F4E5851444E583630"' 'vendor="Norvexa"' \
            'category="Fx|EQ"' 'version="3.0.19"' 'n_inputs="2"' 'n_outputs="2"'; do
  grep -qF -- "$want" <<<"$out" || { echo "missing: $want"; fail=1; }
done
exit $fail
