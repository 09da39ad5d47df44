#include "dsp/ScaleTable.h"
#include "render/KeyDetector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kFrame = 0.0025;

struct SungNote
{
    double cents;     // on the MIDI cent scale
    double seconds;
};

/** A detected pitch track: each note held with a light vibrato, a short
    glide into the next and a breath (unvoiced) after every fourth note. */
std::vector<double> sing (const std::vector<SungNote>& notes)
{
    std::vector<double> frames;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto count = static_cast<int> (notes[n].seconds / kFrame);
        for (int i = 0; i < count; ++i)
        {
            const double t = i * kFrame;
            double c = notes[n].cents + 15.0 * std::sin (2.0 * 3.14159265 * 5.5 * t);
            const double glide = 0.04;
            if (n > 0 && t < glide)
                c = notes[n - 1].cents + (notes[n].cents - notes[n - 1].cents) * t / glide;
            frames.push_back (c);
        }
        if (n % 4 == 3)
            frames.insert (frames.end(), 40, std::nan (""));
    }
    return frames;
}

/** Notes by name within one octave from C4, each `off` cents from true and held `seconds`. */
std::vector<SungNote> melody (const std::vector<std::pair<int, double>>& steps, const std::vector<double>& off)
{
    std::vector<SungNote> notes;
    for (size_t i = 0; i < steps.size(); ++i)
        notes.push_back ({ 100.0 * steps[i].first + (off.empty() ? 0.0 : off[i % off.size()]), steps[i].second });
    return notes;
}

std::string scaleName (int scale)
{
    return vq::scaleTable()[static_cast<size_t> (scale)].name;
}
} // namespace

TEST (KeyDetector, NamesKeyAndScaleOfSungTakes)
{
    // C major: C E G C5 B A G F E D C, the tonic held longest.
    const std::vector<std::pair<int, double>> cMajor { { 60, 0.6 }, { 64, 0.4 }, { 67, 0.5 }, { 72, 0.6 }, { 71, 0.3 },
                                                       { 69, 0.3 }, { 67, 0.4 }, { 65, 0.3 }, { 64, 0.4 }, { 62, 0.3 },
                                                       { 60, 1.2 } };
    // A natural minor, the demo's line: A C D E (held) D C B A (held).
    const std::vector<std::pair<int, double>> aMinor { { 57, 0.55 }, { 60, 0.5 }, { 62, 0.45 }, { 64, 1.0 },
                                                       { 62, 0.45 }, { 60, 0.45 }, { 59, 0.45 }, { 57, 1.3 } };
    // E harmonic minor: the raised seventh D# leads home again and again.
    const std::vector<std::pair<int, double>> eHarmonic { { 64, 0.6 }, { 66, 0.3 }, { 67, 0.4 }, { 71, 0.5 },
                                                          { 72, 0.4 }, { 71, 0.3 }, { 63, 0.5 }, { 64, 0.8 },
                                                          { 67, 0.3 }, { 66, 0.3 }, { 63, 0.6 }, { 64, 1.0 } };
    // Maqam Rast on C: E and B a quarter tone flat.
    const std::vector<std::pair<int, double>> cRast { { 60, 0.6 }, { 62, 0.4 }, { 63, 0.5 }, { 65, 0.4 }, { 67, 0.6 },
                                                      { 69, 0.3 }, { 70, 0.5 }, { 72, 0.5 }, { 70, 0.4 }, { 67, 0.4 },
                                                      { 63, 0.6 }, { 60, 1.0 } };
    auto rast = melody (cRast, {});
    for (auto& n : rast)
        if (std::fmod (n.cents, 1200.0) == 300.0 || std::fmod (n.cents, 1200.0) == 1000.0)
            n.cents += 50.0;

    struct Case
    {
        const char* name;
        std::vector<SungNote> notes;
        int key;
        int scale;
    };
    const Case cases[] = {
        { "C major in tune", melody (cMajor, {}), 0, 1 },
        { "C major 20-40 c off both ways", melody (cMajor, { 30, -25, 40, -35, 20, -40, 35 }), 0, 1 },
        { "C major 20-40 c sharp", melody (cMajor, { 25, 40, 30, 20, 35 }), 0, 1 },
        { "C major 20-40 c flat", melody (cMajor, { -25, -40, -30, -20, -35 }), 0, 1 },
        { "A natural minor, the demo's offsets", melody (aMinor, { 0, 30, -25, 0, 40, -35, 20, -30 }), 9, 2 },
        { "E harmonic minor", melody (eHarmonic, { 10, -10 }), 4, 3 },
        { "Maqam Rast on C", rast, 0, 20 },
    };
    for (const auto& c : cases)
    {
        const auto found = render::estimateKey (sing (c.notes), kFrame);
        ASSERT_TRUE (found.found) << c.name;
        EXPECT_EQ (found.key, c.key) << c.name << ": " << render::keyLine (found);
        EXPECT_EQ (scaleName (found.scale), scaleName (c.scale)) << c.name << ": " << render::keyLine (found);
        EXPECT_GT (found.confidence, 0.3) << c.name;
        EXPECT_LE (found.confidence, 1.0) << c.name;
    }
}

TEST (KeyDetector, AShortOffKeyPhraseIsNamedWithAScaleThatHoldsEveryNote)
{
    // Two sung phrases of festival's kal voice from the evaluation material:
    // C-major notes each 20-40 c off, either way, a B held longest. Scattered
    // deviations are no tuning of the singer's, and B minor (which leaves out
    // C and F) or an eight-note scale on B would bend sung notes to others;
    // whatever key is named, every note sung is one of its degrees.
    struct Case
    {
        const char* name;
        std::vector<SungNote> notes;
    };
    const Case cases[] = {
        { "C F B B A B B E", { { 5961.0, 0.8 }, { 5335.0, 0.8 }, { 5864.0, 1.0 }, { 4671.0, 0.8 }, { 5723.0, 0.7 },
                               { 5932.0, 1.0 }, { 4665.0, 0.8 }, { 5167.0, 0.8 } } },
        { "B G A D B B", { { 4729.0, 1.0 }, { 5521.0, 0.8 }, { 5677.0, 0.8 }, { 6231.0, 0.7 }, { 5861.0, 1.0 },
                           { 4662.0, 1.2 } } },
    };
    for (const auto& c : cases)
    {
        const auto found = render::estimateKey (sing (c.notes), kFrame);
        ASSERT_TRUE (found.found) << c.name;
        const auto& scale = vq::scaleTable()[static_cast<size_t> (found.scale)];
        for (const auto& note : c.notes)
        {
            const double pitchClass = std::fmod (100.0 * std::round (note.cents / 100.0), 1200.0);
            bool degree = false;
            for (int d = 0; d < scale.count; ++d)
                degree = degree || std::fmod (100.0 * found.key + scale.degrees[d], 1200.0) == pitchClass;
            EXPECT_TRUE (degree) << c.name << ": " << note.cents << " c outside " << render::keyLine (found);
        }
    }
}

TEST (KeyDetector, NotesThatOneKeyAloneHoldsNameItWithConfidence)
{
    // Every note of C major, the Gs, Ds and Bs held long as in G major, the
    // F short: the profiles favour G major, which leaves the F out. C major,
    // the one key that holds every note sung, is named, and with confidence:
    // the notes leave no other key.
    const auto take = sing ({ { 6700, 0.8 }, { 7100, 0.5 }, { 7400, 0.7 }, { 6900, 0.3 }, { 6400, 0.3 }, { 6700, 0.8 },
                              { 6500, 0.25 }, { 6400, 0.3 }, { 6200, 0.6 }, { 6000, 0.3 }, { 6700, 0.7 } });
    const auto found = render::estimateKey (take, kFrame);
    ASSERT_TRUE (found.found);
    EXPECT_TRUE ((found.key == 0 && found.scale == 1) || (found.key == 9 && found.scale == 2)) << render::keyLine (found);
    EXPECT_GT (found.confidence, 0.5) << render::keyLine (found);
}

TEST (KeyDetector, AFewNotesGiveLittleConfidence)
{
    // A and E alone fit A major, A minor and more.
    const auto fifth = render::estimateKey (sing ({ { 5700.0, 0.6 }, { 6400.0, 0.6 }, { 5700.0, 0.6 } }), kFrame);
    ASSERT_TRUE (fifth.found);
    EXPECT_LT (fifth.confidence, 0.5) << render::keyLine (fifth);
}

TEST (KeyDetector, SpeechHasNoConfidentKeyAndNoExoticScale)
{
    // Spoken pitch wanders between the notes: whatever key fits best holds
    // about half of it. No scale beyond major and minor is named on such
    // evidence, and the confidence says the key is a guess.
    for (const double centre : { 4500.0, 5200.0, 5800.0 })
    {
        std::vector<double> frames;
        for (int i = 0; i < static_cast<int> (4.0 / kFrame); ++i)
        {
            const double t = i * kFrame;
            const bool pause = std::fmod (t, 1.0) > 0.85;
            frames.push_back (pause ? std::nan ("")
                                    : centre + 250.0 * std::sin (2.0 * 3.14159265 * 0.45 * t)
                                          + 120.0 * std::sin (2.0 * 3.14159265 * 1.3 * t + 1.0)
                                          + 60.0 * std::sin (2.0 * 3.14159265 * 2.9 * t + 2.0));
        }
        const auto found = render::estimateKey (frames, kFrame);
        ASSERT_TRUE (found.found) << centre;
        EXPECT_TRUE (scaleName (found.scale) == scaleName (1) || scaleName (found.scale) == scaleName (2))
            << centre << ": " << render::keyLine (found);
        EXPECT_LT (found.confidence, 0.3) << centre << ": " << render::keyLine (found);
    }
}

TEST (KeyDetector, TheKeyLine)
{
    render::KeyEstimate estimate;
    estimate.found = true;
    estimate.key = 9;
    estimate.scale = 2;
    estimate.confidence = 0.834;
    EXPECT_EQ (render::keyLine (estimate), "key: A Minor (Natural) (confidence 0.83)");
    estimate.key = 1;
    estimate.scale = 20;
    estimate.confidence = 1.0;
    EXPECT_EQ (render::keyLine (estimate), "key: C# Maqam Rast (quarter-tone) (confidence 1.00)");
}

TEST (KeyDetector, TooLittleHeldVoiceNamesNoKey)
{
    const double nan = std::nan ("");
    const std::vector<std::vector<double>> takes {
        {},
        std::vector<double> (2000, nan),
        sing ({ { 6000.0, 0.15 } }),
        [] { std::vector<double> glide; for (int i = 0; i < 2000; ++i) glide.push_back (5000.0 + 10.0 * i); return glide; }(),
    };
    for (const auto& take : takes)
    {
        const auto found = render::estimateKey (take, kFrame);
        EXPECT_FALSE (found.found) << take.size();
        EXPECT_EQ (render::keyLine (found).rfind ("key: not found", 0), 0u);
    }
}
