#!/usr/bin/env bash
# with_xvfb.sh <command> [args...]
# Runs a command on an X server of its own: a private Xvfb that picks a free
# display number (-displayfd), so window tests never touch the machine's
# display and parallel tests never share one. The server ends with the
# command; -noreset keeps it from restarting between two clients. The
# session bus is cut off (below). Under
# AddressSanitizer the LeakSanitizer suppressions for Cairo's own cache
# (x11_lsan.supp) are added.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

numberFile=$(mktemp)
Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp -noreset 5>"$numberFile" \
  >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$numberFile"
}
trap cleanup EXIT

for _ in $(seq 1 200); do
  [ -s "$numberFile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$numberFile" ] || { echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$numberFile")"

# The machine's session bus (and its desktop portal) stays out of the tests:
# an address that leads nowhere. Tests of the portal start a bus of their own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/velmora-no-session-bus"

# Cairo is built without frame pointers: the slow unwinder gives leak reports
# the whole stack, which the suppressions need to see.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/x11_lsan.supp"
"$@"
