#!/usr/bin/env python3
"""Checks the judge on the sampled voices, where the true pitch is known.

    python3 tools/pitch_eval/judge_check.py build-dsp/pitch_eval [--keep DIR]

Renders the General MIDI vocal programs of the sampled class (choir aahs,
voice oohs, synth voice, lead voice) through fluidsynth on the white keys
F3..C5, each note 0.9 s long, once on the key and once bent a constant +30
and -35 cents (no vibrato, no drift), and hard-tunes each file to C major
with `pitch_eval tune`. For each file, input and output, and for each aubio
method (yinfft, the evaluation's judge; yin, the plain time-domain
difference function) it prints the median over notes of each note's median
deviation (cents, signed) in its steady middle (0.3-0.8 s into the note),
once over the notes under C4 and once over C4..C5: the input against the key
plus the bend, the output against the key.

The hard-tuned output of a steady note lies on its key, whatever the bend,
when the pitch path does its work. A method that reads our output off the key
by about as much as it reads the plain, unbent input off it is biased on that
timbre, and its shortfall on the sampled class is the judge's, not ours.

First it reads plain tones made by sox exactly on the notes C3..C5 (a sine;
an "ooh": the fundamental 15 dB over a few weak overtones; a band-limited
sawtooth) and prints how far each method reads them off: the bias of a method
on a timbre and register with no doubt about the truth.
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
KEYS = [53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72]  # F3..C5, the sampled class's range
LOW_KEYS = 4  # F3..B3, where yinfft's bias on these timbres grows
BENDS = [0, 30, -35]
METHODS = ["yinfft", "yin", "yinfast"]
PROGRAM_METHODS = ["yinfft", "yin"]  # yinfast reads as yin, to the hundredth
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


TONE_NOTES = [("C3", 48), ("F3", 53), ("A3", 57), ("C4", 60), ("F4", 65), ("A4", 69), ("C5", 72)]
# Harmonic gains (evaluate.make_tone): the fundamental alone; the fundamental
# 15 dB over the 2nd, 4th and 5th harmonics; None, a band-limited sawtooth.
TONES = [("sine", [1.0]), ("ooh", [1.0, 0.18, 0.0, 0.056, 0.08]), ("sawtooth", None)]


def report_tones(folder):
    print("plain tones exactly on the note: cents each method reads them off")
    print("| tone | method | " + " | ".join(n for n, _ in TONE_NOTES) + " |")
    print("|---|---|" + "---|" * len(TONE_NOTES))
    for name, gains in TONES:
        wavs = [evaluate.make_tone(folder, name, midi, gains) for _, midi in TONE_NOTES]
        for m in METHODS:
            cells = ["%+.1f" % evaluate.tone_offset(w, m, midi) for w, (_, midi) in zip(wavs, TONE_NOTES)]
            print("| %s | %s | %s |" % (name, m, " | ".join(cells)), flush=True)
    print()


def note_offsets(wav, method, reference):
    """Median over the notes below C4 and over C4..C5 of each note's median
    deviation in its steady middle."""
    frames = evaluate.track(wav, method)
    medians = []
    for i, key in enumerate(KEYS):
        t0 = START_SECONDS + STEP_SECONDS * i
        d = [evaluate.cents(hz) - (100.0 * key + reference) for t, hz in frames if t0 + 0.3 <= t <= t0 + 0.8 and hz > 0]
        d = [x for x in d if abs(x) < 80.0]
        medians.append(statistics.median(d) if d else None)

    def middle(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else float("nan")

    return middle(medians[:LOW_KEYS]), middle(medians[LOW_KEYS:])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--keep", help="folder for the rendered and tuned files")
    a = p.parse_args()
    folder = a.keep or tempfile.mkdtemp(prefix="judge_check_")
    os.makedirs(folder, exist_ok=True)
    report_tones(folder)
    print("median deviation of the steady notes, cents: input from key + bend, output from key;"
          " F3..B3 / C4..C5")
    print("| file | " + " | ".join("%s in | %s out" % (m, m) for m in PROGRAM_METHODS) + " |")
    print("|---|" + "---|---|" * len(PROGRAM_METHODS))
    for name, program in PROGRAMS:
        for bend in BENDS:
            tag = "%s_%+d" % (name, bend)
            src = render(folder, tag, program, bend)
            out = os.path.join(folder, tag + ".ours.wav")
            subprocess.run([a.binary, "tune", src, out], check=True, stdout=subprocess.DEVNULL)
            cells = []
            for m in PROGRAM_METHODS:
                for wav, reference in ((src, bend), (out, 0.0)):
                    cells.append("%+.1f / %+.1f" % note_offsets(wav, m, reference))
            print("| %s | %s |" % (tag, " | ".join(cells)), flush=True)


if __name__ == "__main__":
    main()
