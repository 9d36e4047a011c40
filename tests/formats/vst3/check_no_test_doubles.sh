#!/usr/bin/env bash
# The module carries none of the test doubles of framework/testing: no class or
# struct declared in its headers, and no PumpIdle. A symbol the module must
# hold is looked for too, so a stripped or empty module cannot pass.
set -euo pipefail
so=$1
testing=$2
required='Velmora3::ProcessBlock('

doubles=$(sed -nE 's/^(class|struct) ([A-Za-z_][A-Za-z0-9_]*)([ :]|$).*/\2/p' "$testing"/*.h | sort -u)
if [ -z "$doubles" ]; then
  echo "no test doubles declared in $testing"
  exit 1
fi
doubles="$doubles PumpIdle"

symbols=$(nm -C "$so")
if ! grep -qF -- "$required" <<<"$symbols"; then
  echo "missing $required in $so: stripped, empty or not the plug-in"
  exit 1
fi
status=0
for name in $doubles; do
  hits=$(grep -E -- "(^|[^A-Za-z0-9_])$name([^A-Za-z0-9_]|$)" <<<"$symbols" || true)
  if [ -n "$hits" ]; then
    echo "test double in the module: $name"
    head -3 <<<"$hits"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no test doubles; found $required"
exit $status
