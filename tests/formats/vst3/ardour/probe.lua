ardour {
	["type"]    = "dsp",
	name        = "Velmora3 Test Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Velmora3 tests",
	description = [[Passes stereo audio through unchanged and publishes, per channel and per half second of audio, the mean square of the signal and the mean square of its first difference.]]
}

-- The session script reads the shared memory from its own thread, without a
-- lock: slot 1 counts the windows and is written after the four figures of the
-- window (slots 2..5: left mean square, left difference mean square, right,
-- right). The reader only needs figures of a window taken after a change it
-- made, and the counter tells it when one has passed.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local window = 24000
local count = 0
local seq = 0
-- per channel: sum of x^2, sum of (x[n] - x[n-1])^2, last sample of the previous block
local acc = { { 0, 0, 0 }, { 0, 0, 0 } }

function dsp_init (rate)
	window = math.floor (rate / 2)
	self:shmem ():allocate (5)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, 2 do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		local a = ins[c]:array ()
		local s = acc[c]
		local e, d, p = s[1], s[2], s[3]
		for i = 1, n_samples do
			local x = a[i]
			e = e + x * x
			d = d + (x - p) * (x - p)
			p = x
		end
		s[1], s[2], s[3] = e, d, p
	end
	count = count + n_samples
	if count >= window then
		local m = self:shmem ():to_float (0):array ()
		m[2] = acc[1][1] / count
		m[3] = acc[1][2] / count
		m[4] = acc[2][1] / count
		m[5] = acc[2][2] / count
		seq = seq + 1
		m[1] = seq
		acc[1][1], acc[1][2], acc[2][1], acc[2][2] = 0, 0, 0, 0
		count = 0
	end
end
