#!/usr/bin/env bash
# check_host_window.sh <velmora_vst3_host> <bundle.vst3>
# The test host's window mode with the real bundle (run on a private Xvfb by
# with_xvfb.sh): a plug-in that lays out an editor shows it in the host's
# window for a second and closes cleanly; one that has none answers "no
# editor" (exit 3) and hosts show their generic view.
set -uo pipefail
host=$1
bundle=$2
out=$("$host" --window "$bundle" 1 2>&1)
rc=$?
echo "$out"
case $rc in
  0) grep -q '^editor: window 0x[0-9a-f]*, [0-9]* x [0-9]*$' <<<"$out" || { echo "no window reported"; exit 1; } ;;
  3) grep -qx 'no editor' <<<"$out" || exit 1 ;;
  *) echo "host failed with $rc"; exit 1 ;;
esac
