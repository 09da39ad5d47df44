#!/usr/bin/env python3
"""Makes evaluation material for the pitch path from Debian packages, with truth.

    python3 tools/pitch_eval/make_material.py <dir> [--seed N] [--rate 48000]

Writes <dir>/<class>/<name>.wav (mono, 16-bit, at --rate) and, beside each,
<name>.notes: the pitches (cents on the MIDI scale, A4 = 6900) the material
was asked to sing, one a line. evaluate.py turns them into a truth per frame.

Classes:
  sung     festival's singing mode with its diphone voices (kal, ked), words
           with consonants between them, flat notes 20-40 cents off C major
  sung_it  the same with festival's Italian diphone voices (lp, female, and
           pc, male) singing the English words: rougher voices whose pitch
           drifts within a note
  sung_fc  the same sung by festival's Finnish (mv, male; lj, female) and
           Czech (machac, male) diphone voices: voices the detector was never
           tuned on
  sung_cz  the same sung by festival's Czech female (dita) and child (krb)
           diphone voices: higher voices, never tuned on either
  sung_high  the sung class's voices a fifth higher (about A3 to B4 where
           they sing B2 to E4 there): the range where a diphone join's
           alternating cycles were read an octave or a twelfth low
  sung_rumble  the sung class's voices with rumble under them, as from a
           handheld microphone or a room: noise below 30 Hz and an 18-25 Hz
           hum, together 12-18 dB under the voice
  sampled  fluidsynth with the General MIDI soundfont's vocal programs (choir
           aahs, voice oohs, synth voice, lead voice), notes bent 20-45 cents
           off C major, vibrato and slow drift in pitch-bend messages
  sampled_tim  the same programs and bends from another soundfont (TimGM6mb):
           samples the detector was never tuned on
  sampled_ms  the same from a third soundfont (MuseScore General), never
           tuned on either
  sampled_high  the sampled class's programs from middle C up (C4 to about
           E5 where they sing F3 to D5 there)
  speech   espeak-ng sentences in several voices (no notes: every voiced frame
           of the input counts)

Needs: festival, festvox-kallpc16k, festvox-kdlpc16k, festvox-italp16k,
festvox-itapc16k, festvox-suopuhe-lj, festvox-suopuhe-mv, festvox-czech-machac,
festvox-czech-dita, festvox-czech-krb, fluidsynth,
fluid-soundfont-gm, timgm6mb-soundfont, musescore-general-soundfont,
espeak-ng, sox. Another --seed gives other melodies, words
and sentences of the same kinds.
"""
import argparse
import glob
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

C_MAJOR = [0, 2, 4, 5, 7, 9, 11]

WORDS = [
    "moon", "river", "wider", "than", "a", "mile", "home", "along", "the", "way", "blue", "night", "sing",
    "morning", "light", "over", "silver", "sea", "love", "me", "tender", "dream", "follow", "summer", "rain",
    "only", "you", "little", "star", "shine", "slowly", "dancing", "golden", "window", "hold", "my", "hand",
    "never", "alone", "tomorrow", "evening", "softly", "falling", "snow", "heart", "open", "wide", "free",
]

SENTENCES = [
    "The quick brown fox jumps over the lazy dog near the riverbank.",
    "Please remember to bring your umbrella, the weather looks uncertain today.",
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "We will meet again in the morning, when the light is soft and the streets are quiet.",
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood?",
    "Every evening the old man walked his dog along the harbour wall.",
    "Music is the space between the notes, and silence is part of every song.",
    "Could you tell me the way to the railway station, please?",
    "Yesterday I found a letter that I had written many years ago.",
    "Rain falls gently on the garden while the children sleep upstairs.",
    "The committee decided to postpone the meeting until next Thursday afternoon.",
    "A rolling stone gathers no moss, but it does gather momentum.",
]


def scale_note(rng, low, high):
    """A random C-major note (cents) between low and high."""
    notes = [n * 100 for n in range(low // 100, high // 100 + 1) if n % 12 in C_MAJOR]
    return rng.choice(notes)


def off_key(rng, lo, hi):
    return rng.choice((-1, 1)) * rng.uniform(lo, hi)


def hz(cents):
    return 440.0 * 2.0 ** ((cents - 6900.0) / 1200.0)


def to_rate(src, dst, rate, gain_db=None):
    args = ["sox", "-q", src, "-b", "16", dst, "remix", "-"]
    if gain_db is not None:
        args += ["norm", str(gain_db)]
    args += ["rate", str(rate)]
    subprocess.run(args, check=True)


def write_notes(path, notes):
    with open(path, "w") as f:
        for c in notes:
            f.write("%.2f\n" % c)


def melody(rng, count, low, high):
    """Notes of a phrase: distinct neighbours, each off C major by 20-40 cents."""
    notes = []
    previous = None
    for _ in range(count):
        n = scale_note(rng, low, high)
        while n == previous:
            n = scale_note(rng, low, high)
        previous = n
        notes.append(n + off_key(rng, 20.0, 40.0))
    return notes


# ---------------------------------------------------------------- sung words
# (name, festival voice, lowest and highest note in cents)
ENGLISH_VOICES = [("kal", "voice_kal_diphone", 4700, 6400), ("ked", "voice_ked_diphone", 4600, 6300)]
HIGH_ENGLISH_VOICES = [("kal", "voice_kal_diphone", 5700, 7100), ("ked", "voice_ked_diphone", 5600, 7000)]
ITALIAN_VOICES = [("lp", "voice_lp_diphone", 5600, 7300), ("pc", "voice_pc_diphone", 4700, 6400)]
OTHER_VOICES = [("mv", "voice_hy_fi_mv_diphone", 4700, 6400), ("lj", "voice_suo_fi_lj_diphone", 5600, 7300),
                ("machac", "voice_czech_machac", 4700, 6400)]
CZECH_VOICES = [("dita", "voice_czech_dita", 5600, 7300), ("krb", "voice_czech_krb", 5800, 7500)]


def make_sung(out, rng, rate, tmp, voices=ENGLISH_VOICES):
    for voice, command, low, high in voices:
        for phrase in range(3):
            name = "%s_%d" % (voice, phrase)
            # festival's Italian voices crash on some English words: such a
            # phrase is drawn again (the English voices never needed it).
            for _ in range(5):
                notes = melody(rng, rng.randint(5, 8), low, high)
                words = [rng.choice(WORDS) for _ in notes]
                body = []
                for c, w in zip(notes, words):
                    beats = rng.choice((0.6, 0.8, 1.0, 1.2))
                    body.append('<PITCH NOTE="X" FREQ="%.3f"><DURATION BEATS="%.2f">%s</DURATION></PITCH>'
                                % (hz(c), beats, w))
                    if rng.random() < 0.2:
                        body.append('<REST BEATS="0.3"></REST>')
                xml = ('<?xml version="1.0"?>\n<!DOCTYPE SINGING PUBLIC "-//SINGING//DTD SINGING mark up//EN" '
                       '"Singing.v0_1.dtd" []>\n<SINGING BPM="50">\n%s\n</SINGING>\n' % "\n".join(body))
                src = os.path.join(tmp, name + ".xml")
                with open(src, "w") as f:
                    f.write(xml)
                raw = os.path.join(tmp, name + ".wav")
                sung = subprocess.run(["text2wave", "-mode", "singing", src, "-o", raw, "-eval", "(%s)" % command],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if sung.returncode == 0:
                    break
            else:
                raise RuntimeError("festival (%s) failed five times on %s" % (command, name))
            to_rate(raw, os.path.join(out, name + ".wav"), rate, -6)
            write_notes(os.path.join(out, name + ".notes"), notes)


# ------------------------------------------------------------ sampled voices
def midi_file(path, program, events, division=480):
    """Format-0 MIDI file at 120 bpm; events are (seconds, bytes)."""
    ticks_per_second = division * 2.0
    track = bytearray()
    track += b"\x00\xff\x51\x03\x07\xa1\x20"  # 500000 us per beat
    track += bytes((0x00, 0xC0, program))
    # Pitch-bend range +-2 semitones (RPN 0), stated explicitly.
    for b in ((0xB0, 101, 0), (0xB0, 100, 0), (0xB0, 6, 2), (0xB0, 38, 0), (0xB0, 7, 110)):
        track += b"\x00" + bytes(b)
    now = 0
    for t, data in sorted(events, key=lambda e: e[0]):
        tick = int(round(t * ticks_per_second))
        delta = max(0, tick - now)
        now += delta
        var = [delta & 0x7F]
        delta >>= 7
        while delta:
            var.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(var) + bytes(data)
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def bend_bytes(cents):
    value = max(0, min(16383, int(round(8192 + cents / 200.0 * 8192))))
    return (0xE0, value & 0x7F, value >> 7)


SAMPLED_PROGRAMS = [("choir_aahs", 52, 5300, 7000), ("voice_oohs", 53, 5300, 7200), ("synth_voice", 54, 5500, 7200),
                    ("lead_voice", 85, 5500, 7400)]
# The same programs from middle C up: a fourth to a fifth higher at the bottom.
HIGH_SAMPLED_PROGRAMS = [("choir_aahs", 52, 6000, 7400), ("voice_oohs", 53, 6000, 7500),
                         ("synth_voice", 54, 6000, 7500), ("lead_voice", 85, 6000, 7600)]


def make_sampled(out, rng, rate, tmp, soundfont="/usr/share/sounds/sf2/FluidR3_GM.sf2", programs=SAMPLED_PROGRAMS):
    for name, program, low, high in programs:
        for phrase in range(2):
            count = rng.randint(6, 9)
            events = []
            notes = []
            t = 0.2
            previous = None
            for _ in range(count):
                n = scale_note(rng, low, high)
                while n == previous:
                    n = scale_note(rng, low, high)
                previous = n
                offset = off_key(rng, 20.0, 45.0)
                notes.append(n + offset)
                key = n // 100
                length = rng.uniform(0.5, 1.2)
                depth = rng.uniform(0.0, 25.0) if rng.random() < 0.7 else 0.0
                rate_hz = rng.uniform(4.8, 6.2)
                drift = rng.uniform(-8.0, 8.0)
                delay = rng.uniform(0.1, 0.3)
                # Bend before the note starts, then vibrato and drift every 10 ms.
                events.append((t - 0.005, bend_bytes(offset)))
                events.append((t, (0x90, key, rng.randint(80, 110))))
                k = 1
                while k * 0.01 < length:
                    s = k * 0.01
                    ramp = min(1.0, max(0.0, (s - delay) / 0.2))
                    c = offset + drift * s / length + ramp * depth * math.sin(2 * math.pi * rate_hz * s)
                    events.append((t + s, bend_bytes(c)))
                    k += 1
                events.append((t + length, (0x80, key, 0)))
                t += length + (rng.uniform(0.15, 0.35) if rng.random() < 0.3 else 0.02)
            events.append((t + 0.6, (0xB0, 123, 0)))
            mid = os.path.join(tmp, "%s_%d.mid" % (name, phrase))
            midi_file(mid, program, events)
            raw = os.path.join(tmp, "%s_%d.wav" % (name, phrase))
            subprocess.run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", "48000", "-T", "wav",
                            "-F", raw, soundfont, mid],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            to_rate(raw, os.path.join(out, "%s_%d.wav" % (name, phrase)), rate, -6)
            write_notes(os.path.join(out, "%s_%d.notes" % (name, phrase)), notes)


# -------------------------------------------------------------------- speech
def make_speech(out, rng, rate, tmp):
    voices = ["en-gb", "en-us", "en-gb-scotland", "en-us+f3", "en-gb+m3", "en-us+f2"]
    for i, voice in enumerate(voices):
        text = " ".join(rng.sample(SENTENCES, 2))
        raw = os.path.join(tmp, "speech_%d.wav" % i)
        subprocess.run(["espeak-ng", "-v", voice, "-p", str(rng.randint(30, 70)), "-s", str(rng.randint(140, 175)),
                        "-w", raw, text], check=True)
        name = "%s_%d" % (voice.replace("+", "_"), i)
        to_rate(raw, os.path.join(out, name + ".wav"), rate, -6)
        write_notes(os.path.join(out, name + ".notes"), [])


def make_sung_italian(out, rng, rate, tmp):
    make_sung(out, rng, rate, tmp, ITALIAN_VOICES)


def make_sung_high(out, rng, rate, tmp):
    make_sung(out, rng, rate, tmp, HIGH_ENGLISH_VOICES)


def need_voices(cls, voices, packages):
    """Stops with the packages to install when one of `voices` is missing
    (festival keeps voice_X in /usr/share/festival/voices/<language>/X)."""
    for _, command, _, _ in voices:
        if not glob.glob("/usr/share/festival/voices/*/" + command[len("voice_"):]):
            sys.exit("%s needs festival's %s: apt-get install %s" % (cls, command, packages))


def make_sung_other(out, rng, rate, tmp):
    """The English words sung by festival's Finnish and Czech diphone voices,
    which the detector was never tuned on."""
    need_voices("sung_fc", OTHER_VOICES, "festvox-suopuhe-lj festvox-suopuhe-mv festvox-czech-machac")
    make_sung(out, rng, rate, tmp, OTHER_VOICES)


def make_sung_czech(out, rng, rate, tmp):
    """The English words sung by festival's Czech female and child voices."""
    need_voices("sung_cz", CZECH_VOICES, "festvox-czech-dita festvox-czech-krb")
    make_sung(out, rng, rate, tmp, CZECH_VOICES)


def rms_of(wav):
    stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True, check=True).stderr
    return float(next(line for line in stat.split("\n") if line.startswith("RMS     amplitude")).split()[-1])


def make_sung_rumble(out, rng, rate, tmp):
    """The sung class's voices (other melodies and words) over rumble: brown
    noise low-passed at 30 Hz and a hum at 18-25 Hz, each 15-21 dB under the
    voice's RMS (together 12-18 dB), as under a handheld microphone or in a
    room with traffic or air conditioning."""
    clean = os.path.join(tmp, "clean")
    os.makedirs(clean)
    make_sung(clean, rng, rate, tmp)
    for name in sorted(os.listdir(clean)):
        src = os.path.join(clean, name)
        if not name.endswith(".wav"):
            os.replace(src, os.path.join(out, name))
            continue
        seconds = subprocess.run(["soxi", "-D", src], capture_output=True, text=True, check=True).stdout.strip()
        voice = rms_of(src)
        noise, hum = os.path.join(tmp, "noise.wav"), os.path.join(tmp, "hum.wav")
        subprocess.run(["sox", "-q", "-R", "-n", "-r", str(rate), "-b", "32", "-e", "floating-point", noise, "synth",
                        seconds, "brownnoise", "lowpass", "30", "lowpass", "30"], check=True)
        noise_gain = voice * 10.0 ** (-rng.uniform(15.0, 21.0) / 20.0) / max(rms_of(noise), 1e-9)
        hum_peak = voice * 10.0 ** (-rng.uniform(15.0, 21.0) / 20.0) * math.sqrt(2.0)
        subprocess.run(["sox", "-q", "-n", "-r", str(rate), "-b", "32", "-e", "floating-point", hum, "synth", seconds,
                        "sine", "%.2f" % rng.uniform(18.0, 25.0), "vol", "%.6f" % hum_peak], check=True)
        subprocess.run(["sox", "-q", "-m", "-v", "1", src, "-v", "%.6f" % noise_gain, noise, "-v", "1", hum, "-b", "16",
                        os.path.join(out, name), "norm", "-3"], check=True)


def need_soundfont(cls, soundfont, package):
    """Stops with the package to install when `soundfont` is missing."""
    if not os.path.exists(soundfont):
        sys.exit("%s needs %s: apt-get install %s" % (cls, soundfont, package))
    return soundfont


def make_sampled_tim(out, rng, rate, tmp):
    """The same programs from another General MIDI soundfont: samples the
    detector was never tuned on."""
    make_sampled(out, rng, rate, tmp,
                 need_soundfont("sampled_tim", "/usr/share/sounds/sf2/TimGM6mb.sf2", "timgm6mb-soundfont"))


def make_sampled_high(out, rng, rate, tmp):
    """The sampled class's programs and bends from middle C up (C4 to D5
    and E5), where the judge reads a voice within a few cents of its pitch;
    below C4 it reads it sharp (a sine on F3, 31 cents)."""
    make_sampled(out, rng, rate, tmp, programs=HIGH_SAMPLED_PROGRAMS)


def make_sampled_ms(out, rng, rate, tmp):
    """The same programs from a third soundfont, MuseScore's General."""
    make_sampled(out, rng, rate, tmp, need_soundfont("sampled_ms", "/usr/share/sounds/sf3/MuseScore_General.sf3",
                                                     "musescore-general-soundfont"))


MAKERS = {"sung": make_sung, "sung_it": make_sung_italian, "sung_fc": make_sung_other,
          "sung_cz": make_sung_czech, "sung_high": make_sung_high,
          "sung_rumble": make_sung_rumble, "sampled": make_sampled, "speech": make_speech,
          "sampled_tim": make_sampled_tim, "sampled_ms": make_sampled_ms, "sampled_high": make_sampled_high}


def make(directory, seed=1, rate=48000, classes=None):
    for cls in classes or MAKERS:
        out = os.path.join(directory, cls)
        os.makedirs(out, exist_ok=True)
        rng = random.Random("%s-%d" % (cls, seed))
        with tempfile.TemporaryDirectory(prefix="pitch_material_") as tmp:
            MAKERS[cls](out, rng, rate, tmp)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--classes", default=",".join(MAKERS))
    a = p.parse_args()
    make(a.dir, a.seed, a.rate, a.classes.split(","))


if __name__ == "__main__":
    main()
