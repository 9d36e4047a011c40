#!/usr/bin/env bash
# Runs the bundle in a headless Ardour session (ardour/session.lua): capture,
# processing, save, reload, and what the host reads back. Everything Ardour
# writes (config, scan cache, session) goes to a temporary home, so the user's
# own configuration is neither read nor touched. Exits 77 (skipped) when
# ardour7-lua is not installed.
set -euo pipefail
if ! command -v ardour7-lua >/dev/null; then
  echo "ardour7-lua is not installed (Debian package ardour): skipped"
  exit 77
fi
bundle=$1
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "missing $scanner (Debian package ardour)"; exit 1; }
[ -d "$bundle" ] || { echo "missing bundle $bundle"; exit 1; }
bundle=$(cd "$bundle" && pwd -P)
case $bundle in
  *[\&\<\>\"\']*) echo "bundle path needs XML escaping: $bundle"; exit 1 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
# The dummy backend is hidden in release builds of Ardour unless asked for;
# only the bundle's folder is searched, so Ardour sees no other Velmora3.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$(dirname "$bundle")"/>
  </Config>
</Ardour>
EOF
cp "$here/ardour/probe.lua" "$XDG_CONFIG_HOME/ardour7/scripts/velmora3_test_probe.lua"

# The session only reads the scanner's cache; it never scans by itself.
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
  timeout -k 5 60 "$scanner" -q -f "$bundle" || { echo "scanner exit status $?"; exit 1; }
grep -lqF "bundle=\"$bundle\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v3i \
  || { echo "the scan cache does not hold $bundle"; exit 1; }

# The session runs in real time on the dummy backend (about 20 s); the limit
# stays well under the test's timeout so no Ardour process outlives the test.
set +e
timeout -k 10 150 ardour7-lua "$here/ardour/session.lua" "$work/session" velmora3 2>&1 | tee "$work/log"
rc=${PIPESTATUS[0]}
set -e
[ $rc -eq 0 ] || { echo "ardour7-lua exit status $rc"; exit 1; }
grep -q '^FAIL' "$work/log" && exit 1
grep -qx 'passed' "$work/log" || { echo "the session script did not finish"; exit 1; }
