#!/usr/bin/env python3
"""The plug-in in Ardour, headless: a real DAW session around the VST3 or LV2.

One run builds a 48 kHz session with a stereo track holding a take (the demo
phrase, made stereo), inserts the plug-in from the build tree, sets a switch,
a list entry and skewed floats, exports, saves; reopens the session in a new
process and exports again; writes an automation lane and exports once more.
Every export must equal `tavrin-render` of the same take with the same
settings, the reopened session must hold every value as set, and no Ardour
process may end in a crash or report one.

    ardour_host_test.py --format VST3|LV2 --build BUILD_DIR --scratch DIR [--rounds N]

Ardour (Debian's `ardour` package, 7.x) provides `ardour7-lua`, its headless
Lua interpreter, which runs sessions on the "None (Dummy)" audio backend.
Only the Python standard library is used.
"""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import uuid
import xml.etree.ElementTree as ET

RATE = 48000
HERE = os.path.dirname(os.path.abspath(__file__))
SESSION_LUA = os.path.join(HERE, "session.lua")
PRESET_ID = "7a5f0c1e-5a0b-4d8e-9a57-3e1d6c0f7a11"
# Ardour's stock "BWAV 32float Export" format: 32-bit float, no dither, no normalising.
FLOAT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
SUPERCLOCK_RATE = 282240000  # Ardour 7's time unit: superclock ticks per second
TAIL_SECONDS = 2
# Output gain automated from 0 dB to -12 dB at one second, in a 10 ms ramp:
# Ardour drops a point that lies closer than its guard distance to the next.
AUTOMATION_AT = RATE
AUTOMATION_RAMP = RATE // 100
AUTOMATION_DB = -12.0

# Crash and heap-damage reports that may appear on an Ardour process's output.
FAULT_PATTERNS = re.compile(
    r"corrupt|double free|free\(\)|malloc\(\)|malloc assertion|Segmentation fault|"
    r"AddressSanitizer|stack smashing|terminate called|Aborted|core dumped",
    re.IGNORECASE)


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------
# Parameters: the ones the test sets, with what each format's host sets.

class Param:
    """One parameter: its name as hosts see it, range and skew centre (0 = linear)."""

    def __init__(self, ident, name, lo, hi, centre=0.0, choices=0):
        self.ident, self.name, self.lo, self.hi = ident, name, lo, hi
        self.centre, self.choices = centre, choices

    def normalised(self, value):
        """VST3 hosts set normalised values: the framework's skewed mapping."""
        if self.choices:
            return value / (self.choices - 1)
        proportion = (value - self.lo) / (self.hi - self.lo)
        if self.lo < self.centre < self.hi:
            skew = -math.log(2.0) / math.log((self.centre - self.lo) / (self.hi - self.lo))
            return proportion ** skew
        return proportion


PARAMS = [
    Param("tuneOn", "Tune On", 0, 1),
    Param("dlSync", "Tempo Sync", 0, 1),
    Param("dlDiv", "Sync Division", 0, 7, choices=8),
    Param("dlMix", "Delay Mix", 0, 100),
    Param("hpFreq", "Low Cut", 20, 400, centre=80),
    Param("cpRatio", "Ratio", 1, 20, centre=4),
    Param("rvMix", "Reverb Mix", 0, 100),
]
OUT_GAIN = Param("outGain", "Output Gain", -24, 24)

# What the test sets: pitch correction off (see compare_with_render), a tempo-
# synced dotted-eighth delay, a skewed low cut and compressor ratio, reverb.
SETTINGS = {"tuneOn": 0, "dlSync": 1, "dlDiv": 4, "dlMix": 25, "hpFreq": 150, "cpRatio": 6, "rvMix": 15}


LV2_URI = "urn:tavrin:sorvel2pro"


def host_value(param, value, fmt):
    return param.normalised(value) if fmt == "VST3" else float(value)


def host_name(param, fmt):
    """How Ardour names the control: the VST3 parameter's name; for the LV2,
    "property-" and the property's URI (the parameters are patch:writable
    properties, the URI is the plug-in's and the parameter id)."""
    return param.name if fmt == "VST3" else f"property-{LV2_URI}:{param.ident}"


def settings_argument(fmt):
    by_id = {p.ident: p for p in PARAMS}
    return ",".join(f"{host_name(by_id[k], fmt)}={host_value(by_id[k], v, fmt):.9g}" for k, v in SETTINGS.items())


# ---------------------------------------------------------------------------
# WAV files (PCM 16/24/32 and 32-bit float), standard library only.

def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure(f"{path}: not a WAV file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if code == 0xFFFE:
                code = struct.unpack_from("<H", body, 24)[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise Failure(f"{path}: no fmt or data chunk")
    code, channels, rate, bits = fmt
    if code == 3 and bits == 32:
        samples = struct.unpack(f"<{len(frames) // 4}f", frames[:len(frames) // 4 * 4])
    elif code == 1 and bits == 16:
        samples = [s / 32768.0 for s in struct.unpack(f"<{len(frames) // 2}h", frames[:len(frames) // 2 * 2])]
    elif code == 1 and bits == 24:
        samples = [int.from_bytes(frames[i:i + 3], "little", signed=True) / 8388608.0
                   for i in range(0, len(frames) - 2, 3)]
    else:
        raise Failure(f"{path}: unsupported WAV format {code}/{bits}")
    return rate, [list(samples[c::channels]) for c in range(channels)]


def write_wav_float(path, rate, channels):
    frames = len(channels[0])
    interleaved = [channels[c][i] for i in range(frames) for c in range(len(channels))]
    payload = struct.pack(f"<{len(interleaved)}f", *interleaved)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16,
                         3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32,
                         b"data", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


# ---------------------------------------------------------------------------
# Running Ardour

def ardour_fpu_flags_without_avx512():
    """What Ardour would detect on this processor, less AVX-512.

    With its AVX-512 routines, Ardour 7.3's export writes 16 bytes past the
    end of a 1024-float buffer of its export channels, which corrupts the heap
    in one export process in four or five, with or without any plug-in on the
    track; with them left out, never. ARDOUR_FPU_FLAGS replaces Ardour's processor detection; its
    bits are flush-to-zero 1, denormals-are-zero 2, SSE 4, SSE2 8, AVX 16 and
    FMA 64 (AVX-512F, 128, is the one left out). Returns None off x86.
    """
    try:
        with open("/proc/cpuinfo") as f:
            flags = next((l.split(":", 1)[1].split() for l in f if l.startswith("flags")), [])
    except OSError:
        return None
    if "sse2" not in flags:
        return None
    value = 1 | 2 | 4 | 8
    if "avx" in flags and "osxsave" in flags:
        value |= 16
        if "fma" in flags:
            value |= 64
    return value


class Ardour:
    def __init__(self, scratch, fmt, build):
        self.lua = shutil.which("ardour7-lua")
        if self.lua is None:
            raise Failure("Ardour 7 is not installed (no ardour7-lua on PATH): run `make bootstrap` "
                          "or `sudo apt-get install ardour`")
        artefacts = os.path.join(build, "TavrinSorvel2Pro_artefacts", "Release")
        self.vst3_folder = os.path.join(artefacts, "VST3")
        self.lv2_folder = os.path.join(artefacts, "LV2")
        self.fmt = fmt
        home = os.path.join(scratch, "home")
        self.env = dict(os.environ)
        self.env.update({
            # Ardour's per-user configuration, caches and plug-in scan results
            # stay in the scratch folder.
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            # The plug-ins come from the build tree; nothing is installed.
            "VST3_PATH": self.vst3_folder,
            "LV2_PATH": self.lv2_folder,
        })
        self.env.pop("DISPLAY", None)
        fpu_flags = ardour_fpu_flags_without_avx512()
        if fpu_flags is not None:
            self.env["ARDOUR_FPU_FLAGS"] = str(fpu_flags)
        export_presets = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(export_presets, exist_ok=True)
        with open(os.path.join(export_presets, "tavrin-float.preset"), "w") as f:
            f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{PRESET_ID}" name="Tavrin host test: float WAV">
  <ExportFormat id="{FLOAT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="0" path="{scratch}"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""")
        if fmt == "VST3":
            self.scan_vst3()

    def scan_vst3(self):
        # Headless Ardour reads VST3 plug-ins only from its scan cache.
        scanner = "/usr/lib/ardour7/ardour-vst3-scanner"
        bundle = os.path.join(self.vst3_folder, "Tavrin Sorvel 2 Pro.vst3")
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        result = subprocess.run([scanner, "-f", bundle], env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0 or "Found Plugin" not in result.stdout + result.stderr:
            raise Failure(f"Ardour's VST3 scanner did not accept the bundle:\n{result.stdout}{result.stderr}")

    def run(self, *args, timeout=300):
        """Runs session.lua with `args`; returns the lines it marked as results."""
        started = time.monotonic()
        try:
            result = subprocess.run([self.lua, SESSION_LUA, *map(str, args)], env=self.env,
                                    capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise Failure(f"ardour7-lua {args[0]} did not finish within {timeout} s:\n{e.stdout}{e.stderr}")
        output = result.stdout + result.stderr
        lines = [l[len("result: "):] for l in result.stdout.splitlines() if l.startswith("result: ")]
        fault = FAULT_PATTERNS.search(output)
        if result.returncode != 0 or fault or any(l.startswith("error") for l in lines):
            raise Failure(f"ardour7-lua {args[0]} ended with status {result.returncode}"
                          f"{' and reported ' + repr(fault.group(0)) if fault else ''}:\n{output[-4000:]}")
        print(f"  ardour7-lua {args[0]}: {time.monotonic() - started:.1f} s", flush=True)
        return lines


# ---------------------------------------------------------------------------
# The session file: the take as two mono sources and one region on the track,
# the track's outputs on the master bus. (Ardour 7.3's Lua interpreter has no
# headless audio import, and new tracks connect to the master asynchronously.)

def add_take_to_session(session_dir, name, left, right):
    audio_dir = os.path.join(session_dir, "interchange", name, "audiofiles")
    write_wav_float(os.path.join(audio_dir, "take-L.wav"), RATE, [left])
    write_wav_float(os.path.join(audio_dir, "take-R.wav"), RATE, [right])

    path = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    ids = [int(v) for e in root.iter() for k, v in e.attrib.items() if k == "id" and v.isdigit()]
    next_id = max(ids + [int(root.get("id-counter", "0"))]) + 1000
    root.set("id-counter", str(next_id + 100))

    sources = root.find("Sources")
    source_ids = []
    for channel, file_name in enumerate(("take-L.wav", "take-R.wav")):
        source_id = str(next_id + channel)
        source_ids.append(source_id)
        ET.SubElement(sources, "Source", {
            "name": file_name, "type": "audio", "flags": "", "id": source_id,
            "captured-for": "", "take-id": "", "channel": "0", "origin": "", "gain": "1"})

    # Lengths are counts "distance@position"; positions are "a" + superclock ticks.
    length = f"a{len(left) * (SUPERCLOCK_RATE // RATE)}@a0"

    def region(region_id, whole_file):
        attributes = {
            "name": "take", "id": str(region_id), "type": "audio", "position": "a0", "start": "a0",
            "length": length, "sync-position": "a0", "ancestral-start": "a0@a0", "ancestral-length": "a0@a0",
            "whole-file": "1" if whole_file else "0", "muted": "0", "opaque": "1", "locked": "0",
            "automatic": "0", "import": "1", "external": "0", "hidden": "0", "layering-index": "0",
            "stretch": "1", "shift": "1", "scale-amplitude": "1", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0",
            # No region fades: they would shape the take's first and last samples.
            "fade-in-active": "0", "fade-out-active": "0", "channels": "2", "first-edit": "nothing"}
        for channel, source_id in enumerate(source_ids):
            attributes[f"source-{channel}"] = source_id
            attributes[f"master-source-{channel}"] = source_id
        return attributes

    ET.SubElement(root.find("Regions"), "Region", region(next_id + 10, True))
    track = next(r for r in root.iter("Route") if r.get("name") == "voice")
    playlist = next(p for p in root.find("Playlists") if p.get("orig-track-id") == track.get("id"))
    ET.SubElement(playlist, "Region", region(next_id + 11, False))

    for io in track.iter("IO"):
        if io.get("direction") == "Output":
            for k, port in enumerate(io.findall("Port")):
                ET.SubElement(port, "Connection", {"other": f"Master/audio_in {k + 1}"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


# ---------------------------------------------------------------------------
# Checks

def max_difference(a, b):
    return max(max(abs(x - y) for x, y in zip(ca, cb)) for ca, cb in zip(a, b))


def compare(label, got, want, tolerance):
    if len(got) != len(want) or len(got[0]) != len(want[0]):
        raise Failure(f"{label}: {len(got)} channels x {len(got[0])} frames, "
                      f"expected {len(want)} x {len(want[0])}")
    diff = max_difference(got, want)
    peak = max(max(abs(x) for x in c) for c in want)
    print(f"  {label}: max difference {diff:.3g} (peak {peak:.3g})", flush=True)
    if not diff <= tolerance:
        # Where the two part, and by how much, to tell a shift from a scaling.
        first = next(i for i in range(len(got[0])) if abs(got[0][i] - want[0][i]) > tolerance)
        raise Failure(f"{label}: differs from the reference by {diff:.3g} (tolerance {tolerance}); "
                      f"first at frame {first} ({first / RATE:.4f} s)")
    return diff


def check_automation(automated, plain):
    """The output gain automation: 0 dB until one second, -12 dB after."""
    def ratio_db(start, end):
        num = sum(x * x for c in automated for x in c[start:end])
        den = sum(x * x for c in plain for x in c[start:end])
        return 10 * math.log10(num / den) if den > 0 and num > 0 else float("nan")

    before = ratio_db(AUTOMATION_AT - RATE // 2, AUTOMATION_AT - AUTOMATION_RAMP)
    after = ratio_db(AUTOMATION_AT + RATE // 5, AUTOMATION_AT + RATE)
    # Where the gain passes half-way (-6 dB), in 1 ms steps.
    crossing = None
    step = RATE // 1000
    for start in range(AUTOMATION_AT - RATE // 10, AUTOMATION_AT + RATE // 5, step):
        if ratio_db(start, start + step) < AUTOMATION_DB / 2:
            crossing = start
            break
    print(f"  automation: {before:+.3f} dB before, {after:+.3f} dB after, half-way at "
          f"{'never' if crossing is None else f'{crossing / RATE:.4f} s'}", flush=True)
    if abs(before) > 0.01 or abs(after - AUTOMATION_DB) > 0.05:
        raise Failure(f"automation: gain {before:+.3f} dB before and {after:+.3f} dB after the "
                      f"point, expected 0 and {AUTOMATION_DB}")
    # Half-way down the ramp 5 ms before the point; the parameter then glides
    # with a 25 ms time constant (half-way after ~17 ms).
    if crossing is None or not AUTOMATION_AT - AUTOMATION_RAMP <= crossing <= AUTOMATION_AT + RATE * 30 // 1000:
        raise Failure("automation: the gain change does not land at the written time "
                      f"({'never' if crossing is None else f'{crossing / RATE:.4f} s'}, written 1.0 s)")


def render_reference(render_exe, take_path, out_path):
    args = [render_exe, "--quiet", "--bits", "32f", "--tail", str(TAIL_SECONDS), "--block", "1024"]
    for ident, value in SETTINGS.items():
        args += ["--set", f"{ident}={value}"]
    result = subprocess.run(args + [take_path, out_path], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise Failure(f"tavrin-render failed: {result.stderr}")
    return read_wav(out_path)[1]


def check_values(lines, fmt):
    seen = {}
    for line in lines:
        m = re.match(r"value (.+) (\S+)$", line)
        if m:
            seen[m.group(1)] = float(m.group(2))
    for ident, value in SETTINGS.items():
        param = next(p for p in PARAMS if p.ident == ident)
        want = host_value(param, value, fmt)
        got = seen.get(host_name(param, fmt))
        tolerance = 1e-4 if fmt == "VST3" else 1e-3 * max(1.0, abs(want))
        if got is None or abs(got - want) > tolerance:
            raise Failure(f"reopened session: {param.name} is {got}, set to {want}")


def lv2_state_values(session_dir):
    """The parameter values in the newest LV2 state Ardour saved for the
    plug-in: the framework's state string (a byte count, '.', then six bits a
    character, least significant first) holding the host state chunk."""
    newest = None
    for folder, _, files in os.walk(os.path.join(session_dir, "plugins")):
        match = re.search(r"state(\d+)$", folder)
        if match and "state.ttl" in files and (newest is None or int(match.group(1)) > newest[0]):
            newest = (int(match.group(1)), os.path.join(folder, "state.ttl"))
    if newest is None:
        raise Failure("Ardour saved no LV2 state for the plug-in")
    with open(newest[1]) as f:
        match = re.search(r'StateString>\s*"(\d+)\.([^"]*)"', f.read())
    if match is None:
        raise Failure(f"{newest[1]}: no state string")
    size, text = int(match.group(1)), match.group(2)
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    for k, c in enumerate(text):
        bits |= table.index(c) << (6 * k)
    chunk = (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
    if chunk[:4] != b"VC2!":
        raise Failure(f"{newest[1]}: not a state chunk")
    length = struct.unpack_from("<I", chunk, 4)[0]
    root = ET.fromstring(chunk[8:8 + length].rstrip(b"\0"))
    return {e.get("id"): float(e.get("value")) for e in root.iter("PARAM")}


def check_state_values(values):
    for ident, value in SETTINGS.items():
        got = values.get(ident)
        if got is None or abs(got - value) > 1e-4 * max(1.0, abs(value)):
            raise Failure(f"reopened session: the plug-in holds {ident} = {got}, set to {value}")


def latency_of(lines):
    for line in lines:
        if line.startswith("latency "):
            return int(line.split()[1])
    raise Failure("no latency reported")


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--format", choices=["VST3", "LV2"], required=True)
    parser.add_argument("--build", required=True, help="the build folder (plug-ins and tavrin-render)")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--rounds", type=int, default=3, help="reopen-and-export rounds")
    parser.add_argument("--exports", type=int, default=2, help="exports per Ardour process")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    options.scratch = os.path.abspath(options.scratch)

    fmt = options.format
    scratch = os.path.join(options.scratch, fmt.lower())
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    render_exe = os.path.join(options.build, "tavrin-render")
    started = time.monotonic()

    try:
        ardour = Ardour(scratch, fmt, options.build)

        # The take: the demo phrase, with a quieter, slightly later right
        # channel so that the side signal is not silent.
        demo = os.path.join(scratch, "demo.wav")
        subprocess.run([render_exe, "--make-demo", demo], check=True, capture_output=True, timeout=120)
        rate, (mono,) = read_wav(demo)
        if rate != RATE:
            raise Failure(f"the demo phrase is at {rate} Hz")
        left = list(mono)
        right = [0.0] * 3 + [0.7 * x for x in mono[:-3]]
        take = os.path.join(scratch, "take.wav")
        write_wav_float(take, RATE, [left, right])
        want = render_reference(render_exe, take, os.path.join(scratch, "reference.wav"))
        end = len(left) + TAIL_SECONDS * RATE

        session_dir = os.path.join(scratch, "host")
        ardour.run("create", session_dir, "host", RATE)
        add_take_to_session(session_dir, "host", left, right)

        out = os.path.join(scratch, "exports")
        os.makedirs(out)
        settings = settings_argument(fmt)
        lines = ardour.run("setup", session_dir, "host", fmt, settings, out, options.exports, 0, end)
        print(f"  latency reported to Ardour: {latency_of(lines)} samples", flush=True)
        for k in range(1, options.exports + 1):
            compare(f"export {k}", read_wav(os.path.join(out, f"setup-{k}.wav"))[1], want, 1e-5)

        gain = OUT_GAIN
        name = host_name(gain, fmt)
        points = (f"{name}@0@{host_value(gain, 0, fmt):.9g},"
                  f"{name}@{AUTOMATION_AT - AUTOMATION_RAMP}@{host_value(gain, 0, fmt):.9g},"
                  f"{name}@{AUTOMATION_AT}@{host_value(gain, AUTOMATION_DB, fmt):.9g}")
        for round_index in range(1, options.rounds + 1):
            shutil.rmtree(out)
            os.makedirs(out)
            last = round_index == options.rounds
            # The plug-in's own Bypass parameter, which a VST3 host's bypass is
            # meant to drive (Ardour shows it as a control; its own
            # deactivation compensates the latency by itself).
            lines = ardour.run("reopen", session_dir, "host", fmt, settings, out, options.exports, 0, end,
                               points if last else "", "Bypass" if last and fmt == "VST3" else "")
            # Ardour shows the VST3's parameter values; its LV2 property
            # controls start at 0 in a reopened session whatever the plug-in
            # holds, so there the check reads the state the plug-in saved.
            if fmt == "VST3":
                check_values(lines, fmt)
            else:
                check_state_values(lv2_state_values(session_dir))
            for k in range(1, options.exports + 1):
                compare(f"reopened {round_index}, export {k}",
                        read_wav(os.path.join(out, f"reopen-{k}.wav"))[1], want, 1e-5)
            if last:
                check_automation(read_wav(os.path.join(out, "automated.wav"))[1],
                                 read_wav(os.path.join(out, "reopen-1.wav"))[1])
            if last and fmt == "VST3":
                # Bypassed, the plug-in keeps its latency: the export is the take.
                pad = [0.0] * (end - len(left))
                compare("bypassed", read_wav(os.path.join(out, "bypassed.wav"))[1], [left + pad, right + pad], 1e-6)
    except Failure as e:
        print(f"FAILED ({fmt}): {e}", flush=True)
        return 1
    print(f"PASSED ({fmt}) in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
