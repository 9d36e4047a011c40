# Sourced by the tests that run Ardour itself: a throw-away home for Ardour
# (its config, scan cache and sessions), and a copy of the plug-in that
# Ardour's scan cache accepts whatever the build's time stamps are.
#
# Ardour keeps a scanner's result only while the plug-in's file is older than
# the cache file in whole seconds (st_mtime <, not <=), and the scanner dates
# the cache no later than the moment it writes it. A plug-in rebuilt in the
# second before the scan therefore leaves a cache that Ardour takes as stale:
# it lists no such plug-in and a session cannot instantiate it. The tests scan
# and load a copy dated a minute back instead of the build's file.

# ardour_home <folder>: HOME and the XDG folders inside <folder>; Ardour's
# config folder exists afterwards ($ARDOUR_CONFIG).
ardour_home() {
  export HOME=$1/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  ARDOUR_CONFIG=$XDG_CONFIG_HOME/ardour7
  mkdir -p "$ARDOUR_CONFIG"
}

# ardour_session_test_home: for a test that runs a headless session script:
# exits the test with 77 (skipped) when ardour7-lua is not installed;
# otherwise makes a temporary folder ($ARDOUR_WORK, removed when the test's
# shell exits) with Ardour's home in it (ardour_home).
ardour_session_test_home() {
  if ! command -v ardour7-lua >/dev/null; then
    echo "ardour7-lua is not installed (Debian package ardour): skipped"
    exit 77
  fi
  ARDOUR_WORK=$(mktemp -d)
  trap 'rm -rf "$ARDOUR_WORK"' EXIT
  ardour_home "$ARDOUR_WORK"
}

# ardour_copy_plugin <bundle or library> <folder>: copies the plug-in into
# <folder> (made if missing), dates every file of the copy a minute back and
# prints the copy's path. The path must need no XML escaping (Ardour's config
# and cache hold it as an attribute).
ardour_copy_plugin() {
  local from=$1 to=$2
  [ -e "$from" ] || { echo "missing plug-in $from" >&2; return 1; }
  mkdir -p "$to"
  cp -r "$from" "$to/"
  local copy
  copy=$(cd "$to" && pwd -P)/$(basename "$from")
  case $copy in
    *[\&\<\>\"\']*) echo "plug-in path needs XML escaping: $copy" >&2; return 1 ;;
  esac
  find "$copy" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
  echo "$copy"
}

# ardour_scan <scanner> <plug-in> <module file>: scans the plug-in with one of
# Ardour's scanners (as Ardour does before it offers a plug-in) into the scan
# cache and checks that Ardour will take the cache as current.
ardour_scan() {
  local scanner=/usr/lib/ardour7/$1 plugin=$2 module=$3
  [ -x "$scanner" ] || { echo "missing $scanner (Debian package ardour)"; return 1; }
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    timeout -k 5 60 "$scanner" -q -f "$plugin" || { echo "$1 exit status $?"; return 1; }
  local cache
  cache=$(grep -lF "\"$plugin\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v[23]i 2>/dev/null | head -n1)
  [ -n "$cache" ] || { echo "the scan cache does not hold $plugin"; return 1; }
  [ "$(stat -c %Y "$module")" -lt "$(stat -c %Y "$cache")" ] \
    || { echo "Ardour would take the scan cache $cache as stale"; return 1; }
}

# ardour_config <option>...: Ardour's config with the dummy backend shown
# (release builds of Ardour hide it unless asked) and the given <Option/>
# elements.
ardour_config() {
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<Ardour>'
    echo '  <Config>'
    echo '    <Option name="hide-dummy-backend" value="0"/>'
    printf '    %s\n' "$@"
    echo '  </Config>'
    echo '</Ardour>'
  } >"$ARDOUR_CONFIG/config"
}

# ardour_run_script <seconds> <script> <argument>...: runs a session script
# with ardour7-lua, its output logged to the terminal, and fails unless it
# exits 0 within the seconds given, prints no line starting "FAIL" and prints
# "passed". The limit keeps Ardour from outliving the test.
ardour_run_script() {
  local seconds=$1 log rc
  shift
  log=$(mktemp -p "${ARDOUR_WORK:-${TMPDIR:-/tmp}}")
  set +e
  timeout -k 10 "$seconds" ardour7-lua "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  local fail=0
  if [ "$rc" -ne 0 ]; then
    echo "ardour7-lua exit status $rc"
    fail=1
  elif grep -q '^FAIL' "$log"; then
    fail=1
  elif ! grep -qx 'passed' "$log"; then
    echo "the session script did not finish"
    fail=1
  fi
  rm -f "$log"
  return $fail
}
