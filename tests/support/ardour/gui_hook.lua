-- Runs inside Ardour's GUI, on its GUI thread, as an action hook that
-- check_ardour_editor.sh installs for every signal (among them the GUI's
-- timer, about ten times a second). It reports what a script outside cannot
-- ask the GUI, and acts as the host, through files in the folder
-- $VELMORA3_ARDOUR_PROBE:
--   latency     the signal latency Ardour has for the first plug-in of the
--               track "Velmora3", rewritten whenever the hook is called
--   save        written by the test: a request to save the session
--   set         written by the test: "<parameter name> <value>", a request to
--               set the plug-in's parameter as the host (the value in the
--               units Ardour shows for it) and to save at once, in the same
--               call, before any audio block can carry the value
--   saved       the hook's answer to either request: the save's status (0:
--               saved), or "no parameter <name>"
-- The hook removes a request before it acts. Files are written under another
-- name and renamed, so a reader never sees half a file.
local dir = os.getenv ("VELMORA3_ARDOUR_PROBE")

local function put (file, text)
	local f = io.open (dir .. "/" .. file .. ".new", "w")
	if not f then return end
	f:write (text, "\n")
	f:close ()
	os.rename (dir .. "/" .. file .. ".new", dir .. "/" .. file)
end

-- The request's text, or nil; the request is gone afterwards.
local function take (file)
	local f = io.open (dir .. "/" .. file, "r")
	if not f then return nil end
	local text = f:read ("a")
	f:close ()
	os.remove (dir .. "/" .. file)
	return text
end

local function save ()
	put ("saved", tostring (Session:save_state ("", false, false, false, false, false)))
end

local function set_and_save (proc, request)
	local name, value = request:match ("^(.-) (%S+)%s*$")
	local plug = proc:to_insert ():plugin (0)
	for i = 0, plug:parameter_count () - 1 do
		if name and plug:parameter_label (i) == name then
			ARDOUR.LuaAPI.set_processor_param (proc, i, tonumber (value))
			save ()
			return
		end
	end
	put ("saved", "no parameter " .. tostring (name))
end

return function (signal, ref, ...)
	if not dir or not Session then return end
	local route = Session:route_by_name ("Velmora3")
	if route:isnil () then return end
	local proc = route:nth_plugin (0)
	if proc:isnil () then return end
	put ("latency", tostring (proc:signal_latency ()))
	if take ("save") then save () end
	local request = take ("set")
	if request then set_and_save (proc, request) end
end
