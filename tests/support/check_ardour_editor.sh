#!/usr/bin/env bash
# check_ardour_editor.sh vst3|vst2 <plug-in> <x11_window_probe> <velmora_render>
# The plug-in's editor in Ardour's GUI (on the display with_xvfb.sh gives, the
# dummy audio backend running), driven as a user would with xdotool:
#   - a session with one track holding the plug-in, its window marked open,
#     opens with the editor showing the picture of a new instance;
#   - a Gain drag, then a save: the saved session holds the new Gain, as
#     Ardour's parameter value and inside the plug-in's state chunk;
#   - a typed Mix (double click on the knob, "40", Enter), then a save: the
#     same for Mix;
#   - a Gain that Ardour sets and saves at once, before an audio block has
#     carried it: the saved session holds it, and the editor's knob follows;
#   - "About ..." in the plug-in menu shows the about box, Escape closes it;
#   - a click on the A/D switch gives Ardour the "Digital" latency within 2 s,
#     and the saved session holds "AD mode" "Digital".
# Everything Ardour writes goes to a temporary home (ardour_home.sh); a hook
# in Ardour's GUI (ardour/gui_hook.lua) reports the latency and saves on
# request. The pictures (seen and expected), Ardour's log and the session are
# copied to $VELMORA3_ARDOUR_KEEP at the end when it is set. Exits 77
# (skipped) when Ardour is not installed.
set -euo pipefail
format=$1
plugin=$2
probe=$3
render=$4
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v ardour >/dev/null || ! command -v ardour7-lua >/dev/null; then
  echo "ardour is not installed (Debian package ardour): skipped"
  exit 77
fi
. "$here/ardour_home.sh"

# The dummy backend's device of the session and of the GUI's engine.
device=Silence
# Editor units at GUI scale 1 (the editor's layout): the Gain and Mix knobs'
# centres, the A/D switch, the plug-in menu's button and its "About ..."
# entry, and a spot of plain background for the pointer to rest on (no
# tooltip, no hover).
gainX=555 gainY=259
mixX=461 mixY=259
adX=220 adY=202
menuX=36 menuY=55
aboutX=70 aboutY=107
restX=610 restY=440
# A drag of 60 pixels up turns the Gain knob (64 pixels high, gearing 4) by
# 60 / 256 of its -24..+24 dB range.
gainDrag=60 gainWant=11.25 gainNormalised=0.734375
mixWant=40 mixNormalised=0.4
# The Gain the host sets.
hostGainWant=-6 hostGainNormalised=0.375
digitalLatency=16383

work=$(mktemp -d)
ardourPid=
cleanup() {
  if [ -n "$ardourPid" ]; then
    kill "$ardourPid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$ardourPid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$ardourPid" 2>/dev/null || true
    wait "$ardourPid" 2>/dev/null || true
  fi
  if [ -n "${VELMORA3_ARDOUR_KEEP:-}" ]; then rm -rf "$VELMORA3_ARDOUR_KEEP"; cp -r "$work" "$VELMORA3_ARDOUR_KEEP"; fi
  rm -rf "$work"
}
trap cleanup EXIT
ardour_home "$work"
touch "$ARDOUR_CONFIG/.a7" # been here before: no new user's wizard

case $format in
  vst3)
    plugin=$(ardour_copy_plugin "$plugin" "$work/vst3")
    scanner=ardour-vst3-scanner module=$plugin/Contents/x86_64-linux/Velmora3.so
    options="<Option name=\"plugin-path-vst3\" value=\"$work/vst3\"/>"
    stateTag=vst3
    # Ardour keeps a VST3 parameter's value in the parameter's units; "AD mode"
    # is no parameter a VST3 host may write.
    hostGain=$gainWant hostMix=$mixWant hostAD=- hostSetGain=$hostGainWant ;;
  vst2)
    plugin=$(ardour_copy_plugin "$plugin" "$work/vst")
    scanner=ardour-vst-scanner module=$plugin
    options="<Option name=\"use-lxvst\" value=\"1\"/><Option name=\"plugin-path-lxvst\" value=\"$work/vst\"/>"
    stateTag=lxvst
    # Ardour keeps a VST2 parameter's value normalised.
    hostGain=$gainNormalised hostMix=$mixNormalised hostAD=1 hostSetGain=$hostGainNormalised ;;
  *) echo "unknown format $format"; exit 2 ;;
esac
# The GUI starts the engine it last used (the active engine state), without
# asking, and finds plug-ins only in the copy's folder.
cat >"$ARDOUR_CONFIG/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="periodic-safety-backups" value="0"/>
    $options
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="$device" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               active="1" use-buffered-io="0" midi-option="" lru="$(date +%s)"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
ardour_scan "$scanner" "$plugin" "$module"

# The hook: an action hook in the GUI's own file format, its script's state
# as Lua source (name, script text, factory); the factory is gui_hook.lua. It
# is called for every signal the GUI offers (a bit set of them, all set), so
# the test need not know their order.
export VELMORA3_ARDOUR_PROBE=$work/probe
mkdir -p "$VELMORA3_ARDOUR_PROBE"
hookState="s = {} s[\"n\"] = \"Velmora3 test hook\" s[\"s\"] = \"\" s[\"f\"] = [==[$(cat "$here/ardour/gui_hook.lua")]==]"
cat >"$ARDOUR_CONFIG/ui_scripts" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<UIScripts>
  <ActionScript/>
  <ActionHooks>
    <LuaCallback lua="Lua 5.3" id="900001" name="Velmora3 test hook" signals="$(printf '1%.0s' $(seq 1 64))">$(printf '%s' "$hookState" | base64 -w0)</LuaCallback>
  </ActionHooks>
</UIScripts>
EOF

timeout -k 5 60 ardour7-lua "$here/ardour/editor_session.lua" "$work/session" velmora3 "$format" "$device" "$here/ardour" \
  >"$work/lua.log" 2>&1 || { cat "$work/lua.log"; echo "cannot make the session"; exit 1; }
session=$work/session/velmora3.ardour

failures=0
check() { # check <what> <command...>: counts a failure when the command fails
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
now() { date +%s%N; }

# at_least <a> <b>: a >= b, as numbers.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
# picture <file>: the editor's window now.
picture() { "$probe" grab "$editor" "$1"; }
# likeness <a.png> <b.png>: the fraction of pixels alike (no colour channel
# more than 8 apart), as a number from 0 to 1.
likeness() {
  "$probe" compare "$1" "$2" 8 | sed -n 's/.*differing=\([0-9.]*\).*/\1/p' | awk '{ print 1 - $1 }'
}
# await_picture <reference.png> <least likeness> <seconds> <what>: waits
# until the window looks like the reference, and checks it.
await_picture() {
  local deadline=$(($(now) + $3 * 1000000000)) alike=0
  while :; do
    picture "$work/now.png"
    alike=$(likeness "$work/now.png" "$1")
    at_least "$alike" "$2" && break
    [ "$(now)" -lt "$deadline" ] || break
    sleep 0.1
  done
  cp "$work/now.png" "$work/$(basename "$1" .png)-seen.png"
  check "$4 (alike $alike, least $2)" at_least "$alike" "$2"
}
# request <file> <text>: gives the hook a request and waits for its save.
request() {
  rm -f "$VELMORA3_ARDOUR_PROBE/saved"
  printf '%s\n' "$2" >"$VELMORA3_ARDOUR_PROBE/$1.new"
  mv "$VELMORA3_ARDOUR_PROBE/$1.new" "$VELMORA3_ARDOUR_PROBE/$1"
  for _ in $(seq 1 100); do [ -s "$VELMORA3_ARDOUR_PROBE/saved" ] && break; sleep 0.05; done
  local saved
  saved=$(cat "$VELMORA3_ARDOUR_PROBE/saved" 2>/dev/null || true)
  check "the session saved ($saved)" [ "$saved" = 0 ]
}
# save: saves the session as a user would.
save() { request save ""; }
# host_sets_and_saves <parameter> <value>: Ardour sets the parameter and saves
# in one go, before an audio block has carried the value to the plug-in.
host_sets_and_saves() { request set "$1 $2"; }
# saved_value <parameter>: Ardour's value of the plug-in's parameter in the
# saved session, and the values inside the plug-in's state chunk (a VST3
# chunk holds the component's state and the controller's), on one line:
# "<value> <value>[,<value>...]", "none" for a value not found.
saved_value() {
  local host chunk
  host=$(sed -n "/<Processor [^>]*name=\"Velmora3\"/,/<\/Processor>/p" "$session" \
           | sed -n "s/.*<Controllable name=\"$1\" [^>]* value=\"\([^\"]*\)\".*/\1/p" | head -n1 || true)
  chunk=$(sed -n "/<$stateTag[ >]/,/<\/$stateTag>/p" "$session" | tr -d ' \n' \
            | sed -n 's/.*<chunk[^>]*>\([^<]*\)<\/chunk>.*/\1/p' | base64 -d 2>/dev/null \
            | grep -a -o "<Param name=\"$1\" val=\"[^\"]*\"" | sed 's/.*val="\([^"]*\)"/\1/' \
            | sort -u | paste -s -d , || true)
  echo "${host:-none} ${chunk:-none}"
}
# check_saved <parameter> <Ardour's value> <the chunk's value>: both values
# in the saved session; "-" for a parameter that Ardour does not hold.
check_saved() {
  local v
  v=$(saved_value "$1")
  check "the saved session holds $1 $3 (Ardour's value, the plug-in's chunk: $v; want $2 $3)" \
    awk -v v="$v" -v h="$2" -v w="$3" 'BEGIN {
      split(v, a, " "); d = a[1] - h
      ok = h == "-" || (a[1] != "none" && d * d < 1e-6)
      n = split(a[2], c, ",")
      for (i = 1; i <= n; ++i) { d = c[i] - w; ok = ok && c[i] != "none" && d * d < 1e-6 }
      exit !ok }'
}

# The references: the editor of a new instance, the same after the edits,
# after the host's Gain, and with the about box over it.
"$render" editor "$work/new.png" 1 activity=1 ref=0 capture=0 peak=-150 "name=(None)" >/dev/null
"$render" editor "$work/edited.png" 1 activity=1 ref=0 capture=0 peak=-150 "name=(None)" \
  gain=$gainWant mix=$mixWant >/dev/null
"$render" editor "$work/host-set.png" 1 activity=1 ref=0 capture=0 peak=-150 "name=(None)" \
  gain=$hostGainWant mix=$mixWant >/dev/null
"$render" editor "$work/about.png" 1 about activity=1 ref=0 capture=0 peak=-150 "name=(None)" \
  gain=$hostGainWant mix=$mixWant >/dev/null

# The about box's reference must show the box (covering four tenths).
check "the reference shows the about box" \
  at_least "$(awk -v a="$(likeness "$work/about.png" "$work/host-set.png")" 'BEGIN { print 1 - a }')" 0.3

started=$(now)
# The limit keeps Ardour from outliving the test should the test be killed.
timeout -k 5 100 ardour -n -a "$session" >"$work/ardour.log" 2>&1 &
ardourPid=$!
editor=
for _ in $(seq 1 300); do
  editor=$("$probe" find 650 470) && break
  kill -0 "$ardourPid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$editor" ]; then
  tail -40 "$work/ardour.log"
  echo "FAIL Ardour opened no editor window"
  exit 1
fi
echo "ok   the editor is open in Ardour after $((($(now) - started) / 1000000)) ms"
xdotool mousemove --window "$editor" $restX $restY
await_picture "$work/new.png" 0.9999 5 "the editor shows a new instance"

# Gain: a drag up.
xdotool mousemove --window "$editor" $gainX $gainY mousedown 1 \
        mousemove --window "$editor" $gainX $((gainY - gainDrag)) mouseup 1
xdotool mousemove --window "$editor" $restX $restY
sleep 0.5
save
check_saved Gain $hostGain $gainWant

# Mix: typed.
xdotool mousemove --window "$editor" $mixX $mixY click --repeat 2 --delay 80 1
sleep 0.3
xdotool type --delay 30 "$mixWant"
xdotool key Return
xdotool mousemove --window "$editor" $restX $restY
sleep 0.5
save
check_saved Mix $hostMix $mixWant
await_picture "$work/edited.png" 0.9999 3 "the editor shows the new Gain and Mix"

# Gain set by the host and saved at once: the save holds it, and the open
# editor's knob follows.
host_sets_and_saves Gain $hostSetGain
check_saved Gain $hostSetGain $hostGainWant
await_picture "$work/host-set.png" 0.9999 3 "the editor shows the Gain the host set"
picture "$work/before-about.png"

# The about box, from the plug-in menu; Escape closes it.
xdotool mousemove --window "$editor" $menuX $menuY click 1
sleep 0.3
xdotool mousemove --window "$editor" $aboutX $aboutY click 1
xdotool mousemove --window "$editor" $restX $restY
# The box shows the host's figures (host, block size, build time), which the
# render cannot know; the rest of the picture must match.
await_picture "$work/about.png" 0.9 3 "\"About ...\" shows the about box"
xdotool key Escape
# The box covers four tenths of the editor. The menu's button may keep its
# hover frame: the pointer left it while the box took the editor's input.
await_picture "$work/before-about.png" 0.995 3 "Escape closes the about box"

# A/D: the latency reaches Ardour.
latency=$(cat "$VELMORA3_ARDOUR_PROBE/latency" 2>/dev/null || true)
check "Ardour has no latency for \"Analoge\" ($latency)" [ "$latency" = 0 ]
clicked=$(now)
xdotool mousemove --window "$editor" $adX $adY click 1
latency=
while [ $(($(now) - clicked)) -lt 2000000000 ]; do
  latency=$(cat "$VELMORA3_ARDOUR_PROBE/latency" 2>/dev/null || true)
  [ "$latency" = $digitalLatency ] && break
  sleep 0.05
done
check "the A/D click gives Ardour $digitalLatency samples of latency within 2 s (after $((($(now) - clicked) / 1000000)) ms: $latency)" \
  [ "$latency" = $digitalLatency ]
save
check_saved "AD mode" $hostAD 1

echo "$failures failed checks; $((($(now) - started) / 1000000)) ms in Ardour"
[ $failures -eq 0 ]
