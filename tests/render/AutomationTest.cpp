#include "processor/ParamTable.h"
#include "render/Automation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
render::AutomationLane parsed (const char* text, int index = vqp2::kOutGain)
{
    render::AutomationLane lane;
    std::string error;
    EXPECT_TRUE (render::parseAutomation (text, index, lane, error)) << error;
    return lane;
}
} // namespace

TEST (Automation, RampsStepsAndHolds)
{
    const auto lane = parsed ("time_s,value\n1, 0 dB\n3,-12\n\n# a step at 4 s\n4,-12\n4,-6\n");
    EXPECT_FALSE (lane.stepped);
    struct Case
    {
        double seconds;
        float value;
    };
    const Case cases[] = { { 0.0, 0.0f }, { 1.0, 0.0f }, { 2.0, -6.0f }, { 2.5, -9.0f }, { 3.0, -12.0f },
                           { 3.999, -12.0f }, { 4.0, -6.0f }, { 10.0, -6.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (lane.valueAt (c.seconds), c.value, 1e-4) << c.seconds;
    EXPECT_TRUE (lane.isRampAt (1.5));
    EXPECT_FALSE (lane.isRampAt (3.5));   // -12 to -12
    EXPECT_FALSE (lane.isRampAt (5.0));

    // Lists and switches hold each value: no ramp from "C" to "A".
    const auto key = parsed ("0,C\n2,A\n", vqp2::kKey);
    EXPECT_TRUE (key.stepped);
    EXPECT_EQ (key.valueAt (1.9), 0.0f);
    EXPECT_EQ (key.valueAt (2.0), 9.0f);
}

TEST (Automation, MalformedRowsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        { "0,0\n1\n", "line 2: expected two cells" },
        { "0,0\n1,2,3\n", "line 2: expected two cells" },
        { "time,value\nabc,1\n", "line 2: 'abc' is not a time" },
        { "0,0\n-1,0\n", "line 2: time -1 is before the start" },
        { "2,0\n1,0\n", "line 2: time 1 goes back" },
        { "0,0\n1,30\n", "line 2: '30': out of range; outGain (Output Gain) takes -24 to 24 dB" },
        { "0,0\n1,3 volts\n", "unknown unit 'volts'" },
        { "0,nan\n", "line 1: 'nan': not a number" },
        { "0x1,0\n", "line 1: '0x1' is not a time" },
        { "time_s,value\n", "no time_s,value rows" },
        { "", "no time_s,value rows" },
    };
    for (const auto& c : cases)
    {
        render::AutomationLane lane;
        std::string error;
        EXPECT_FALSE (render::parseAutomation (c.text, vqp2::kOutGain, lane, error)) << c.text;
        EXPECT_NE (error.find (c.mentions), std::string::npos) << error << " (expected '" << c.mentions << "')";
    }
}

TEST (Automation, BlocksSplitAtPointsAlongRampsAndWhileSettling)
{
    const auto lane = parsed ("1,0\n2,-12\n5,-12\n5,0\n");
    const double rate = 1000.0;
    const render::AutomationTimeline delayed ({ lane }, rate, { 100 });

    // The first point reaches the processor 100 samples after its time.
    EXPECT_EQ (delayed.nextSplit (0, 4096), 1100);
    // Along the ramp: steps of kRampStepSamples on one grid.
    const auto nextOnGrid = [] (long long s) { return (s / render::kRampStepSamples + 1) * render::kRampStepSamples; };
    EXPECT_EQ (delayed.nextSplit (1500, 4096), nextOnGrid (1500));
    EXPECT_EQ (delayed.nextSplit (nextOnGrid (1500), 4096), nextOnGrid (1500) + render::kRampStepSamples);
    // The value sent is the one written for the time `delay` earlier.
    EXPECT_NEAR (delayed.valueAt (0, 1600), -6.0f, 1e-4);
    // After the ramp's end the glide settles in short blocks, then blocks run to the limit or the next point.
    EXPECT_EQ (delayed.nextSplit (2150, 4096), nextOnGrid (2150));
    EXPECT_EQ (delayed.nextSplit (3000, 9000), 5100);
    EXPECT_EQ (delayed.nextSplit (3000, 4000), 4000);
    EXPECT_NEAR (delayed.valueAt (0, 5099), -12.0f, 1e-4);
    EXPECT_NEAR (delayed.valueAt (0, 5100), 0.0f, 1e-4);
}

TEST (Automation, MelodyAllowsOnlyTheSoundingPitchClasses)
{
    float settings[vqp2::kNumParams] {};
    for (int i = 0; i < vqp2::kNumParams; ++i)
        settings[i] = vqp2::paramDef (i).def;
    settings[vqp2::kScale] = 2.0f;   // Minor (Natural) in force between notes

    // C4 from 1 to 2 s; E4 from 2 s (touching) to 3 s with G3 over it from 2.5 to 4 s.
    const std::vector<render::MidiNote> notes { { 1.0, 2.0, 60 }, { 2.0, 3.0, 64 }, { 2.5, 4.0, 55 } };
    const auto lanes = render::melodyLanes (notes, settings);
    ASSERT_EQ (lanes.size(), 13u);
    ASSERT_EQ (lanes[0].paramIndex, vqp2::kScale);

    const auto allowed = [&] (double t)
    {
        std::string on;
        for (int pc = 0; pc < 12; ++pc)
            if (lanes[static_cast<size_t> (pc + 1)].valueAt (t) > 0.5f)
                on += vqp2::kNoteNames[pc] + std::string (" ");
        return on;
    };
    EXPECT_EQ (lanes[0].valueAt (0.5), 2.0f);
    EXPECT_EQ (allowed (0.5), "C C# D D# E F F# G G# A A# B ");
    EXPECT_EQ (lanes[0].valueAt (1.5), 25.0f);
    EXPECT_EQ (allowed (1.5), "C ");
    EXPECT_EQ (allowed (2.0), "E ");
    EXPECT_EQ (allowed (2.7), "E G ");
    EXPECT_EQ (allowed (3.5), "G ");
    EXPECT_EQ (lanes[0].valueAt (4.0), 2.0f);
    EXPECT_EQ (allowed (4.0), "C C# D D# E F F# G G# A A# B ");
}
