#!/usr/bin/env python3
"""Sings into the Standalone: writes a short sung phrase (notes a little off
pitch, with vibrato and glides, then a breath) as 32-bit float stereo at
44.1 kHz into a FIFO, again and again, at the pace of real time. The FIFO is
the capture side of an ALSA `file` device, so the app's audio thread blocks
on it as it would on a sound card.

usage: sung_phrase_feed.py FIFO"""
import math
import struct
import sys
import time

RATE = 44100
# (MIDI note or 0 for a breath, seconds, cents off the note)
NOTES = [(57, 0.6, +18), (59, 0.5, -22), (60, 0.7, +30), (62, 0.6, -15),
         (64, 0.9, +25), (62, 0.5, -30), (60, 0.8, +10), (0, 0.3, 0)]


def phrase():
    out = bytearray()
    phase = 0.0
    t = 0.0
    prev = NOTES[0][0]
    for note, seconds, cents in NOTES:
        for i in range(int(seconds * RATE)):
            s = 0.0
            if note:
                glide = max(0.0, 1.0 - i / (0.08 * RATE))
                midi = note + cents / 100.0 + (prev - note) * glide + 0.25 * math.sin(2 * math.pi * 5.5 * t)
                phase += 2 * math.pi * 440.0 * 2 ** ((midi - 69) / 12) / RATE
                s = 0.25 * (math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase))
            out += struct.pack('<ff', s, s)
            t += 1.0 / RATE
        if note:
            prev = note
    return bytes(out)


def feed(path, data):
    """Writes the phrase at real-time pace until the reader closes the FIFO."""
    frames = 512
    chunk = frames * 8
    with open(path, 'wb', buffering=0) as fifo:
        start = time.monotonic()
        sent = 0
        pos = 0
        while True:
            if pos + chunk > len(data):
                pos = 0
            fifo.write(data[pos:pos + chunk])
            pos += chunk
            sent += frames
            ahead = sent / RATE - (time.monotonic() - start)
            if ahead > 0.05:
                time.sleep(ahead - 0.05)


def main():
    data = phrase()
    # The app opens its capture device more than once: the device scan opens
    # and closes it to read its channels and rates before the device is opened
    # for playing. Each close leaves the FIFO without a reader, so a write
    # fails with a broken pipe; opening the FIFO again waits for the next
    # reader. (Stopping at the first broken pipe left the app's second open
    # waiting for a writer for ever, its window never shown.)
    try:
        while True:
            try:
                feed(sys.argv[1], data)
            except BrokenPipeError:
                pass
    except KeyboardInterrupt:
        pass

if __name__ == '__main__':
    main()
