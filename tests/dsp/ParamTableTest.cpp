#include "processor/ParamTable.h"
#include "dsp/ScaleTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vqp2;

TEST (ParamTable, IdsAreUniqueAndIndexedByTheirEnum)
{
    std::set<std::string> ids;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        EXPECT_TRUE (ids.insert (d.id).second) << d.id;
        EXPECT_EQ (indexOfId (d.id), i);
        EXPECT_LE (d.min, d.def) << d.id;
        EXPECT_LE (d.def, d.max) << d.id;
        EXPECT_GT (d.step, 0.0f) << d.id;
    }
    EXPECT_EQ (indexOfId ("nope"), -1);
    EXPECT_STREQ (paramDef (kRvHigh).id, "rvHigh");
    EXPECT_STREQ (paramDef (kDblMode).id, "dblMode");
    EXPECT_STREQ (paramDef (kNCt11).id, "nCt11");
}

TEST (ParamTable, NeutralDiffersFromDefaultInExactlySixRows)
{
    std::set<std::string> differing;
    for (int i = 0; i < kNumParams; ++i)
        if (paramDef (i).neutral != paramDef (i).def)
            differing.insert (paramDef (i).id);
    EXPECT_EQ (differing, (std::set<std::string> { "tuneAmt", "hpFreq", "dsThr", "dsAmt", "cpThr", "cpRatio" }));
}

TEST (ParamTable, PresetLockedRowsAreLevelsKeyScaleDetectionAndNoteMap)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const bool locked = i <= 4 || i == 6 || i == 7 || (i >= 14 && i <= 42);
        EXPECT_EQ (paramDef (i).presetLocked, locked ? 1 : 0) << paramDef (i).id;
    }
}

TEST (ParamTable, ChoiceListsMatchTheirRanges)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        const auto names = choiceNames (i);
        if (d.type == kChoice)
            EXPECT_EQ (static_cast<float> (names.size()) - 1.0f, d.max) << d.id;
        else
            EXPECT_TRUE (names.empty()) << d.id;
    }
    EXPECT_EQ (choiceNames (kScale).size(), 26u);
    EXPECT_EQ (choiceNames (kScale).back(), "Custom (Note Map)");
    EXPECT_EQ (choiceNames (kDlDiv)[static_cast<size_t> (paramDef (kDlDiv).def)], "1/8");
    EXPECT_EQ (choiceNames (kDblMode)[static_cast<size_t> (paramDef (kDblMode).def)], "Double Wide");
    EXPECT_EQ (choiceNames (kKey)[0], "C");
    EXPECT_EQ (choiceNames (kScale)[0], "Chromatic");
}

TEST (ScaleTable, DegreesAscendFromTheKeyWithinTheOctave)
{
    for (const auto& s : vq::scaleTable())
    {
        ASSERT_GE (s.count, 5) << s.name;
        ASSERT_LE (s.count, 12) << s.name;
        EXPECT_EQ (s.degrees[0], 0.0) << s.name;
        for (int d = 1; d < s.count; ++d)
            EXPECT_GT (s.degrees[d], s.degrees[d - 1]) << s.name;
        for (int d = s.count; d < 12; ++d)
            EXPECT_EQ (s.degrees[d], 0.0) << s.name;
    }
    EXPECT_EQ (vq::scaleTable()[20].degrees[2], 350.0);
}
