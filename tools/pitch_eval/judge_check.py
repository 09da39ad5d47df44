#!/usr/bin/env python3
"""Checks the judge on the sampled voices, where the true pitch is known.

    python3 tools/pitch_eval/judge_check.py build-dsp/pitch_eval [--keep DIR]

Renders the General MIDI vocal programs of the sampled class (choir aahs,
voice oohs, synth voice, lead voice) through fluidsynth on the white keys
C4..C5, each note 0.9 s long, once on the key and once bent a constant +30
and -35 cents (no vibrato, no drift), and hard-tunes each file to C major
with `pitch_eval tune`. For each file, input and output, and for each aubio
method (yinfft, the evaluation's judge; yin and yinfast, plain time-domain
difference functions) it prints the median over notes of each note's median
deviation (cents, signed) in its steady middle (0.3-0.8 s into the note):
the input against the key plus the bend, the output against the key.

The hard-tuned output of a steady note lies on its key, whatever the bend,
when the pitch path does its work. A method that reads our output off the key
by about as much as it reads the plain, unbent input off it is biased on that
timbre, and its shortfall on the sampled class is the judge's, not ours.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate  # noqa: E402
import make_material  # noqa: E402

PROGRAMS = [("choir_aahs", 52), ("voice_oohs", 53), ("synth_voice", 54), ("lead_voice", 85)]
KEYS = [60, 62, 64, 65, 67, 69, 71, 72]
BENDS = [0, 30, -35]
METHODS = ["yinfft", "yin", "yinfast"]
NOTE_SECONDS, STEP_SECONDS, START_SECONDS = 0.9, 1.1, 0.2


def render(folder, name, program, bend):
    events = []
    t = START_SECONDS
    for key in KEYS:
        events.append((t - 0.005, make_material.bend_bytes(float(bend))))
        events.append((t, (0x90, key, 100)))
        events.append((t + NOTE_SECONDS, (0x80, key, 0)))
        t += STEP_SECONDS
    events.append((t + 0.6, (0xB0, 123, 0)))
    mid = os.path.join(folder, name + ".mid")
    make_material.midi_file(mid, program, events)
    raw = os.path.join(folder, name + ".raw.wav")
    subprocess.run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", "48000", "-T", "wav", "-F", raw,
                    "/usr/share/sounds/sf2/FluidR3_GM.sf2", mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wav = os.path.join(folder, name + ".wav")
    make_material.to_rate(raw, wav, 48000, -6)
    return wav


def note_offset(wav, method, reference):
    evaluate.TRACKER = method
    frames = evaluate.track(wav)
    medians = []
    for i, key in enumerate(KEYS):
        t0 = START_SECONDS + STEP_SECONDS * i
        d = [evaluate.cents(hz) - (100.0 * key + reference) for t, hz in frames if t0 + 0.3 <= t <= t0 + 0.8 and hz > 0]
        d = [x for x in d if abs(x) < 80.0]
        if d:
            medians.append(statistics.median(d))
    return statistics.median(medians) if medians else float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--keep", help="folder for the rendered and tuned files")
    a = p.parse_args()
    folder = a.keep or tempfile.mkdtemp(prefix="judge_check_")
    os.makedirs(folder, exist_ok=True)
    print("median deviation of the steady notes, cents: input from key + bend, output from key")
    print("| file | " + " | ".join("%s in | %s out" % (m, m) for m in METHODS) + " |")
    print("|---|" + "---|---|" * len(METHODS))
    for name, program in PROGRAMS:
        for bend in BENDS:
            tag = "%s_%+d" % (name, bend)
            src = render(folder, tag, program, bend)
            out = os.path.join(folder, tag + ".ours.wav")
            subprocess.run([a.binary, "tune", src, out], check=True, stdout=subprocess.DEVNULL)
            cells = []
            for m in METHODS:
                cells.append("%+.1f" % note_offset(src, m, bend))
                cells.append("%+.1f" % note_offset(out, m, 0.0))
            print("| %s | %s |" % (tag, " | ".join(cells)), flush=True)


if __name__ == "__main__":
    main()
