-- Runs inside Ardour's GUI, on its GUI thread, as an action hook that
-- check_ardour_editor.sh installs for every signal (among them the GUI's
-- timer, about ten times a second). It reports what a script outside cannot
-- ask the GUI, through files in the folder $VELMORA3_ARDOUR_PROBE:
--   latency     the signal latency Ardour has for the first plug-in of the
--               track "Velmora3", rewritten whenever it is called
--   save        written by the test: a request to save the session; the hook
--               removes it, saves as the Session menu would, and writes
--   saved       the save's status (0: saved)
-- Files are written under another name and renamed, so a reader never sees
-- half a file.
local dir = os.getenv ("VELMORA3_ARDOUR_PROBE")

local function put (file, text)
	local f = io.open (dir .. "/" .. file .. ".new", "w")
	if not f then return end
	f:write (text, "\n")
	f:close ()
	os.rename (dir .. "/" .. file .. ".new", dir .. "/" .. file)
end

return function (signal, ref, ...)
	if not dir or not Session then return end
	local route = Session:route_by_name ("Velmora3")
	if route:isnil () then return end
	local proc = route:nth_plugin (0)
	if proc:isnil () then return end
	put ("latency", tostring (proc:signal_latency ()))
	local request = io.open (dir .. "/save", "r")
	if request then
		request:close ()
		os.remove (dir .. "/save")
		put ("saved", tostring (Session:save_state ("", false, false, false, false, false)))
	end
end
