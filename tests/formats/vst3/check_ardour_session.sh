#!/usr/bin/env bash
# Runs the bundle in a headless Ardour session (ardour/session.lua): capture,
# processing, save, reload, and what the host reads back. Everything Ardour
# writes (config, scan cache, session) goes to a temporary home, so the user's
# own configuration is neither read nor touched (tests/support/ardour_home.sh).
# Exits 77 (skipped) when ardour7-lua is not installed.
set -euo pipefail
if ! command -v ardour7-lua >/dev/null; then
  echo "ardour7-lua is not installed (Debian package ardour): skipped"
  exit 77
fi
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$bundle" ] || { echo "missing bundle $bundle"; exit 1; }
. "$here/../../support/ardour_home.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ardour_home "$work"
# Ardour loads a copy, so neither the build's time stamps nor a rebuild while
# the test runs reach the scan cache.
bundle=$(ardour_copy_plugin "$bundle" "$work/vst3")
mkdir -p "$ARDOUR_CONFIG/scripts"
# The dummy backend is hidden in release builds of Ardour unless asked for;
# only the copy's folder is searched, so Ardour sees no other Velmora3.
cat >"$ARDOUR_CONFIG/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$(dirname "$bundle")"/>
  </Config>
</Ardour>
EOF
cp "$here/ardour/probe.lua" "$ARDOUR_CONFIG/scripts/velmora3_test_probe.lua"

# The session only reads the scanner's cache; it never scans by itself.
ardour_scan ardour-vst3-scanner "$bundle" "$bundle/Contents/x86_64-linux/Velmora3.so"

# The session runs in real time on the dummy backend (about 20 s); the limit
# stays well under the test's timeout so no Ardour process outlives the test.
set +e
timeout -k 10 150 ardour7-lua "$here/ardour/session.lua" "$work/session" velmora3 2>&1 | tee "$work/log"
rc=${PIPESTATUS[0]}
set -e
[ $rc -eq 0 ] || { echo "ardour7-lua exit status $rc"; exit 1; }
grep -q '^FAIL' "$work/log" && exit 1
grep -qx 'passed' "$work/log" || { echo "the session script did not finish"; exit 1; }
