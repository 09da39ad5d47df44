#!/usr/bin/env python3
"""Measures the pitch path with a tracker that is not ours (aubio's yinfft).

Builds nothing: run it with the pitch_eval binary of a build, e.g.

    python3 tools/pitch_eval/evaluate.py build-pitch/pitch_eval [--rate 44100] [--engine]

It renders the hard-tuning melody (notes 20-45 cents off C major, 5-6 Hz
vibrato, corrected to C major with Retune Speed 0) and the Correction 0 %
phrase, runs `aubiopitch -p yinfft` on input and output, and prints:
  - the share of voiced frames within 10 cents of the nearest C-major note,
    and the 95th percentile of the absolute deviation (all voiced frames and
    frames away from note changes);
  - for Correction 0 %: the output's pitch against the input's, frame by frame.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

C_MAJOR = {0, 2, 4, 5, 7, 9, 11}


def track(wav):
    out = subprocess.run(["aubiopitch", "-p", "yinfft", "-i", wav], capture_output=True, text=True, check=True)
    frames = []
    for line in out.stdout.split("\n"):
        parts = line.split()
        if len(parts) == 2:
            frames.append((float(parts[0]), float(parts[1])))
    return frames


def cents(hz):
    return 1200.0 * math.log2(hz / 440.0) + 6900.0


def deviation_from_scale(c):
    best = 1e9
    for note in range(int(c // 100) - 2, int(c // 100) + 3):
        if note % 12 in C_MAJOR:
            best = min(best, abs(c - 100.0 * note))
    return best


# aubiopitch stamps a frame about 20 ms after the time whose pitch it reports
# (measured on the synthetic input against its known f0).
AUBIO_OFFSET_MS = -20


def load_truth(path):
    """Known f0 of the synthetic voice, one value per millisecond."""
    rows = {}
    with open(path) as f:
        for line in f:
            t, hz = line.strip().split(",")
            rows[int(round(float(t) * 1000.0))] = float(hz)
    return rows


def voiced(truth, t):
    return truth.get(int(round(t * 1000.0)) + AUBIO_OFFSET_MS, 0.0) > 0.0


def steady(truth, t, margin_ms=60):
    """True when the synthetic voice is voiced and its note does not change
    within `margin_ms` of t (no onset, rest or glide nearby)."""
    centre = int(round(t * 1000.0)) + AUBIO_OFFSET_MS
    values = [truth.get(k, 0.0) for k in range(centre - margin_ms, centre + margin_ms + 1)]
    if min(values) <= 0.0:
        return False
    c = [cents(v) for v in values]
    return max(c) - min(c) < 70.0  # vibrato alone spans at most 50 cents


def percentile(values, q):
    if not values:
        return float("nan")
    s = sorted(values)
    k = (len(s) - 1) * q
    i = int(math.floor(k))
    j = min(i + 1, len(s) - 1)
    return s[i] + (s[j] - s[i]) * (k - i)


def report_hard(binary, rate, engine, keep):
    d = keep or tempfile.mkdtemp(prefix="pitch_eval_")
    args = [binary, "hard", d, str(rate)] + (["--engine"] if engine else [])
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    truth = load_truth(os.path.join(d, "truth.csv"))
    for name in ("input", "output"):
        frames = [(t, hz) for (t, hz) in track(os.path.join(d, name + ".wav")) if hz > 0.0]
        all_dev = [deviation_from_scale(cents(hz)) for (t, hz) in frames if voiced(truth, t)]
        steady_dev = [deviation_from_scale(cents(hz)) for (t, hz) in frames if steady(truth, t)]
        for label, dev in (("voiced", all_dev), ("steady", steady_dev)):
            within = 100.0 * sum(1 for x in dev if x <= 10.0) / max(1, len(dev))
            print("%-6s %-6s frames %5d  within 10 c: %6.2f %%  p95 |dev|: %6.2f c  median: %5.2f c"
                  % (name, label, len(dev), within, percentile(dev, 0.95), percentile(dev, 0.5)))
    return d


def report_bypass(binary, rate, engine, keep):
    d = keep or tempfile.mkdtemp(prefix="pitch_eval_")
    args = [binary, "bypass", d, str(rate)] + (["--engine"] if engine else [])
    res = subprocess.run(args, check=True, capture_output=True, text=True)
    sys.stdout.write(res.stdout)
    truth = load_truth(os.path.join(d, "truth.csv"))
    a = dict(track(os.path.join(d, "input.wav")))
    b = dict(track(os.path.join(d, "output.wav")))
    diffs = []
    for t, hz in a.items():
        if hz > 0 and b.get(t, 0.0) > 0 and steady(truth, t):
            diffs.append(abs(cents(b[t]) - cents(hz)))
    print("Correction 0 %%: %d frames, output vs input pitch |diff| median %.2f c, p95 %.2f c, max %.2f c"
          % (len(diffs), percentile(diffs, 0.5), percentile(diffs, 0.95), max(diffs) if diffs else float("nan")))
    return d


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--engine", action="store_true", help="run the whole engine, not the pitch path alone")
    p.add_argument("--keep", help="directory for the WAV files")
    a = p.parse_args()
    print("sample rate %d, %s" % (a.rate, "whole engine" if a.engine else "pitch path alone"))
    keep_hard = keep_bypass = None
    if a.keep:
        keep_hard = os.path.join(a.keep, "hard")
        keep_bypass = os.path.join(a.keep, "bypass")
        os.makedirs(keep_hard, exist_ok=True)
        os.makedirs(keep_bypass, exist_ok=True)
    report_hard(a.binary, a.rate, a.engine, keep_hard)
    report_bypass(a.binary, a.rate, a.engine, keep_bypass)


if __name__ == "__main__":
    main()
