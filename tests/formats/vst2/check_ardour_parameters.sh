#!/usr/bin/env bash
# Every parameter of the VST2 library in a headless Ardour session
# (ardour/parameters.lua): each value Ardour's own control offers, set through
# Ardour's plug-in parameter API, gives the value it stands for, and Ardour
# names each parameter by its whole name. Prints a table
# of what Ardour showed. Everything Ardour writes (config, scan cache,
# session) goes to a temporary home (tests/support/ardour_home.sh).
# Exits 77 (skipped) when ardour7-lua is not installed.
set -euo pipefail
library=$1
here=$(cd "$(dirname "$0")" && pwd)
support=$(cd "$here/../../support" && pwd)
. "$support/ardour_home.sh"
ardour_session_test_home

# Ardour loads a copy from a folder of its own, so it sees no other Velmora3
# and neither the build's time stamps nor a rebuild reach the scan cache.
library=$(ardour_copy_plugin "$library" "$ARDOUR_WORK/vst")
ardour_config '<Option name="use-lxvst" value="1"/>' \
              "<Option name=\"plugin-path-lxvst\" value=\"$(dirname "$library")\"/>"
# The session only reads the scanner's cache; it never scans by itself.
ardour_scan ardour-vst-scanner "$library" "$library"

# A few seconds: the session saves once for each value it sets.
ardour_run_script 60 "$here/ardour/parameters.lua" "$ARDOUR_WORK/session" velmora3 "$support/ardour"
