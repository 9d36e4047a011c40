#!/usr/bin/env bash
# The library exports exactly VSTPluginMain and main.
set -euo pipefail
so=$1
exported=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TtWwDdBbVvi]$/ {print $3}' | sort | tr '\n' ' ')
expected="VSTPluginMain main "
if [ "$exported" != "$expected" ]; then
  echo "exports: '$exported', expected '$expected'"
  exit 1
fi
echo "exports ok: $exported"
