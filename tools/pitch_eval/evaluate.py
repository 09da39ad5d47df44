#!/usr/bin/env python3
"""Measures the pitch path with a tracker that is not ours (aubio's yinfft).

Builds nothing: run it with the pitch_eval binary of a build, e.g.

    python3 tools/pitch_eval/evaluate.py build-dsp/pitch_eval [--seed N] [--yardsticks]

Prints one table, a row for every class of material:
  synthetic  the tool's own voice (SyntheticVoice.h): a melody 20-45 cents off
             C major with vibrato
  breathy    the same melody sung breathily: noise through the formants, about
             10-13 dB below the voice's harmonics
  sung       festival's singing mode, words on flat notes 20-40 cents off key
  sung_it    the same sung by festival's Italian voices (rougher, drifting)
  sung_fc    the same sung by festival's Finnish and Czech voices
  sung_cz    the same sung by festival's Czech female and child voices
  sung_high  the sung class's voices a fifth higher (A3 to B4)
  sung_rumble  the sung class's voices over rumble 12-18 dB under the voice
  sampled    General MIDI vocal programs through fluidsynth, bent 20-45 cents
             off key, with vibrato and drift
  sampled_tim, sampled_ms  the same from two other soundfonts
  sampled_high  the sampled class's programs from middle C up (C4 to E5)
  speech     espeak-ng sentences
Everything is hard-tuned to C major (Retune Speed 0, Correction 100 %,
Humanize 0, Stickiness 0; 10 c, the parameter's neutral value, on the
synthetic classes; --stickiness C sets it for every class). A cell is the
share of voiced output frames within
10 cents of a C-major note and the 95th percentile of the deviation, over the
frames where the material sings a note (its truth; for speech, every voiced
input frame). "input" is the material as it is.

With --yardsticks the same material also goes through the free correctors in
Debian as a yardstick: x42's autotune (fat1, through lv2file) and autotalent
(LADSPA, through sox). With --ideal, a column no corrector can beat on the
made material: each take's notes sung exactly on pitch with the take's own
periods (run_ideal), which shows how much of a score is the judge's. With
--second METHOD, two more columns: our output judged by that aubio method as
well, and how many cents the judge reads the input above it (median, p10,
p90), which shows where the two trackers disagree on the material itself. With --agree METHOD, the made material is
scored only where that method and the judge read the input within 20 cents of
each other (the synthetic classes, whose pitch is known, are scored whole).
With --split NOTE (cents, 6000 = C4), each made class is scored below that
note and from it up apart, by the judge and by --second: where a judge's
bias lies in pitch.
Under the table, the octave slips of our detected pitch on the made material
(see octave_slips), with --explain where our misses come from (see
miss_causes), then the judge check, the Correction 0 % check and, with
--detail, one line per file.

The material (make_material.py, same folder) is made once per seed into
--material (default /tmp/pitch_eval_material/seed<N>, seed<N>_<rate> at
another --rate) and reused; each file's
truth per frame is written beside it as <name>.truth.csv.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_material  # noqa: E402

C_MAJOR = {0, 2, 4, 5, 7, 9, 11}


TRACKER = "yinfft"


def track(wav, method=None):
    # aubiopitch's default window, 2048 samples with a hop of 256, is 43 ms at
    # 48 kHz; at other rates the window is doubled or halved until it spans
    # 32 to 64 ms. Above 48 kHz 2048 samples would hold two periods of a low
    # voice (at 96 kHz yinfft read our output 20 points worse than at 48 kHz);
    # below it they reach over note changes and vibrato (128 ms at 16 kHz,
    # where our hard-tuned synthetic voice reads 93 % within 10 c on its steady
    # notes, against 98.6 % with 1024). Halving stops at the longest window in
    # that span: yinfft reads a low voice sharper the fewer periods its window
    # holds (a sine on F3 at 16 kHz: +14 c with 1024 samples, +55 c with 512).
    # aubio stamps a frame at its centre whatever the window.
    rate = float(subprocess.run(["soxi", "-r", wav], capture_output=True, text=True, check=True).stdout)
    window = 2048
    while window * 48000.0 < 0.75 * 2048 * rate:
        window *= 2
    while window * 48000.0 > 1.5 * 2048 * rate:
        window //= 2
    out = subprocess.run(["aubiopitch", "-p", method or TRACKER, "-B", str(window), "-H", str(window // 8), "-i", wav],
                         capture_output=True, text=True, check=True)
    frames = []
    for line in out.stdout.split("\n"):
        parts = line.split()
        if len(parts) == 2:
            frames.append((float(parts[0]), float(parts[1])))
    return frames


def cents(hz):
    return 1200.0 * math.log2(hz / 440.0) + 6900.0


def make_tone(folder, name, midi, gains, rate=48000):
    """A 1.5 s tone exactly on MIDI note `midi`: harmonics 1, 2, ... with the
    amplitudes `gains`, or a band-limited sawtooth when `gains` is None."""
    hz = 440.0 * 2.0 ** ((midi - 69) / 12.0)
    wav = os.path.join(folder, "tone_%s_%d_%d.wav" % (name, midi, rate))
    if gains is None:
        synth = ["synth", "1.5", "sawtooth", "%.4f" % hz, "gain", "-6", "lowpass", "3000"]
    else:
        synth = ["synth", "1.5"]
        for k in range(len(gains)):
            synth += ["sine", "%.4f" % (hz * (k + 1))]
        synth += ["remix", ",".join("%dv%g" % (k + 1, g) for k, g in enumerate(gains))]
    subprocess.run(["sox", "-q", "-n", "-r", str(rate), "-b", "16", wav] + synth + ["norm", "-6"], check=True)
    return wav


def tone_offset(wav, method, midi):
    """Median cents an aubio method reads a make_tone file off its note."""
    return percentile([cents(hz) - 100.0 * midi for t, hz in track(wav, method) if 0.3 <= t <= 1.2 and hz > 0], 0.5)


def report_judge(methods, rate):
    """How far each judge reads a sine exactly on F3, C4 and A4 off its note:
    a strong fundamental (an "ooh", a soft low note) is read that much sharp
    by yinfft at any corrector's output (tools/pitch_eval/judge_check.py)."""
    work = tempfile.mkdtemp(prefix="pitch_eval_tones_")
    for m in methods:
        cells = ["%s %+.1f c" % (name, tone_offset(make_tone(work, "sine", midi, [1.0], rate), m, midi))
                 for name, midi in (("F3", 53), ("C4", 60), ("A4", 69))]
        print("judge check: %s reads a sine exactly on the note as %s" % (m, ", ".join(cells)))
    shutil.rmtree(work, ignore_errors=True)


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



def stats(dev):
    within = 100.0 * sum(1 for x in dev if x <= 10.0) / max(1, len(dev))
    return within, percentile(dev, 0.95), len(dev)


def synthetic_deviations(d, wav, method=None):
    truth = load_truth(os.path.join(d, "truth.csv"))
    return [deviation_from_scale(cents(hz)) for (t, hz) in track(wav, method) if hz > 0.0 and voiced(truth, t)]


def judge_differences(wav, voiced_at, second):
    """Per frame of `wav` where the material sings (voiced_at(t)), how many
    cents the judge reads above the second tracker, where both read a pitch
    within a semitone of each other."""
    a = dict(track(wav))
    b = dict(track(wav, second))
    return [cents(a[t]) - cents(b[t]) for t in a
            if voiced_at(t) and a[t] > 0.0 and b.get(t, 0.0) > 0.0 and abs(cents(a[t]) - cents(b[t])) < 100.0]


NOTE_MATCH_CENTS = 50.0


def file_truth(wav, notes_path):
    """Truth per frame of a material file: the C-major note meant at each
    frame where the input sings one of its notes (within 50 cents of it), by
    aubio's frames of the input; for a file without notes (speech), every
    voiced input frame in the range of a voice, with no note."""
    with open(notes_path) as f:
        notes = [float(x) for x in f.read().split()]
    rows = []
    for t, f0 in track(wav):
        intended = 0.0
        if 60.0 <= f0 <= 1100.0:
            c = cents(f0)
            if not notes:
                intended = -1.0
            else:
                near = min(notes, key=lambda n: abs(n - c))
                if abs(near - c) <= NOTE_MATCH_CENTS:
                    intended = 100.0 * round(near / 100.0)
        rows.append((t, intended))
    with open(wav[:-4] + ".truth.csv", "w") as f:
        f.write("time,intended_cents\n")
        for t, n in rows:
            f.write("%.4f,%.0f\n" % (t, n))
    return dict(rows)


AGREE_CENTS = 20.0


def agreed_truth(wav, truth, method):
    """The truth with the frames where `method` reads the input more than
    AGREE_CENTS away from the judge (or not at all) left out: there the two
    trackers disagree about the material itself, and whichever is wrong would
    be scored against every corrector."""
    other = dict(track(wav, method))
    kept = {}
    for t, hz in track(wav):
        n = truth.get(t, 0.0)
        h = other.get(t, 0.0)
        agree = hz > 0.0 and h > 0.0 and abs(cents(hz) - cents(h)) <= AGREE_CENTS
        kept[t] = n if agree else 0.0
    return kept


def aligned_track(wav, truth):
    """aubio's frames of a corrector's output shifted by the corrector's delay
    (0 for ours), found where its voiced frames best match the truth's."""
    frames = track(wav)
    if not frames:
        return []
    step = frames[1][0] - frames[0][0] if len(frames) > 1 else 0.005
    keys = sorted(truth)
    voiced_truth = [truth[k] != 0.0 for k in keys]
    best, best_shift = -1, 0
    for shift in range(0, int(0.15 / step) + 1):
        score = sum(1 for i, (t, hz) in enumerate(frames[shift:]) if i < len(voiced_truth)
                    and voiced_truth[i] and hz > 0.0)
        if score > best:
            best, best_shift = score, shift
    return [(frames[i - best_shift][0], frames[i][1]) for i in range(best_shift, len(frames))]


def note_deviations(wav, truth, shift_search, method=None):
    """(the note the truth sings, the deviation read) for every frame where
    the truth sings one and the tracker reads a pitch."""
    frames = aligned_track(wav, truth) if shift_search else track(wav, method)
    return [(truth[t], deviation_from_scale(cents(hz))) for t, hz in frames if hz > 0.0 and truth.get(t, 0.0) != 0.0]


def file_deviations(wav, truth, shift_search, method=None):
    return [dev for _, dev in note_deviations(wav, truth, shift_search, method)]


def split_cells(pairs, split):
    """Scores below the note `split` (cents) and from it up, of (note,
    deviation) pairs: "S % of N" (frames) each."""
    below = [dev for note, dev in pairs if note < split]
    above = [dev for note, dev in pairs if note >= split]
    return ["%.1f %% of %d" % (stats(d)[0], len(d)) if d else "-" for d in (below, above)]


def note_name(c):
    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    n = int(round(c / 100.0))
    return "%s%d" % (names[n % 12], n // 12 - 1)


def detector_rows(csv_path):
    """The rows of a `pitch_eval tune --csv` file, one per hop of output time:
    (seconds, whether our detector read a pitch there, its cents)."""
    with open(csv_path) as f:
        next(f)
        return [(float(p[0]), p[1] == "1", float(p[2])) for p in (line.split(",") for line in f)]


SLIP_CENTS = 600.0
SLIP_HOPS = 12


def octave_slips(csv_path):
    """Slips of our detected pitch in a `pitch_eval tune --csv` file: runs of
    1 to SLIP_HOPS voiced hops more than SLIP_CENTS above or below a steady
    note (the median of at least six voiced hops among the ten before), after
    which the note goes on (the median of the ten hops after within 100 cents
    of it). Returns (up, down) counts. The judge is blind to them: a slip by
    an octave lands on a scale note too, yet the output jumps for as long."""
    det = [detected if voiced_hop else None for _, voiced_hop, detected in detector_rows(csv_path)]
    up = down = 0
    i = 0
    while i < len(det):
        before = [d for d in det[max(0, i - 10):i] if d is not None]
        if det[i] is None or len(before) < 6:
            i += 1
            continue
        ref = sorted(before)[len(before) // 2]
        sign = 1 if det[i] > ref else -1
        if abs(det[i] - ref) <= SLIP_CENTS:
            i += 1
            continue
        j = i
        while j < len(det) and j - i <= SLIP_HOPS and (det[j] is None or sign * (det[j] - ref) > SLIP_CENTS):
            j += 1
        after = sorted(d for d in det[j:j + 10] if d is not None)
        if j - i <= SLIP_HOPS and len(after) >= 6 and abs(after[len(after) // 2] - ref) <= 100.0:
            if sign > 0:
                up += 1
            else:
                down += 1
        i = j
    return up, down


EXPLAIN_AGREE_CENTS = 20.0


def miss_causes(src, wav, csv_path, truth):
    """Sorts the scored frames our output misses (over 10 cents off every
    note by the judge) by what our detector read there, against aubio's yin
    on the input, a tracker that is neither the judge nor ours. Returns the
    counts (scored, dry, with_yin, on_note_by_yin, off_yin):
      dry             our detector read no pitch: the frame went out as it came
                      in (a consonant, breath, a faint tail the judge reads a
                      pitch in)
      with_yin        our detector within EXPLAIN_AGREE_CENTS of yin: the
                      correction followed the pitch both trackers read (what
                      misses is the judge's reading of the output: its bias on
                      low notes, a note change in its 43 ms window, a voice
                      half-way between two notes)
      on_note_by_yin  of those, the frames where yin reads our output within
                      10 cents of a note
      off_yin         our detector read another pitch than yin (or yin none)
    The detector's reading is the CSV row (one per hop) nearest the centre of
    the judge's frame."""
    rows = detector_rows(csv_path)
    if not rows:
        return 0, 0, 0, 0, 0
    step = rows[1][0] - rows[0][0] if len(rows) > 1 else 0.0025
    yin_in = dict(track(src, "yin"))
    yin_out = dict(track(wav, "yin"))
    scored = dry = with_yin = on_note = off_yin = 0
    for t, hz in track(wav):
        if hz <= 0.0 or truth.get(t, 0.0) == 0.0:
            continue
        scored += 1
        if deviation_from_scale(cents(hz)) <= 10.0:
            continue
        i = min(max(int(round((t + AUBIO_OFFSET_MS / 1000.0 - rows[0][0]) / step)), 0), len(rows) - 1)
        _, detected_voiced, detected = rows[i]
        y = yin_in.get(t, 0.0)
        if not detected_voiced:
            dry += 1
        elif y > 0.0 and abs(cents(y) - detected) <= EXPLAIN_AGREE_CENTS:
            with_yin += 1
            if yin_out.get(t, 0.0) > 0.0 and deviation_from_scale(cents(yin_out[t])) <= 10.0:
                on_note += 1
        else:
            off_yin += 1
    return scored, dry, with_yin, on_note, off_yin


IDEAL_MIN_FRAMES = 4


def ideal_score(notes):
    """The notes the ideal sings, one per judge frame (0 for none): the
    truth's, except that a note the truth holds for fewer than
    IDEAL_MIN_FRAMES frames (about 20 ms) joins the note it touches, the one
    before or else the one after. Where a voice sits half-way between two
    notes, the truth flips between them from frame to frame; no corrector
    worth the name follows that."""
    runs = []  # [note, length]
    for n in notes:
        if runs and runs[-1][0] == n:
            runs[-1][1] += 1
        else:
            runs.append([n, 1])
    for i, run in enumerate(runs):
        if run[0] > 0.0 and run[1] < IDEAL_MIN_FRAMES:
            before = runs[i - 1][0] if i > 0 else 0.0
            after = runs[i + 1][0] if i + 1 < len(runs) else 0.0
            run[0] = before if before > 0.0 else after if after > 0.0 else run[0]
    return [n for n, length in runs for _ in range(length)]


def run_ideal(binary, src, dst):
    """The ideal hard-tune of a take (`pitch_eval ideal`): every note the
    take's truth holds (ideal_score), sung exactly on the note with the
    take's own periods. The periods are read at the take's frequency by yin
    (exact on a periodic voice), or by the judge where yin reads no pitch
    near the note."""
    judge = track(src)
    truth = file_truth(src, src[:-4] + ".notes")
    yin = dict(track(src, "yin"))
    rate = float(subprocess.run(["soxi", "-r", src], capture_output=True, text=True, check=True).stdout)
    notes = ideal_score([max(0.0, truth.get(t, 0.0)) for t, _ in judge])
    plan = dst[:-4] + ".plan.csv"
    with open(plan, "w") as f:
        for (t, hz), note in zip(judge, notes):
            other = yin.get(t, 0.0)
            if note > 0.0 and other > 0.0 and abs(cents(other) - note) < 100.0:
                hz = other
            f.write("%.1f,%.0f,%.3f\n" % ((t + AUBIO_OFFSET_MS / 1000.0) * rate, note, hz))
    subprocess.run([binary, "ideal", src, plan, dst], check=True)
    os.remove(plan)


def run_x42(src, dst):
    flat = []
    for i in range(12):
        flat += ["-p", "m%02d:%d" % (i, 1 if i in C_MAJOR else 0)]
    # Full correction with the shortest filter (its fast mode and a bias of 0
    # measured worse on the synthetic voice).
    subprocess.run(["lv2file", "-i", src, "-o", dst, "-p", "corr:1", "-p", "filter:0.02"] + flat
                   + ["http://gareus.org/oss/lv2/fat1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


FINITE_SHIM = r"""
#include <math.h>
double __exp_finite (double x) { return exp (x); }
double __exp2_finite (double x) { return exp2 (x); }
double __log_finite (double x) { return log (x); }
double __log10_finite (double x) { return log10 (x); }
double __pow_finite (double x, double y) { return pow (x, y); }
"""


def autotalent_shim(work):
    """Debian's autotalent was linked against glibc's old __*_finite entry
    points, which current glibc no longer exports: a small preload gives them."""
    so = os.path.join(work, "libfiniteshim.so")
    if not os.path.exists(so):
        c = os.path.join(work, "finiteshim.c")
        with open(c, "w") as f:
            f.write(FINITE_SHIM)
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", so, c, "-lm"], check=True)
    return so


def run_autotalent(src, dst, shim):
    # Concert A 440, no fixed pitch, C major (A Bb B C Db D Eb E F Gb G Ab),
    # strength 1, smoothness 0, no shift, rotate, LFO or formant change, mix 1.
    scale = ["0", "-1.1", "0", "0", "-1.1", "0", "-1.1", "0", "0", "-1.1", "0", "-1.1"]
    params = ["440", "0", "0"] + scale + ["1", "0", "0", "0", "0", "5", "0", "0", "0", "0", "0", "1"]
    params += ["0", "0", "0"]  # sox asks a value for the output control ports too
    env = dict(os.environ, LD_PRELOAD=shim)
    subprocess.run(["sox", "-q", src, dst, "ladspa", "/usr/lib/ladspa/autotalent.so", "autotalent"] + params,
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


CLASSES = ["synthetic", "breathy", "sung", "sung_it", "sung_fc", "sung_cz", "sung_high", "sung_rumble", "sampled",
           "sampled_tim", "sampled_ms", "sampled_high", "speech"]
GENERATED = {"synthetic": [], "breathy": ["--breath", "0.5"]}  # made by the pitch_eval binary


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--seed", type=int, default=1, help="material seed (another seed, other material)")
    p.add_argument("--material", help="material folder (made there when missing)")
    p.add_argument("--classes", default=",".join(CLASSES))
    p.add_argument("--engine", action="store_true", help="run the whole engine, not the pitch path alone")
    p.add_argument("--stickiness", type=float, help="our Note Stickiness in cents (default 0 on the made material, "
                   "the parameter's neutral 10 on the synthetic classes)")
    p.add_argument("--yardsticks", action="store_true", help="also x42 autotune and autotalent")
    p.add_argument("--ideal", action="store_true", help="also the ideal hard-tune of each take of made material: "
                   "its notes exactly on pitch with the take's own periods (what the judge can score at best)")
    p.add_argument("--detail", action="store_true", help="one line per file")
    p.add_argument("--explain", action="store_true", help="where our misses on the made material come from "
                   "(miss_causes; pitch path alone)")
    p.add_argument("--tracker", default="yinfft", help="aubiopitch method judging input and output (yinfft, yin, ...)")
    p.add_argument("--second", help="a second aubiopitch method: our output judged by it too, and how far the "
                   "judge reads the input from it (e.g. yin)")
    p.add_argument("--keep", help="directory for the output WAV files (and per-hop CSVs of ours)")
    p.add_argument("--agree", help="another aubio method (e.g. yin): score only the frames of the made material "
                   "where it reads the input within %d c of the judge (where the material's pitch is not in "
                   "doubt)" % AGREE_CENTS)
    p.add_argument("--split", type=float, help="a note in cents (6000 = C4): each score of the made material "
                   "below that note and from it up, by the judge and by --second")
    a = p.parse_args()
    global TRACKER
    TRACKER = a.tracker
    classes = a.classes.split(",")
    material = a.material or os.path.join(tempfile.gettempdir(), "pitch_eval_material",
                                          "seed%d" % a.seed if a.rate == 48000 else "seed%d_%d" % (a.seed, a.rate))
    missing = [c for c in classes if c not in GENERATED and not os.path.isdir(os.path.join(material, c))]
    if missing:
        make_material.make(material, a.seed, a.rate, missing)
    work = a.keep or tempfile.mkdtemp(prefix="pitch_eval_")
    os.makedirs(work, exist_ok=True)
    correctors = ["input", "ours"] + (["x42", "autotalent"] if a.yardsticks else []) + (["ideal"] if a.ideal else [])
    shim = autotalent_shim(work) if a.yardsticks else None
    stickiness = ["--stickiness", str(a.stickiness)] if a.stickiness is not None else []

    def correct(name, src, dst):
        if name == "ours":
            extra = (["--engine"] if a.engine else ["--csv", dst[:-4] + ".csv"]) + stickiness
            subprocess.run([a.binary, "tune", src, dst] + extra, check=True)
        elif name == "x42":
            run_x42(src, dst)
        elif name == "autotalent":
            run_autotalent(src, dst, shim)
        elif name == "ideal":
            run_ideal(a.binary, src, dst)

    results = {}
    second = {}
    slips = {}  # class -> [up, down]
    causes = {}  # class -> summed miss_causes
    split = {}  # class -> {corrector: (note, deviation) pairs}, for --split
    detail = []
    for cls in classes:
        dev = {c: [] for c in correctors}
        if cls in GENERATED:
            d = os.path.join(work, cls)
            os.makedirs(d, exist_ok=True)
            subprocess.run([a.binary, "hard", d, str(a.rate)] + GENERATED[cls] + (["--engine"] if a.engine else [])
                           + stickiness,
                           check=True, stdout=subprocess.DEVNULL)
            src = os.path.join(d, "input.wav")
            for c in correctors:
                if c == "ideal":
                    continue  # the tool's own voice: "ours" is scored against its known pitch
                wav = src if c == "input" else os.path.join(d, "output.wav" if c == "ours" else c + ".wav")
                if c not in ("input", "ours"):
                    correct(c, src, wav)
                    # Yardsticks delay their output: align with the truth's voicing.
                    truth = load_truth(os.path.join(d, "truth.csv"))
                    frames = [(t, hz) for t, hz in track(wav)]
                    mask = {t: (1.0 if voiced(truth, t) else 0.0) for t, _ in frames}
                    dev[c] = file_deviations(wav, mask, True)
                else:
                    dev[c] = synthetic_deviations(d, wav)
            if a.second:
                truth = load_truth(os.path.join(d, "truth.csv"))
                second[cls] = (synthetic_deviations(d, os.path.join(d, "output.wav"), a.second),
                               judge_differences(src, lambda t: voiced(truth, t), a.second))
        else:
            folder = os.path.join(material, cls)
            out = os.path.join(work, cls)
            os.makedirs(out, exist_ok=True)
            second[cls] = ([], [])
            for f in sorted(os.listdir(folder)):
                if not f.endswith(".wav"):
                    continue
                src = os.path.join(folder, f)
                truth = file_truth(src, src[:-4] + ".notes")
                if a.agree:
                    truth = agreed_truth(src, truth, a.agree)
                with open(src[:-4] + ".notes") as notes:
                    has_notes = bool(notes.read().split())
                row = []
                for c in correctors:
                    if c == "ideal" and not has_notes:
                        continue  # speech: no notes to sing
                    wav = src if c == "input" else os.path.join(out, "%s.%s.wav" % (f[:-4], c))
                    if c != "input":
                        correct(c, src, wav)
                    pairs = note_deviations(wav, truth, c not in ("input", "ours", "ideal"))
                    d = [dev for _, dev in pairs]
                    dev[c] += d
                    # By the second tracker too: ours, and the ideal for --split (the yardsticks'
                    # delay is found by the judge alone).
                    second_pairs = (note_deviations(wav, truth, False, a.second)
                                    if a.second and (c == "ours" or (c == "ideal" and a.split is not None)) else [])
                    if c == "ours":
                        second[cls][0].extend(dev for _, dev in second_pairs)
                    if a.split is not None:
                        split.setdefault(cls, {}).setdefault(c, []).extend(pairs)
                        if second_pairs:
                            split[cls].setdefault(c + " by " + a.second, []).extend(second_pairs)
                    if c == "ours" and not a.engine:
                        up, down = octave_slips(wav[:-4] + ".csv")
                        tally = slips.setdefault(cls, [0, 0])
                        tally[0] += up
                        tally[1] += down
                        if a.explain:
                            counts = miss_causes(src, wav, wav[:-4] + ".csv", truth)
                            causes[cls] = [x + y for x, y in zip(causes.get(cls, [0] * 5), counts)]
                    row.append("%s %5.1f %% %5.1f c" % (c, stats(d)[0], stats(d)[1]))
                if a.second:
                    second[cls][1].extend(judge_differences(src, lambda t: truth.get(t, 0.0) != 0.0, a.second))
                detail.append("  %-8s %-22s %s" % (cls, f[:-4], "   ".join(row)))
        results[cls] = {c: stats(dev[c]) for c in correctors}

    print("Hard-tuned to C major; share of voiced output frames within 10 c of a C-major note, p95 |deviation|")
    print("material seed %d, %d Hz, %s%s, judged by aubio's %s"
          % (a.seed, a.rate, "whole engine" if a.engine else "pitch path alone",
             ", Note Stickiness %g c" % a.stickiness if a.stickiness is not None else "", TRACKER))
    if a.agree:
        print("made material: only frames where aubio's %s reads the input within %.0f c of the judge"
              % (a.agree, AGREE_CENTS))
    extra = ["ours by %s" % a.second, "input: %s - %s, median (p10, p90)" % (TRACKER, a.second)] if a.second else []
    header = "| class | frames | " + " | ".join(correctors + extra) + " |"
    print(header)
    print("|" + "---|" * (len(correctors) + len(extra) + 2))
    for cls in classes:
        r = results[cls]
        cells = ["%.1f %%, p95 %.1f c" % (r[c][0], r[c][1]) if r[c][2] else "-" for c in correctors]
        if a.second:
            ours2, diffs = second[cls]
            cells.append("%.1f %%, p95 %.1f c" % stats(ours2)[:2])
            cells.append("%+.1f c (%+.1f, %+.1f)" % (percentile(diffs, 0.5), percentile(diffs, 0.1), percentile(diffs, 0.9)))
        print("| %s | %d | %s |" % (cls, r["ours"][2], " | ".join(cells)))
    if slips:
        print("octave slips of our detected pitch (1-%d hops over %.0f c off a steady note and back), up / down: %s"
              % (SLIP_HOPS, SLIP_CENTS, ", ".join("%s %d / %d" % (c, u, d) for c, (u, d) in slips.items())))
    if causes:
        print("where ours misses, share of the scored frames: dry (our detector read no pitch) / detector within "
              "%.0f c of aubio's yin on the input (of it, yin reads our output on a note) / detector off yin's reading"
              % EXPLAIN_AGREE_CENTS)
        for cls, (scored, dry, with_yin, on_note, off_yin) in causes.items():
            share = lambda n: 100.0 * n / max(1, scored)
            print("  %-12s %4.1f %% / %4.1f %% (%4.1f %%) / %4.1f %%"
                  % (cls, share(dry), share(with_yin), share(on_note), share(off_yin)))
    if split:
        print("below %s / from %s up (judged by %s unless named):" % (note_name(a.split), note_name(a.split), TRACKER))
        for cls, by in split.items():
            print("  %-12s %s" % (cls, "; ".join("%s %s / %s" % ((c,) + tuple(split_cells(pairs, a.split)))
                                                 for c, pairs in by.items() if c != "input")))
    report_judge([TRACKER] + ([a.second] if a.second else []), a.rate)
    if a.detail:
        print("\n".join(detail))
    if "synthetic" in classes:
        report_bypass(a.binary, a.rate, a.engine, None)
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
