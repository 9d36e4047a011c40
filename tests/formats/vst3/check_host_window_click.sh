#!/usr/bin/env bash
# check_host_window_click.sh <velmora_vst3_host> <bundle.vst3>
# The built bundle's editor in the test host's window (on a private Xvfb, by
# with_xvfb.sh): xdotool clicks the AD switch, and the host, once the window
# has closed, sees "AD mode" changed to its second value.
set -uo pipefail
host=$1
bundle=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$host" --window "$bundle" 4 >"$out" 2>&1 &
pid=$!
child=""
for _ in $(seq 1 100); do
  child=$(sed -n 's/^editor: window \(0x[0-9a-f]*\), .*/\1/p' "$out")
  [ -n "$child" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$child" ]; then
  wait "$pid"
  cat "$out"
  echo "no editor window"
  exit 1
fi
# The AD switch's centre, editor units (GUI scale 1).
xdotool mousemove --window "$child" 220 202 click 1
wait "$pid"
rc=$?
cat "$out"
[ "$rc" -eq 0 ] || { echo "host failed with $rc"; exit 1; }
grep -qx 'changed: AD mode = 1.000000' "$out" || { echo "the click did not reach the host"; exit 1; }
