#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** The notes of a standard MIDI file (formats 0, 1 and 2), in seconds.

    Reads the header's time division (ticks per quarter note or SMPTE frames),
    the tempo changes of every track (format 1 keeps them in the first track),
    and pairs note-ons with note-offs per channel and key; a note still on when
    its track ends stops there. Every length and offset is checked against the
    data, so a damaged file gives an error, never a read past the end. */
namespace render
{
struct MidiNote
{
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int note = 60;   // MIDI note number, 60 = C4
};

/** Notes of track `track` (numbered from 1), or of the first track that has
    any when `track` is 0, sorted by start. On failure `error` says why (without
    the file name). */
bool readMidiNotes (const std::vector<std::uint8_t>& data, int track, std::vector<MidiNote>& notes, std::string& error);
} // namespace render
