/*
 * Checks how a pitch in cents becomes a target note. The build method fills pitchClasses with
 * ascending positions inside a 1200-cent octave, snap picks the nearest of them in any octave, and
 * applyStickiness decides whether the previous note is held. The tests run these steps separately,
 * giving snap its classes directly, so each table isolates one stage.
 */
#include "dsp/NoteQuantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using Classes = std::vector<double>;

struct BuildCase
{
    const char* name;
    // 0 is C; values outside 0 to 11 wrap, so -1 acts as 11 and 14 as 2.
    int key;
    // 0 is chromatic and 25 is the custom map built from noteMask.
    int scale;
    unsigned noteMask; // bit i = note switch of pitch class i
    // Cents added per pitch class, counted from C and not from the key.
    std::array<float, 12> trims;
    Classes expected;
};

std::array<bool, 12> switches (unsigned mask)
{
    std::array<bool, 12> on {};
    for (int i = 0; i < 12; ++i)
        on[static_cast<size_t> (i)] = ((mask >> i) & 1u) != 0;
    return on;
}

constexpr unsigned kAllNotes = 0xFFFu;
constexpr std::array<float, 12> kNoTrims {};

// Unlisted classes keep a trim of zero. The index is not checked, so entries must lie in 0 to 11.
std::array<float, 12> trim (std::initializer_list<std::pair<int, float>> entries)
{
    std::array<float, 12> t {};
    for (auto [index, cents] : entries)
        t[static_cast<size_t> (index)] = cents;
    return t;
}
} // namespace

// In D major the seventh degree, 1100 + 200 = 1300, wraps to 100 and is sorted to the front.
// Classes that meet after trimming merge: C - 50 wraps to 1150, where B + 50 also lands, leaving
// eleven. The chromatic fallback still applies trims, 100 - 20 = 80.
TEST (NoteQuantizer, BuildsTheAllowedClasses)
{
    const Classes chromatic { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
    const std::vector<BuildCase> cases {
        { "default chromatic", 0, 0, kAllNotes, kNoTrims, chromatic },
        { "D major", 2, 1, kAllNotes, kNoTrims, { 100, 200, 400, 600, 700, 900, 1100 } },
        // 350 takes the trim of E and 1050 the trim of B: half-way degrees belong to the class above.
        { "Rast in C, E +10, B -20", 0, 20, kAllNotes, trim ({ { 4, 10.0f }, { 11, -20.0f }, { 3, 33.0f } }),
            { 0, 200, 360, 500, 700, 900, 1030 } },
        // 1150 (B half sharp) belongs to the C above.
        { "Rast in C#, C +10", 1, 20, kAllNotes, trim ({ { 0, 10.0f } }), { 100, 300, 450, 600, 800, 1000, 1160 } },
        { "Bayati in D, E -5", 2, 21, kAllNotes, trim ({ { 4, -5.0f } }), { 0, 200, 345, 500, 700, 900, 1000 } },
        { "C -50 and B +50 collapse", 0, 0, kAllNotes, trim ({ { 0, -50.0f }, { 11, 50.0f } }),
            { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1150 } },
        { "custom map ignores the key", 7, 25, (1u << 9) | (1u << 4), kNoTrims, { 400, 900 } },
        { "custom map with trims", 5, 25, (1u << 2) | (1u << 11), trim ({ { 2, 12.5f }, { 11, 50.0f } }),
            { 212.5, 1150 } },
        { "custom map all off falls back to chromatic", 0, 25, 0u, trim ({ { 1, -20.0f } }),
            { 0, 80, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
        { "named scale ignores switches", 0, 1, 0x001u, kNoTrims, { 0, 200, 400, 500, 700, 900, 1100 } },
        { "scale 26 builds chromatic", 0, 26, kAllNotes, kNoTrims, chromatic },
        { "scale -1 builds chromatic", 3, -1, kAllNotes, kNoTrims, chromatic },
        { "key -1 is B", -1, 1, kAllNotes, kNoTrims, { 100, 300, 400, 600, 800, 1000, 1100 } },
        { "key 14 is D", 14, 1, kAllNotes, kNoTrims, { 100, 200, 400, 600, 700, 900, 1100 } },
        { "pentatonic in A", 9, 10, kAllNotes, kNoTrims, { 100, 400, 600, 900, 1100 } },
    };

    vq::NoteQuantizer q;
    for (const auto& c : cases)
    {
        const auto on = switches (c.noteMask);
        q.build (c.key, c.scale, on.data (), c.trims.data ());
        // Stops the test on a wrong count, because the loop below indexes pitchClasses by the
        // expected size.
        ASSERT_EQ (q.pitchClasses.size (), c.expected.size ()) << c.name;
        for (size_t i = 0; i < c.expected.size (); ++i)
            EXPECT_NEAR (q.pitchClasses[i], c.expected[i], 1e-4) << c.name << " class " << i;
    }
}

// Two cases bound the tolerance at the top: 1e-10 below the octave becomes 0, while 1e-5 below it
// stays.
TEST (NoteQuantizer, WrapKeepsClassesInsideTheOctave)
{
    EXPECT_DOUBLE_EQ (vq::wrap1200 (-50.0), 1150.0);
    EXPECT_DOUBLE_EQ (vq::wrap1200 (1250.0), 50.0);
    EXPECT_DOUBLE_EQ (vq::wrap1200 (-1e-10), 0.0); // would be 1199.9999999999
    EXPECT_DOUBLE_EQ (vq::wrap1200 (1199.99999), 1199.99999);
    EXPECT_DOUBLE_EQ (vq::wrap1200 (0.25), 0.25); // a small trim on C stays
    EXPECT_DOUBLE_EQ (vq::wrap1200 (2400.5), 0.5);
}

TEST (NoteQuantizer, RebuildReusesItsStorage)
{
    // The first build (here a five-note scale) already makes room for twelve.
    vq::NoteQuantizer q;
    const auto all = switches (kAllNotes);
    q.build (0, 10, all.data (), kNoTrims.data ());
    // A reallocation would normally move the data, so a constant address shows that later builds
    // fit the first one's capacity.
    const double* storage = q.pitchClasses.data ();
    for (int scale = 0; scale < 26; ++scale)
    {
        q.build (scale % 12, scale, all.data (), kNoTrims.data ());
        EXPECT_EQ (q.pitchClasses.data (), storage);
    }
}

// The nearest class may lie in a neighbouring octave: for 6050 with classes 500 and 1100, 6500 is
// 450 away but 5900 only 150.
TEST (NoteQuantizer, SnapsAcrossOctavesWithItsTieRules)
{
    struct SnapCase
    {
        const char* name;
        Classes classes;
        double pitch, expected;
    };
    const Classes chromatic { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
    const std::vector<SnapCase> cases {
        { "tie inside the octave goes down", chromatic, 6950.0, 6900.0 },
        { "just below C wraps up", chromatic, 7199.0, 7200.0 },
        { "tie across the top goes to the C above", chromatic, 7150.0, 7200.0 },
        { "C and B only, tie inside goes down", { 0, 1100 }, 6550.0, 6000.0 },
        { "C and B only, half-way B to C goes up", { 0, 1100 }, 7150.0, 7200.0 },
        { "negative pitch", chromatic, -30.0, 0.0 },
        { "just above C, the B below is nearest", { 500, 1100 }, 6050.0, 5900.0 },
        { "C major skips the black key", { 0, 200, 400, 500, 700, 900, 1100 }, 6140.0, 6200.0 },
        { "quarter tone class", { 0, 200, 350, 500, 700, 900, 1050 }, 6330.0, 6350.0 },
        { "empty set gives the octave base", {}, 6950.0, 6000.0 },
    };
    vq::NoteQuantizer q;
    for (const auto& c : cases)
    {
        q.pitchClasses = c.classes;
        EXPECT_DOUBLE_EQ (q.snap (c.pitch), c.expected) << c.name;
    }
}

// The current note is kept while the distance to the snapped note plus the stickiness is at least
// the distance to the current note. Without a remembered note this rule is bypassed: in the last
// case 10 + 100 >= 90 would keep 6900, yet 7000 is expected.
TEST (NoteQuantizer, StickinessKeepsTheNoteUntilAnotherIsClearlyCloser)
{
    struct StickCase
    {
        double stickiness;
        bool hasNote;
        double current, pitch, snapped, expected;
    };
    const std::vector<StickCase> cases {
        { 10.0, true, 6900.0, 6953.0, 7000.0, 6900.0 }, // 47 + 10 >= 53
        { 10.0, true, 6900.0, 6958.0, 7000.0, 7000.0 }, // 42 + 10 < 58
        { 10.0, true, 6900.0, 6955.0, 7000.0, 6900.0 }, // 45 + 10 == 55 keeps
        { 0.0, true, 6900.0, 6951.0, 7000.0, 7000.0 },
        { 1.0, true, 6900.0, 6950.4, 7000.0, 6900.0 }, // 49.6 + 1 >= 50.4: even 1 cent holds
        { 100.0, false, 6900.0, 6990.0, 7000.0, 7000.0 }, // no memory yet
    };
    for (const auto& c : cases)
    {
        // Mutable copies, since applyStickiness updates both: the target becomes the new current
        // note, and hasNote ends up true even if it started false.
        bool hasNote = c.hasNote;
        double current = c.current;
        const double target = vq::applyStickiness (c.pitch, c.snapped, c.stickiness, hasNote, current);
        EXPECT_DOUBLE_EQ (target, c.expected) << c.pitch;
        EXPECT_TRUE (hasNote);
        EXPECT_DOUBLE_EQ (current, c.expected);
    }
}
