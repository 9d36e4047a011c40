-- Makes the session that check_ardour_editor.sh opens in Ardour's GUI: one
-- stereo track, "Velmora3", holding the plug-in, with the plug-in's own window
-- marked open, as a user's session saved with the editor showing. Run with
-- ardour7-lua; arguments: the session folder (must not exist), the session
-- name, the format ("vst3" or "vst2") and the dummy backend's device, which
-- the GUI's engine must use too (otherwise it stops to ask about the change).

local dir, name, format, device = arg[1], arg[2], arg[3], arg[4]
assert (dir and name and device and (format == "vst3" or format == "vst2"),
        "usage: editor_session.lua <session folder> <session name> vst3|vst2 <device>")
local ptype = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LXVST

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend (hide-dummy-backend is still set?)")
assert (backend:set_device_name (device) == 0, "no dummy device " .. device)
assert (create_session (dir, name, 48000), "cannot create the session")

local window
do
	local tl = Session:new_audio_track (2, 2, nil, 1, "Velmora3", ARDOUR.PresentationInfo.max_order,
	                                    ARDOUR.TrackMode.Normal, true)
	assert (tl:size () == 1, "cannot add the track")
	local t = tl:front ()
	local p = ARDOUR.LuaAPI.new_plugin (Session, "Velmora3", ptype, "")
	assert (not p:isnil (), "cannot instantiate Velmora3 (" .. format .. ")")
	assert (t:add_processor_by_index (p, 0, nil, true) == 0, "cannot insert Velmora3")
	-- The GUI names a processor's window after the route's and the processor's ids.
	window = string.format ("P-%s-%s", t:to_stateful ():id ():to_s (), p:to_stateful ():id ():to_s ())
end
collectgarbage ()
assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
close_session ()

-- The GUI's window state lives in the session's <Extra><UI>, which a
-- headless session never writes.
local path = ARDOUR.LuaAPI.build_filename (dir, name .. ".ardour")
local f = assert (io.open (path, "rb"))
local xml = f:read ("a")
f:close ()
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
f = assert (io.open (path, "wb"))
f:write (xml)
f:close ()
print ("session made")
