-- A user's session in Ardour, headless: a stereo track fed by the dummy
-- backend's white noise, Velmora3 between two probes, a capture, processing,
-- save, reload, and what the host reads back. Run by check_ardour_session.sh
-- with ardour7-lua in a throw-away home; arguments: the session folder (must
-- not exist), the session name and the folder of the shared Ardour scripts.
--
-- The probes measure, per channel, the level and the tilt (the power of the
-- first difference over the power, 3 dB for white noise). "Processing" with no
-- capture passes the noise through; with a capture of the noise it matches the
-- noise to a built-in reference that falls towards high frequencies, so the
-- tilt drops by many dB. After a reload nothing but the plug-in's state chunk
-- can carry the capture, so a dropped tilt there shows the chunk restored it.
-- Lines starting "FAIL" mark failed checks; the last line says "passed" only
-- when there were none.

local dir, name, shared = arg[1], arg[2], arg[3]
assert (dir and name and shared, "usage: session.lua <session folder> <session name> <shared scripts folder>")
local tools = dofile (shared .. "/session_tools.lua")

local kDigitalLatency = 16383
local kUnchangedDB = 0.3 -- two windows of the same noise, or of its delayed copy
local kProcessedDB = 3.0 -- least tilt drop that counts as processed

local check = tools.check

-- Session helpers ---------------------------------------------------------------

local function find_param (proc, label)
	local plug = proc:to_insert ():plugin (0)
	for j = 0, plug:parameter_count () - 1 do
		if plug:parameter_label (j) == label then return j end
	end
	error ("no parameter " .. label)
end

local function set_param (proc, label, value)
	assert (ARDOUR.LuaAPI.set_processor_param (proc, find_param (proc, label), value))
end

local function get_param (proc, label)
	return ARDOUR.LuaAPI.get_processor_param (proc, find_param (proc, label), true)
end

local function window_of (probe)
	return probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
end

-- Waits for n whole probe windows after now and returns the last one's level
-- and tilt per channel, { {level, tilt}, {level, tilt} } for each probe.
local function measure (pre, post, n)
	local start = window_of (post)[1]
	local deadline = os.time () + 10 + n
	while window_of (post)[1] < start + n do
		if os.time () > deadline then error ("the engine stopped processing") end
		ARDOUR.LuaAPI.usleep (20000)
	end
	local function figures (probe)
		local m = window_of (probe)
		local r = {}
		for c = 0, 1 do
			local e, d = m[2 + 2 * c], m[3 + 2 * c]
			r[c + 1] = { 10 * math.log (e, 10), 10 * math.log (d / e, 10) }
		end
		return r
	end
	return figures (pre), figures (post)
end

local function check_unchanged (pre, post, what)
	local a, b = measure (pre, post, 2)
	for c = 1, 2 do
		check (a[c][1] > -40, string.format ("%s: channel %d gets noise (%.2f dB)", what, c, a[c][1]))
		check (math.abs (b[c][1] - a[c][1]) < kUnchangedDB and math.abs (b[c][2] - a[c][2]) < kUnchangedDB,
		       string.format ("%s: channel %d passes through (level %.2f -> %.2f dB, tilt %.2f -> %.2f dB)",
		                      what, c, a[c][1], b[c][1], a[c][2], b[c][2]))
	end
end

-- Returns the output tilt per channel.
local function check_processed (pre, post, what)
	local a, b = measure (pre, post, 3)
	for c = 1, 2 do
		check (a[c][2] - b[c][2] > kProcessedDB,
		       string.format ("%s: channel %d is matched (tilt %.2f -> %.2f dB, level %.2f -> %.2f dB)",
		                      what, c, a[c][2], b[c][2], a[c][1], b[c][1]))
	end
	return { b[1][2], b[2][2] }
end

local kSetting = { { "Activity state", 2 }, { "Reference mode", 2 }, { "Gain", -3.5 }, { "Mix", 75 } }

local function check_settings (track, proc, latency, what)
	for _, s in ipairs (kSetting) do
		local v = get_param (proc, s[1])
		check (math.abs (v - s[2]) < 1e-3, string.format ("%s: %s reads %g (set %g)", what, s[1], v, s[2]))
	end
	local l = proc:signal_latency ()
	check (l == latency, string.format ("%s: latency %d samples (want %d)", what, l, latency))
	-- What the host compensates the track for.
	l = track:signal_latency ()
	check (l == latency, string.format ("%s: track latency %d samples (want %d)", what, l, latency))
end

-- Runs fn (pre, proc, post, track) on the track's three processors and drops every
-- reference to them before returning: the session must be closed with no
-- Lua reference to its objects left alive.
local function with_processors (fn)
	local ok, err = pcall (function ()
		local t = Session:route_by_name ("Noise")
		assert (not t:isnil (), "no track")
		local pre, proc, post = t:nth_plugin (0), t:nth_plugin (1), t:nth_plugin (2)
		assert (not pre:isnil () and not proc:isnil () and not post:isnil (), "processors missing")
		check (pre:display_name () == "Velmora3 Test Probe" and proc:display_name () == "Velmora3"
		       and post:display_name () == "Velmora3 Test Probe", "probe, Velmora3, probe on the track")
		return fn (pre, proc, post, t)
	end)
	collectgarbage ()
	if not ok then
		close_session ()
		error (err, 0)
	end
	return err
end

local function reopen ()
	close_session ()
	assert (load_session (dir, name), "reload failed")
end

local function save ()
	check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
end

-- The session ---------------------------------------------------------------------

tools.create (dir, name, "Uniform White Noise")

do
	local found = tools.count_listed (ARDOUR.PluginType.VST3)
	check (found == 1, "Ardour lists Velmora3 once among its VST3 plug-ins (" .. found .. ")")

	local t = tools.new_track ("Noise")
	check (t:n_inputs ():n_audio () == 2, "stereo track")
	-- A stopped transport would otherwise monitor the (empty) disk.
	t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	for i, n in ipairs ({ "Velmora3 Test Probe", "Velmora3", "Velmora3 Test Probe" }) do
		local p
		if n == "Velmora3" then
			p = ARDOUR.LuaAPI.new_plugin (Session, n, ARDOUR.PluginType.VST3, "")
		else
			p = ARDOUR.LuaAPI.new_luaproc (Session, n)
		end
		assert (not p:isnil (), "cannot instantiate " .. n)
		assert (t:add_processor_by_index (p, i - 1, nil, true) == 0, "cannot insert " .. n)
	end
end
collectgarbage ()

local tilt = with_processors (function (pre, proc, post, track)
	check (get_param (proc, "Activity state") == 1, "a new instance is \"Idle\"")
	check (proc:signal_latency () == 0, "a new instance reports no latency")
	check_unchanged (pre, post, "new, \"Idle\"")
	set_param (proc, "Activity state", 0)
	check_unchanged (pre, post, "\"Capture\"")
	for _, s in ipairs (kSetting) do set_param (proc, s[1], s[2]) end
	local tilt = check_processed (pre, post, "\"Processing\"")
	check_settings (track, proc, 0, "before saving")
	return tilt
end)
save ()

reopen ()
with_processors (function (pre, proc, post, track)
	check_settings (track, proc, 0, "reloaded")
	local again = check_processed (pre, post, "reloaded, \"Processing\"")
	for c = 1, 2 do
		check (math.abs (again[c] - tilt[c]) < 1.0,
		       string.format ("reloaded: channel %d matched as before saving (tilt %.2f, was %.2f dB)", c, again[c], tilt[c]))
	end
	set_param (proc, "Activity state", 1)
	check_unchanged (pre, post, "reloaded, \"Idle\"")
	-- The plug-in takes a host change in its next block, and the state Ardour
	-- saves is the plug-in's: a save before that block would keep "Idle".
	set_param (proc, "Activity state", 2)
	check_processed (pre, post, "reloaded, \"Processing\" again")
end)
save ()
close_session ()

-- "AD mode" is no host parameter: a session holds it only inside the plug-in's
-- state chunk, as the editor leaves it. Switch it there, as a user's session
-- saved in "Digital" would have it, and let the state restore apply it.
do
	local path = ARDOUR.LuaAPI.build_filename (dir, name .. ".ardour")
	local xml, chunks = tools.each_chunk (tools.read_file (path), "vst3", function (state)
		check (state:find ('<Param name="Activity state" val="2.000000" />', 1, true),
		       "the saved chunk holds \"Activity state\" \"Processing\"")
		local n
		state, n = state:gsub ('<Param name="AD mode" val="0%.000000" />', '<Param name="AD mode" val="1.000000" />')
		-- Ardour keeps the component's state and the controller's, each a whole chunk.
		assert (n >= 1, "the state chunk does not hold \"AD mode\" \"Analoge\"")
		return state
	end)
	assert (chunks == 1, "expected one VST3 chunk in the session, found " .. chunks)
	tools.write_file (path, xml)
end

assert (load_session (dir, name), "reload failed")
with_processors (function (pre, proc, post, track)
	check_settings (track, proc, kDigitalLatency, "reloaded in \"Digital\"")
	check_processed (pre, post, "\"Digital\", \"Processing\"")
	set_param (proc, "Activity state", 1)
	check_unchanged (pre, post, "\"Digital\", \"Idle\"")
end)
close_session ()

tools.finish ()
