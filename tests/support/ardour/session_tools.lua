-- What the tests' headless Ardour sessions share: the session on the dummy
-- backend, a stereo track holding Velmora3, and the plug-in's state chunk as
-- a saved session holds it (base64 text inside a <chunk> element of the
-- plug-in's state element, <vst3> or <lxvst>). Loaded with dofile by the
-- session scripts, which pass its folder as an argument (ardour7-lua gives a
-- script no path of its own); returns a table of functions.

local M = {}

-- Checks: each prints a line, starting "FAIL" when it failed; finish prints
-- "passed" only when none did (ardour_run_script in ardour_home.sh reads
-- both), and otherwise ends the script with an error.
local failures = 0

function M.check (ok, what)
	print ((ok and "ok   " or "FAIL ") .. what)
	if not ok then failures = failures + 1 end
end

function M.finish ()
	print (failures == 0 and "passed" or (failures .. " checks failed"))
	if failures ~= 0 then error ("failed", 0) end
end

-- The session, new, in the folder dir (which must not exist), run by the
-- dummy backend with the given device (its input signal).
function M.create (dir, name, device)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no dummy backend (hide-dummy-backend is still set?)")
	assert (backend:set_device_name (device) == 0, "no dummy device " .. device)
	assert (create_session (dir, name, 48000), "cannot create the session")
end

-- How many plug-ins named Velmora3 Ardour lists among those of the type.
function M.count_listed (ptype)
	local found = 0
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == ptype and p.name == "Velmora3" then found = found + 1 end
	end
	return found
end

-- A new stereo audio track.
function M.new_track (name)
	local tl = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
	                                    ARDOUR.TrackMode.Normal, true)
	assert (tl:size () == 1, "cannot add the track")
	return tl:front ()
end

-- Velmora3 of the plug-in type, inserted at the index of the track's
-- processors; returns the processor.
function M.insert_plugin (track, ptype, index)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Velmora3", ptype, "")
	assert (not proc:isnil (), "cannot instantiate Velmora3")
	assert (track:add_processor_by_index (proc, index, nil, true) == 0, "cannot insert Velmora3")
	return proc
end

local b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

function M.b64decode (s)
	s = s:gsub ("%s", "")
	local out = {}
	for i = 1, #s, 4 do
		local n, pad = 0, 0
		for j = 0, 3 do
			local ch = s:sub (i + j, i + j)
			local v = b64:find (ch, 1, true)
			if ch == "=" then v, pad = 1, pad + 1 end
			assert (v, "bad base64")
			n = n * 64 + v - 1
		end
		local bytes = string.char ((n >> 16) & 255, (n >> 8) & 255, n & 255)
		out[#out + 1] = bytes:sub (1, 3 - pad)
	end
	return table.concat (out)
end

function M.b64encode (s)
	local out = {}
	for i = 1, #s, 3 do
		local a, b, c = s:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		local q = {}
		for j = 3, 0, -1 do
			local v = (n >> (6 * j)) & 63
			q[#q + 1] = b64:sub (v + 1, v + 1)
		end
		if not b then q[3] = "=" end
		if not c then q[4] = "=" end
		out[#out + 1] = table.concat (q)
	end
	return table.concat (out)
end

function M.read_file (path)
	local f = assert (io.open (path, "rb"))
	local text = f:read ("a")
	f:close ()
	return text
end

function M.write_file (path, text)
	local f = assert (io.open (path, "wb"))
	f:write (text)
	f:close ()
end

-- Calls edit (state) for the decoded chunk of every <tag> element of the
-- session text; a string that edit returns replaces that chunk. Returns the
-- session text and the number of chunks.
function M.each_chunk (xml, tag, edit)
	local count = 0
	xml = xml:gsub ("(<" .. tag .. "[%s>].-<chunk[^>]*>)([^<]*)(</chunk>)", function (head, body, tail)
		count = count + 1
		local state = edit (M.b64decode (body))
		if state == nil then return nil end
		return head .. M.b64encode (state) .. tail
	end)
	return xml, count
end

-- The parameter values a decoded state chunk holds: name -> list of the
-- values found for it (a chunk may hold a parameter more than once, as in a
-- bank of presets).
function M.params (state)
	local values = {}
	for name, val in state:gmatch ('<Param name="([^"]*)" val="([^"]*)"') do
		values[name] = values[name] or {}
		table.insert (values[name], tonumber (val))
	end
	return values
end

return M
