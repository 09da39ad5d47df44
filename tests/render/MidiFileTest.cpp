/*
 * Builds standard MIDI files byte by byte in memory and checks the notes, in seconds, that the
 * reader returns. The helpers write the chunk framing, so each test spells out just its track
 * events, with delta times in MIDI's variable-length form. Sound files are compared note by note;
 * damaged or unsuitable ones must fail with a message that names the trouble.
 */
#include "render/MidiFile.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Takes ints so that computed values and characters can stand in one braced list without casts;
// each is cut to its low byte.
void append (Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        out.push_back (static_cast<std::uint8_t> (b));
}

// Most significant byte first, as MIDI files store numbers: 6 becomes 00 00 00 06.
void append32 (Bytes& out, size_t v)
{
    append (out, { static_cast<int> ((v >> 24) & 0xff), static_cast<int> ((v >> 16) & 0xff),
                   static_cast<int> ((v >> 8) & 0xff), static_cast<int> (v & 0xff) });
}

/** A standard MIDI file: header, then one MTrk chunk per event list. */
Bytes midiFile (int format, int division, const std::vector<Bytes>& tracks)
{
    Bytes out { 'M', 'T', 'h', 'd' };
    append32 (out, 6);
    // Three 16-bit fields make up the 6 bytes announced above. Format and track count fill just
    // the low byte; a division of 480 is written 01 e0.
    append (out, { 0, format, 0, static_cast<int> (tracks.size()), (division >> 8) & 0xff, division & 0xff });
    for (const auto& t : tracks)
    {
        append (out, { 'M', 'T', 'r', 'k' });
        // The length is the track's true size, so a test that needs a wrong one has to cut the
        // finished file.
        append32 (out, t.size());
        out.insert (out.end(), t.begin(), t.end());
    }
    return out;
}

// Delta time 0 and the end-of-track meta event; a track that leaves it out does so to be damaged.
const std::initializer_list<int> kEnd { 0x00, 0xff, 0x2f, 0x00 };

// Track 0 asks for the first track that has notes; other numbers count from 1.
std::vector<render::MidiNote> notesOf (const Bytes& file, int track = 0)
{
    std::vector<render::MidiNote> notes;
    std::string error;
    EXPECT_TRUE (render::readMidiNotes (file, track, notes, error)) << error;
    return notes;
}

void expectNotes (const std::vector<render::MidiNote>& got, const std::vector<render::MidiNote>& want)
{
    // Must come first and be fatal, since the loop indexes both lists by the wanted size.
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ (got[i].note, want[i].note) << i;
        EXPECT_NEAR (got[i].startSeconds, want[i].startSeconds, 1e-9) << i;
        EXPECT_NEAR (got[i].endSeconds, want[i].endSeconds, 1e-9) << i;
    }
}
} // namespace

TEST (MidiFile, FormatZeroWithRunningStatusAndDefaultTempo)
{
    // 480 ticks a quarter at the default 120 BPM: 480 ticks = 0.5 s. The second
    // and third messages use running status; a note-on with velocity 0 ends a note.
    Bytes track;
    // 0x83 0x60 is 3 * 128 + 96 = 480 ticks, and 0x81 0x70 is 128 + 112 = 240 ticks, or 0.25 s.
    append (track, { 0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0x00, 64, 90, 0x81, 0x70, 0x80, 64, 0 });
    append (track, { 0x00, 0xf0, 0x02, 0x7e, 0xf7 });   // a system exclusive message is skipped
    append (track, kEnd);
    expectNotes (notesOf (midiFile (0, 480, { track })), { { 0.0, 0.5, 60 }, { 0.5, 0.75, 64 } });
}

TEST (MidiFile, TempoMapFromTheFirstTrackAndTheFirstTrackWithNotes)
{
    Bytes conductor;
    // The three tempo bytes are microseconds a quarter: 0x0f4240 = 1000000, and 0x07a120 below =
    // 500000.
    append (conductor, { 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40 });   // 60 BPM
    append (conductor, { 0x87, 0x40, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }); // 120 BPM from tick 960
    append (conductor, kEnd);
    Bytes melody;
    append (melody, { 0x83, 0x60, 0x91, 69, 80, 0x83, 0x60, 0x81, 69, 0 });   // ticks 480..960: 1 to 2 s at 60 BPM
    append (melody, { 0x00, 0x91, 71, 80, 0x83, 0x60, 0x91, 71, 0 });         // 960..1440: 2 to 2.5 s at 120 BPM
    append (melody, kEnd);
    Bytes bass;
    // The bass sounds from tick 0, before the melody, so picking the track by earliest note
    // instead of file order would fail below.
    append (bass, { 0x00, 0x92, 45, 80, 0x8f, 0x00, 0x82, 45, 0 });
    append (bass, kEnd);
    const auto file = midiFile (1, 480, { conductor, melody, bass });

    expectNotes (notesOf (file), { { 1.0, 2.0, 69 }, { 2.0, 2.5, 71 } });
    // The conductor track counts too, which makes the melody track 2 and the bass track 3.
    expectNotes (notesOf (file, 2), { { 1.0, 2.0, 69 }, { 2.0, 2.5, 71 } });
    EXPECT_EQ (notesOf (file, 3).front().note, 45);
}

TEST (MidiFile, SmpteTimeAndNotesLeftOn)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second. The held
    // note has no note-off and ends with its track.
    Bytes track;
    // 0x87 0x68 is 1000 ticks, 1 s; the 0x83 0x74 before the end of track is 500 ticks and closes
    // the held note at 1.5 s.
    append (track, { 0x00, 0x90, 62, 100, 0x87, 0x68, 0x90, 62, 0, 0x00, 0x90, 67, 100, 0x83, 0x74, 0xff, 0x2f, 0x00 });
    // A division with its top bit set means SMPTE time: 0xe7 is -25 as a signed byte, the low byte
    // holds the ticks a frame.
    expectNotes (notesOf (midiFile (0, (0xe7 << 8) | 40, { track })), { { 0.0, 1.0, 62 }, { 1.0, 1.5, 67 } });
}

TEST (MidiFile, DamagedOrUnsuitableFilesAreErrors)
{
    Bytes note;
    append (note, { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0 });
    append (note, kEnd);
    Bytes noNotes;
    append (noNotes, { 0x00, 0xff, 0x03, 0x04, 'l', 'e', 'a', 'd' });
    append (noNotes, kEnd);

    auto truncated = midiFile (0, 480, { note });
    // The track chunk still announces 12 bytes, but 6 are left.
    truncated.resize (truncated.size() - 6);
    Bytes cutEvent;
    // A note-on that ends before its velocity byte.
    append (cutEvent, { 0x00, 0x90, 60 });
    Bytes metaTooLong;
    // Announces 0x7f = 127 bytes of text and holds one.
    append (metaTooLong, { 0x00, 0xff, 0x01, 0x7f, 'x' });
    Bytes endlessLength;
    // Four bytes in a row carry the continuation bit, while a MIDI variable-length number has at
    // most four bytes.
    append (endlessLength, { 0xff, 0xff, 0xff, 0xff, 0x7f });
    Bytes dataFirst;
    // 60 is a data byte, and no earlier message has set a running status for it to use.
    append (dataFirst, { 0x00, 60, 100 });

    struct Case
    {
        Bytes file;
        int track;
        const char* mentions;
    };
    const Case cases[] = {
        { { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0 }, 0, "not a standard MIDI file" },
        { {}, 0, "not a standard MIDI file" },
        { midiFile (3, 480, { note }), 0, "format 3" },
        { truncated, 0, "runs past the end" },
        { midiFile (0, 480, { cutEvent }), 0, "damaged" },
        { midiFile (0, 480, { metaTooLong }), 0, "meta event runs past" },
        { midiFile (0, 480, { endlessLength }), 0, "damaged" },
        { midiFile (0, 480, { dataFirst }), 0, "without a status byte" },
        { midiFile (1, 480, { noNotes }), 0, "no notes" },
        { midiFile (1, 480, { note, noNotes }), 2, "--notes-track 2: that track has no notes" },
        { midiFile (1, 480, { note, noNotes }), 3, "--notes-track 3: the file has 2 tracks" },
    };
    for (const auto& c : cases)
    {
        std::vector<render::MidiNote> notes;
        std::string error;
        EXPECT_FALSE (render::readMidiNotes (c.file, c.track, notes, error)) << c.mentions;
        // Matched as a fragment, so the wording around it may change freely.
        EXPECT_NE (error.find (c.mentions), std::string::npos) << error << " (expected '" << c.mentions << "')";
    }
}
