-- Every parameter of the VST2 plug-in as Ardour builds its controls: Ardour
-- reads the parameter's properties into its own descriptor (range, step) and
-- passes the values of that range to setParameter as they stand, which VST 2.4
-- defines over 0..1. The script sets each parameter through Ardour's plug-in
-- parameter API to each value Ardour's control offers (each step of a stepped
-- range; the ends and the middle of a continuous one) and reads back what the
-- plug-in took: its getParameter, and the value its state chunk holds in the
-- saved session. It checks that every offered value gives the value it
-- stands for, in order (all three activity states among them), and that
-- Ardour names each parameter by its whole name. Prints a table of what
-- Ardour showed.
-- Run by check_ardour_parameters.sh with ardour7-lua in a throw-away home;
-- arguments: the session folder (must not exist), the session name and the
-- folder of the shared Ardour scripts. Lines starting "FAIL" mark failed
-- checks; the last line says "passed" only when there were none.

local dir, name, shared = arg[1], arg[2], arg[3]
assert (dir and name and shared, "usage: parameters.lua <session folder> <session name> <shared scripts folder>")
local tools = dofile (shared .. "/session_tools.lua")

-- The plug-in's parameters: the value list of an enumerated one (the state
-- chunk holds the index), the range of a continuous one. The plug-in keeps
-- the values of those a host may not write (host = false; it answers
-- effCanBeAutomated with 0), whatever Ardour passes.
local kParams = {
	{ "GUI scale", range = { 0.5, 3 }, host = false },
	{ "Toggle tooltips", values = { "Off", "On" }, host = false },
	{ "Activity state", values = { "Capture", "Idle", "Processing" } },
	{ "Reference mode", range = { 0, 4 } },
	{ "AD mode", values = { "Analoge", "Digital" }, host = false },
	{ "Gain", range = { -24, 24 } },
	{ "Mix", range = { 0, 100 } },
	{ "Reset peak max", values = { "Off", "On" } },
	{ "Match peak max", values = { "Off", "On" } },
	{ "Online Update Check", values = { "Off", "On" }, host = false },
}
local kByName = {}
for _, p in ipairs (kParams) do kByName[p[1]] = p end
local check = tools.check

local function near (a, b)
	return a ~= nil and b ~= nil and math.abs (a - b) < 1e-4
end

-- The values Ardour's control offers: each step of a stepped range, the ends
-- and the middle of a continuous one.
local function offered (desc)
	local values = {}
	if desc.rangesteps >= 2 and desc.step > 0 then
		for k = 0, desc.rangesteps - 1 do
			values[#values + 1] = math.min (desc.lower + k * desc.step, desc.upper)
		end
		return values, true
	end
	return { desc.lower, (desc.lower + desc.upper) / 2, desc.upper }, false
end

-- Saves the session and returns the values the plug-in's state chunk holds,
-- name -> list of values.
local function saved_params ()
	assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	local values
	local _, n = tools.each_chunk (tools.read_file (ARDOUR.LuaAPI.build_filename (dir, name .. ".ardour")), "lxvst",
	                               function (state) values = tools.params (state) end)
	assert (n == 1, "expected one VST2 chunk in the session, found " .. n)
	return values
end

-- The one value the chunk holds for a parameter, or nil.
local function stored (values, param)
	local v = values[param]
	if not v then return nil end
	for i = 2, #v do
		if not near (v[i], v[1]) then return nil end
	end
	return v[1]
end

local function describe (p, v)
	if v == nil then return "nothing" end
	if p.values then
		local text = p.values[math.floor (v + 0.5) + 1]
		return string.format ("%g \"%s\"", v, text or "?")
	end
	return string.format ("%g", v)
end

-- The session ---------------------------------------------------------------------

tools.create (dir, name, "Silence")

local rows = {}

local ok, err = pcall (function ()
	local found = tools.count_listed (ARDOUR.PluginType.LXVST)
	check (found == 1, "Ardour lists Velmora3 once among its VST2 plug-ins (" .. found .. ")")
	local proc = tools.insert_plugin (tools.new_track ("Velmora3"), ARDOUR.PluginType.LXVST, 0)
	local plug = proc:to_insert ():plugin (0)
	check (plug:parameter_count () == #kParams,
	       string.format ("Ardour sees %d parameters (want %d)", plug:parameter_count (), #kParams))

	for i = 0, plug:parameter_count () - 1 do
		local _, refs = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local desc = refs[2]
		local p = kByName[desc.label] or { desc.label }
		check (kByName[desc.label] ~= nil, string.format ("parameter %d, \"%s\", is one of the plug-in's", i, desc.label))
		local control = proc:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
		assert (not control:isnil (), "no control for parameter " .. i)
		local shown = control:name ()
		check (shown == p[1], string.format ("Ardour names \"%s\" \"%s\"", p[1], shown))

		local values, stepped = offered (desc)
		local row = { i = i, param = p, desc = desc, shown = shown, results = {} }
		rows[#rows + 1] = row
		if p.values and #p.values > 2 and p.host ~= false then
			check (stepped and #values == #p.values,
			       string.format ("Ardour offers %d steps for \"%s\" (want one a value, %d)",
			                      stepped and #values or 0, p[1], #p.values))
		end
		local before = ARDOUR.LuaAPI.get_processor_param (proc, i, true)
		local kept = stored (saved_params (), p[1])
		for k, v in ipairs (values) do
			local accepted = ARDOUR.LuaAPI.set_processor_param (proc, i, v)
			local plugValue = ARDOUR.LuaAPI.get_processor_param (proc, i, true)
			local state = stored (saved_params (), p[1])
			row.results[k] = { value = v, accepted = accepted, plug = plugValue, state = state }
			if p.host == false then
				check (near (plugValue, before) and near (state, kept),
				       string.format ("\"%s\" = %g: the plug-in keeps %s (getParameter %g, was %g; holds %s)", p[1], v,
				                      describe (p, kept), plugValue, before, describe (p, state)))
			elseif p.values or p.range then
				-- What the offered value stands for: a step's own value, or the
				-- end of the range at the ends of a continuous control. The
				-- middle of a continuous control is only shown: it names no value
				-- of an enumerated parameter, and a continuous one may have a shape.
				local want
				if p.values and stepped then
					want = k - 1
				elseif k == 1 then
					want = p.values and 0 or p.range[1]
				elseif k == #values then
					want = p.values and #p.values - 1 or p.range[2]
				end
				if want ~= nil then
					check (accepted and near (plugValue, v),
					       string.format ("\"%s\" = %g: the plug-in takes Ardour's value (passed on %s, getParameter %g)",
					                      p[1], v, tostring (accepted), plugValue))
					check (near (state, want), string.format ("\"%s\" = %g gives %s (want %s)", p[1], v,
					                                          describe (p, state), describe (p, want)))
				end
			end
		end
	end

	local activity
	for _, r in ipairs (rows) do
		if r.param[1] == "Activity state" then activity = r end
	end
	check (activity ~= nil, "Ardour shows \"Activity state\"")
	if activity then
		local got = {}
		for _, r in ipairs (activity.results) do got[#got + 1] = describe (activity.param, r.state) end
		check (#got == 3 and near (activity.results[1].state, 0) and near (activity.results[2].state, 1)
		       and near (activity.results[3].state, 2),
		       "Ardour's values of \"Activity state\" give Capture, Idle, Processing in order (" ..
		       table.concat (got, ", ") .. ")")
	end
end)
collectgarbage ()

-- The table of what Ardour showed --------------------------------------------------

local function yesno (b) return b and "yes" or "no" end
print ("")
print ("What Ardour showed for each parameter (name: Ardour's, from effGetParamName; label: its")
print ("descriptor's; set: the value set through Ardour's API, \"passed\" when Ardour passed it on")
print ("to the plug-in (its API refuses a value outside the descriptor's range), the plug-in's")
print ("getParameter after it (Ardour shows it as the control's value), and the value the plug-in's")
print ("state chunk held after it):")
print (string.format ("%-3s %-10s %-22s %6s %6s %9s %5s %4s %7s", "#", "name", "label", "lower", "upper",
                      "step", "steps", "int", "toggled"))
for _, r in ipairs (rows) do
	local d = r.desc
	print (string.format ("%-3d %-10s %-22s %6g %6g %9.6g %5d %4s %7s%s", r.i, "\"" .. r.shown .. "\"",
	                      "\"" .. d.label .. "\"", d.lower, d.upper, d.step, d.rangesteps,
	                      yesno (d.integer_step), yesno (d.toggled),
	                      r.param.host == false and "  (hosts may not write it)" or ""))
	for _, s in ipairs (r.results) do
		print (string.format ("      set %-9g %-8s plug-in %-9g stored %s", s.value,
		                      s.accepted and "passed" or "refused", s.plug, describe (r.param, s.state)))
	end
end
print ("")

close_session ()
if not ok then error (err, 0) end
tools.finish ()
