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

# ardour_copy_plugin <bundle or library> <folder>: copies the plug-in into
# <folder> (made if missing), dates every file of the copy a minute back and
# prints the copy's path. The path must need no XML escaping (Ardour's config
# and cache hold it as an attribute).
ardour_copy_plugin() {
  local from=$1 to=$2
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
