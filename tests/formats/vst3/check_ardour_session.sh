#!/usr/bin/env bash
# Runs the bundle in a headless Ardour session (ardour/session.lua): capture,
# processing, save, reload, and what the host reads back. Everything Ardour
# writes (config, scan cache, session) goes to a temporary home, so the user's
# own configuration is neither read nor touched (tests/support/ardour_home.sh).
# Exits 77 (skipped) when ardour7-lua is not installed.
set -euo pipefail
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
support=$(cd "$here/../../support" && pwd)
. "$support/ardour_home.sh"
ardour_session_test_home

# Ardour loads a copy, so neither the build's time stamps nor a rebuild while
# the test runs reach the scan cache.
bundle=$(ardour_copy_plugin "$bundle" "$ARDOUR_WORK/vst3")
mkdir -p "$ARDOUR_CONFIG/scripts"
# Only the copy's folder is searched, so Ardour sees no other Velmora3.
ardour_config "<Option name=\"plugin-path-vst3\" value=\"$(dirname "$bundle")\"/>"
cp "$here/ardour/probe.lua" "$ARDOUR_CONFIG/scripts/velmora3_test_probe.lua"

# The session only reads the scanner's cache; it never scans by itself.
ardour_scan ardour-vst3-scanner "$bundle" "$bundle/Contents/x86_64-linux/Velmora3.so"

# The session runs in real time on the dummy backend (about 20 s); the limit
# stays well under the test's timeout so no Ardour process outlives the test.
ardour_run_script 150 "$here/ardour/session.lua" "$ARDOUR_WORK/session" velmora3 "$support/ardour"
