/*
 * Turns the bytes of a MIDI file into a sorted note list in two stages. readMidiNotes first walks
 * the chunks and has readTrack gather each track's notes in ticks, then picks one track and
 * converts its ticks to seconds. The conversion waits for the last chunk because all tracks add to
 * one tempo list, which has to be complete and sorted by then. Each track gets its own Cursor
 * bounded by its chunk, so an event cannot run into the next one. On failure the note list stays
 * empty.
 */
#include "MidiFile.h"

#include <algorithm>
#include <map>

namespace render
{
namespace
{
/** A bounded reader over one chunk of the file. */
struct Cursor
{
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    bool atEnd() const { return pos >= size; }
    bool byte (std::uint8_t& b)
    {
        if (pos >= size)
            return false;
        b = data[pos++];
        return true;
    }
    bool skip (size_t n)
    {
        // Comparing with what is left, rather than testing pos + n, cannot wrap for a huge n; pos
        // never passes size, so the subtraction cannot either.
        if (n > size - pos)
            return false;
        pos += n;
        return true;
    }
    /** A variable-length quantity: at most four bytes, seven bits each. */
    bool vlq (std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t b = 0;
            if (! byte (b))
                return false;
            // The top bit says another byte follows, the low seven carry the value: 0x81 0x48
            // gives (1 << 7) | 0x48 = 200.
            value = (value << 7) | (b & 0x7fu);
            if ((b & 0x80u) == 0)
                return true;
        }
        // The fourth byte still announced another one, so the quantity is malformed.
        return false;
    }
};

// Does no bounds check: the caller must have made sure that the bytes exist. More than four would
// push the first ones out of the result.
std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A finished note in ticks from the start of its track. Both places that add one require end >
// start, so zero-length notes do not occur.
struct TickNote
{
    std::uint64_t start = 0, end = 0;
    int note = 0;
};

struct TempoChange
{
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;
};

struct Track
{
    std::vector<TickNote> notes;
};

/** Reads one track's events; collects its notes and adds its tempo changes. */
bool readTrack (Cursor c, Track& track, std::vector<TempoChange>& tempos, std::string& error)
{
    std::uint64_t tick = 0;
    std::uint8_t status = 0;
    // A list per key, because a key may be struck again before its first note has ended.
    std::map<int, std::vector<std::uint64_t>> sounding;   // channel * 128 + key -> start ticks
    const auto damaged = [&error] (const char* what)
    {
        error = std::string ("the file is damaged (") + what + ")";
        return false;
    };

    while (! c.atEnd())
    {
        std::uint32_t delta = 0;
        if (! c.vlq (delta))
            return damaged ("a track ends inside an event time");
        tick += delta;

        std::uint8_t first = 0;
        if (! c.byte (first))
            return damaged ("a track ends after an event time");

        if (first == 0xff)
        {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            // The length check must come before the tempo bytes are read below, since bigEndian
            // trusts its pointer.
            if (! c.byte (type) || ! c.vlq (length) || length > c.size - c.pos)
                return damaged ("a meta event runs past its track");
            if (type == 0x51 && length == 3)
            {
                const auto micros = bigEndian (c.data + c.pos, 3);
                // A tempo of zero would give all later ticks no duration, so it is ignored and the
                // previous tempo holds.
                if (micros > 0)
                    tempos.push_back ({ tick, micros });
            }
            c.skip (length);
            if (type == 0x2f)
                break;   // end of track
            continue;
        }
        if (first == 0xf0 || first == 0xf7)
        {
            std::uint32_t length = 0;
            if (! c.vlq (length) || ! c.skip (length))
                return damaged ("a system exclusive message runs past its track");
            continue;
        }

        std::uint8_t data1 = 0;
        if (first & 0x80u)
        {
            if (first >= 0xf0)
                return damaged ("a system message inside a track");
            status = first;
            if (! c.byte (data1))
                return damaged ("a track ends inside a message");
        }
        else
        {
            if (status == 0)
                return damaged ("data without a status byte");
            // The byte just read is already the first data byte of a message that reuses the last
            // status: after 90 3C 64, a delta and 3E 64 start note 62.
            data1 = first;   // running status
        }

        const int kind = status & 0xf0;
        std::uint8_t data2 = 0;
        // Program change and channel pressure carry one data byte; reading a second would swallow
        // the start of the next event time.
        if (kind != 0xc0 && kind != 0xd0 && ! c.byte (data2))
            return damaged ("a track ends inside a message");

        const int slot = (status & 0x0f) * 128 + (data1 & 0x7f);
        // A note-on with velocity 0 fails this test and is handled as a note-off below.
        if (kind == 0x90 && data2 > 0)
        {
            sounding[slot].push_back (tick);
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            auto found = sounding.find (slot);
            if (found != sounding.end() && ! found->second.empty())
            {
                // The earliest open note of this key ends first.
                const auto start = found->second.front();
                found->second.erase (found->second.begin());
                if (tick > start)
                    track.notes.push_back ({ start, tick, data1 & 0x7f });
            }
        }
    }

    // These come out in slot order, not by time; readMidiNotes sorts the chosen notes at the end.
    for (const auto& [slot, starts] : sounding)
        for (const auto start : starts)
            if (tick > start)
                track.notes.push_back ({ start, tick, slot % 128 });
    return true;
}
} // namespace

bool readMidiNotes (const std::vector<std::uint8_t>& data, int wantedTrack, std::vector<MidiNote>& notes, std::string& error)
{
    notes.clear();
    if (data.size() < 14 || ! std::equal (data.begin(), data.begin() + 4, "MThd"))
    {
        error = "not a standard MIDI file (no MThd header)";
        return false;
    }
    const auto headerLength = bigEndian (data.data() + 4, 4);
    if (headerLength < 6 || headerLength > data.size() - 8)
    {
        error = "the file is damaged (its header has the wrong length)";
        return false;
    }
    const auto format = bigEndian (data.data() + 8, 2);
    const auto division = bigEndian (data.data() + 12, 2);
    // The division is a divisor in toSeconds, so zero has to be refused here.
    if (format > 2 || division == 0)
    {
        error = "not a standard MIDI file (format " + std::to_string (format) + ", time division "
              + std::to_string (division) + ")";
        return false;
    }

    std::vector<Track> tracks;
    std::vector<TempoChange> tempos;
    size_t pos = 8 + headerLength;
    while (pos + 8 <= data.size())
    {
        const auto length = bigEndian (data.data() + pos + 4, 4);
        // The loop condition guarantees pos + 8 <= size, so this subtraction cannot wrap.
        if (length > data.size() - pos - 8)
        {
            error = "the file is damaged (track " + std::to_string (tracks.size() + 1) + " runs past the end)";
            return false;
        }
        if (std::equal (data.begin() + static_cast<long> (pos), data.begin() + static_cast<long> (pos) + 4, "MTrk"))
        {
            Track track;
            if (! readTrack ({ data.data() + pos + 8, length, 0 }, track, tempos, error))
            {
                error += " in track " + std::to_string (tracks.size() + 1);
                return false;
            }
            // Tracks without notes are kept too, so that wantedTrack counts every MTrk chunk.
            tracks.push_back (std::move (track));
        }
        pos += 8 + length;   // chunks of other types are skipped
    }
    if (tracks.empty())
    {
        error = "the file has no tracks";
        return false;
    }

    // Points into tracks, which must not change from here on.
    const Track* chosen = nullptr;
    if (wantedTrack > 0)
    {
        if (static_cast<size_t> (wantedTrack) > tracks.size())
        {
            error = "--notes-track " + std::to_string (wantedTrack) + ": the file has " + std::to_string (tracks.size())
                  + (tracks.size() == 1 ? " track" : " tracks");
            return false;
        }
        chosen = &tracks[static_cast<size_t> (wantedTrack - 1)];
        if (chosen->notes.empty())
        {
            error = "--notes-track " + std::to_string (wantedTrack) + ": that track has no notes";
            return false;
        }
    }
    else
    {
        for (const auto& t : tracks)
            if (! t.notes.empty())
            {
                chosen = &t;
                break;
            }
        if (chosen == nullptr)
        {
            error = "the file has no notes";
            return false;
        }
    }

    // Ticks to seconds through the tempo map; SMPTE division counts real time.
    std::stable_sort (tempos.begin(), tempos.end(), [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    const bool smpte = (division & 0x8000u) != 0;
    const auto toSeconds = [&] (std::uint64_t tick)
    {
        if (smpte)
        {
            // The high byte is the negative frame rate in two's complement: for 0xE728, 256 - 231
            // = 25 frames of 40 ticks, so tick 500 is at 0.5 s.
            const int framesPerSecond = 256 - static_cast<int> (division >> 8);
            const double fps = framesPerSecond == 29 ? 29.97 : static_cast<double> (framesPerSecond);
            // Keeps a low byte of zero from causing a division by zero.
            const double ticksPerFrame = std::max (1.0, static_cast<double> (division & 0xffu));
            return static_cast<double> (tick) / (fps * ticksPerFrame);
        }
        const double ticksPerQuarter = static_cast<double> (division);
        double seconds = 0.0;
        std::uint64_t from = 0;
        double microsPerQuarter = 500000.0;
        for (const auto& change : tempos)
        {
            // Relies on the sort above. With 480 ticks per quarter and a change to 1000000 at tick
            // 480, tick 960 gives 0.5 + 1.0 = 1.5 s. Of several changes on one tick the last in
            // the list wins, as the earlier ones span no ticks.
            if (change.tick >= tick)
                break;
            seconds += static_cast<double> (change.tick - from) * microsPerQuarter * 1e-6 / ticksPerQuarter;
            from = change.tick;
            microsPerQuarter = change.microsPerQuarter;
        }
        return seconds + static_cast<double> (tick - from) * microsPerQuarter * 1e-6 / ticksPerQuarter;
    };

    for (const auto& n : chosen->notes)
        notes.push_back ({ toSeconds (n.start), toSeconds (n.end), n.note });
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const MidiNote& a, const MidiNote& b) { return a.startSeconds < b.startSeconds; });
    return true;
}
} // namespace render
