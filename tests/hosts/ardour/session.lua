-- Drives one headless Ardour session for the host test (ardour_host_test.py).
-- Run by Ardour's Lua interpreter, one step per process:
--
--   ardour7-lua session.lua create DIR NAME RATE
--       a new session with one stereo track "voice", saved and closed
--   ardour7-lua session.lua setup DIR NAME FORMAT SETTINGS OUT_DIR EXPORTS START END
--       insert the plug-in (FORMAT "VST3" or "LV2"), apply SETTINGS, export
--       the range [START, END) EXPORTS times as OUT_DIR/setup-K.wav, save
--   ardour7-lua session.lua reopen DIR NAME FORMAT SETTINGS OUT_DIR EXPORTS START END [AUTOMATION]
--       print every value of SETTINGS as the plug-in holds it, export EXPORTS
--       times as OUT_DIR/reopen-K.wav, save; with AUTOMATION ("name@time@value,...",
--       times in samples) write those points on a lane, play it, export once
--       more as OUT_DIR/automated.wav; with BYPASS ("Bypass", the name of
--       the plug-in's own bypass control) set that control on and export once
--       more as OUT_DIR/bypassed.wav
--
-- SETTINGS is "name=value,..." with the parameter's name as the host shows it
-- and the value as Ardour sets it (VST3: normalised 0..1; LV2: the
-- property's own unit). Lines starting with "result:" are read by the test.

local mode = arg[1]
local dir, name = arg[2], arg[3]

local function fail (message)
    print ("result: error " .. message)
    io.stdout:flush ()
    os.exit (3)
end

local function parse_list (text, pattern)
    local items = {}
    for a, b, c in string.gmatch (text or "", pattern) do
        items[#items + 1] = { a, b, c }
    end
    return items
end

-- The plug-in's controls by the name Ardour gives them: a VST3 parameter's
-- name; for the LV2, whose parameters are patch:writable properties,
-- "property-" and the property's URI.
local function controls_of (insert)
    local automatable = insert:to_automatable ()
    local by_name = {}
    for p in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (p, false)
        by_name[control:name ()] = control
    end
    return by_name
end

local function find_insert (route)
    local i = 0
    while true do
        local proc = route:nth_plugin (i)
        if proc:isnil () then return nil end
        if proc:name () == "Tavrin Sorvel 2 Pro" then return proc end
        i = i + 1
    end
end

local function run_export (out_dir, label, start_sample, end_sample)
    local export = Session:simple_export ()
    if not export:set_preset ("7a5f0c1e-5a0b-4d8e-9a57-3e1d6c0f7a11") then
        fail ("the float WAV export preset is missing")
    end
    export:set_range (start_sample, end_sample)
    export:set_folder (out_dir)
    export:set_name (label)
    if not export:run_export () then fail ("export " .. label .. " failed") end
    print ("result: exported " .. label)
    io.stdout:flush ()
end

-- Plug-in controls (LV2 properties above all) reach the plug-in in the next
-- process cycles: wait for twenty of them (about 0.4 s at 1024 samples), on a
-- loaded machine as long as they take.
local function let_engine_run ()
    if not ARDOUR.LuaAPI.wait_for_process_callback (20, 20000) then
        fail ("the audio engine does not run")
    end
end

local function close ()
    -- Stopping the engine first: closing a session while the graph threads run
    -- has been seen to hang.
    AudioEngine:stop (false)
    close_session ()
end

if mode == "create" then
    local rate = tonumber (arg[4])
    if not create_session (dir, name, rate) then fail ("cannot create the session") end
    local tracks = Session:new_audio_track (2, 2, nil, 1, "voice",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:size () ~= 1 then fail ("cannot create the track") end
    Session:save_state ("", false, false, false, false, false)
    print ("result: created")
    tracks = nil
    collectgarbage ()
    collectgarbage ()
    close ()
    return
end

local format, settings, out_dir = arg[4], arg[5], arg[6]
local exports = tonumber (arg[7])
local start_sample, end_sample = tonumber (arg[8]), tonumber (arg[9])
local automation = arg[10]
local bypass = arg[11]

local function run_session ()
    local route = Session:route_by_name ("voice")
    if route:isnil () then fail ("the track is missing") end

    local insert
    if mode == "setup" then
        local type = (format == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
        local proc = ARDOUR.LuaAPI.new_plugin (Session, "Tavrin Sorvel 2 Pro", type, "")
        if proc:isnil () then fail ("the " .. format .. " plug-in was not found") end
        if route:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert the plug-in") end
        insert = proc
    else
        insert = find_insert (route)
        if insert == nil then fail ("the plug-in is not in the reopened session") end
    end
    print ("result: latency " .. insert:signal_latency ())

    local controls = controls_of (insert)
    local settings_list = parse_list (settings, "([^=,]+)=([^,]+)")
    for _, item in ipairs (settings_list) do
        local control = controls[item[1]]
        if control == nil then fail ("the plug-in has no parameter " .. item[1]) end
        if mode == "setup" then
            control:set_value (tonumber (item[2]), PBD.GroupControlDisposition.NoGroup)
        end
    end
    let_engine_run ()
    for _, item in ipairs (settings_list) do
        print (string.format ("result: value %s %.9g", item[1], controls[item[1]]:get_value ()))
    end

    for k = 1, exports do
        run_export (out_dir, mode .. "-" .. k, start_sample, end_sample)
    end

    if automation ~= nil and automation ~= "" then
        local points = parse_list (automation, "([^@,]+)@(%d+)@([^,]+)")
        local control = controls[points[1][1]]
        if control == nil then fail ("the plug-in has no parameter " .. points[1][1]) end
        local list = control:alist ()
        for _, point in ipairs (points) do
            list:add (Temporal.timepos_t (tonumber (point[2])), tonumber (point[3]), false, false)
        end
        control:set_automation_state (ARDOUR.AutoState.Play)
        let_engine_run ()
        run_export (out_dir, "automated", start_sample, end_sample)
    end

    if bypass ~= nil and bypass ~= "" then
        local control = controls[bypass]
        if control == nil then fail ("the plug-in has no control " .. bypass) end
        control:set_value (1.0, PBD.GroupControlDisposition.NoGroup)
        let_engine_run ()
        run_export (out_dir, "bypassed", start_sample, end_sample)
        control:set_value (0.0, PBD.GroupControlDisposition.NoGroup)
        let_engine_run ()
    end

    -- Saved after each pass: the LV2 plug-in's values are read back from the
    -- state it saves.
    Session:save_state ("", false, false, false, false, false)
    print ("result: saved")
end

if not load_session (dir, name) then fail ("cannot load the session") end
run_session ()
-- The session's objects that Lua still refers to (the track, the plug-in,
-- its controls, the exporters) go before the session does: Ardour frees the
-- engine's ports on close, and a track released later reads freed memory.
collectgarbage ()
collectgarbage ()
close ()
