-- Makes the session that check_ardour_editor.sh opens in Ardour's GUI: one
-- stereo track, "Velmora3", holding the plug-in, with the plug-in's own window
-- marked open, as a user's session saved with the editor showing. Run with
-- ardour7-lua; arguments: the session folder (must not exist), the session
-- name, the format ("vst3" or "vst2"), the dummy backend's device, which the
-- GUI's engine must use too (otherwise it stops to ask about the change), and
-- the folder of this script (for the shared session tools).

local dir, name, format, device, shared = arg[1], arg[2], arg[3], arg[4], arg[5]
assert (dir and name and device and shared and (format == "vst3" or format == "vst2"),
        "usage: editor_session.lua <session folder> <session name> vst3|vst2 <device> <shared scripts folder>")
local tools = dofile (shared .. "/session_tools.lua")
local ptype = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LXVST

tools.create (dir, name, device)

local window
do
	local t = tools.new_track ("Velmora3")
	local p = tools.insert_plugin (t, ptype, 0)
	-- The GUI names a processor's window after the route's and the processor's ids.
	window = string.format ("P-%s-%s", t:to_stateful ():id ():to_s (), p:to_stateful ():id ():to_s ())
end
collectgarbage ()
assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
close_session ()

-- The GUI's window state lives in the session's <Extra><UI>, which a
-- headless session never writes.
local path = ARDOUR.LuaAPI.build_filename (dir, name .. ".ardour")
local xml = tools.read_file (path)
assert (not xml:find ("<Extra>", 1, true), "the session holds an <Extra> already")
local extra = string.format ([[
  <Extra>
    <UI>
      <Window name="%s" visible="1" x-off="20" y-off="20" x-size="650" y-size="520" custom-ui="1"/>
    </UI>
  </Extra>
</Session>]], window)
local n
xml, n = xml:gsub ("</Session>%s*$", function () return extra .. "\n" end)
assert (n == 1, "no </Session> at the end of the session file")
tools.write_file (path, xml)
print ("session made")
