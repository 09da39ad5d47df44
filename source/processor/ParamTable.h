#pragma once

#include <string>
#include <vector>

/** The parameter table: every user setting, defined once.

    Row index = position in the engine's parameter snapshot; `id` = the key
    used by the host, saved state and editor attachments. Values are always in
    the parameter's own unit (dB, %, Hz, ms, cents, semitones, 0/1, list index).
    This header is free of JUCE so the engine and its tests can use it. */
namespace vqp2
{
enum ParamType : int { kFloat = 0, kBool = 1, kChoice = 2 };

struct ParamDef
{
    const char* id;
    const char* name;
    int type;
    float min;
    float max;
    float def;
    float step;
    float skewCentre;   // value at mid-travel of a control; 0 when not skewed
    float neutral;      // value that leaves the sound unchanged (preset blend base)
    const char* unit;
    const char* group;
    int presetLocked;   // 1: presets never touch this row
};

constexpr int kNumParams = 99;

/** Row indices, named after the parameter ids. */
enum ParamIndex : int
{
    kInGain = 0,
    kOutGain = 1,
    kMix = 2,
    kLimOn = 3,
    kLimCeil = 4,
    kTuneOn = 5,
    kKey = 6,
    kScale = 7,
    kTuneAmt = 8,
    kRetune = 9,
    kHumanize = 10,
    kHyst = 11,
    kTranspose = 12,
    kFine = 13,
    kRefA = 14,
    kRangeLow = 15,
    kRangeHigh = 16,
    kSens = 17,
    kGateDb = 18,
    kNOn0 = 19,
    kNOn1 = 20,
    kNOn2 = 21,
    kNOn3 = 22,
    kNOn4 = 23,
    kNOn5 = 24,
    kNOn6 = 25,
    kNOn7 = 26,
    kNOn8 = 27,
    kNOn9 = 28,
    kNOn10 = 29,
    kNOn11 = 30,
    kNCt0 = 31,
    kNCt1 = 32,
    kNCt2 = 33,
    kNCt3 = 34,
    kNCt4 = 35,
    kNCt5 = 36,
    kNCt6 = 37,
    kNCt7 = 38,
    kNCt8 = 39,
    kNCt9 = 40,
    kNCt10 = 41,
    kNCt11 = 42,
    kEqOn = 43,
    kHpFreq = 44,
    kLsFreq = 45,
    kLsGain = 46,
    kB1f = 47,
    kB1g = 48,
    kB1q = 49,
    kB2f = 50,
    kB2g = 51,
    kB2q = 52,
    kB3f = 53,
    kB3g = 54,
    kB3q = 55,
    kHsFreq = 56,
    kHsGain = 57,
    kLpFreq = 58,
    kDsOn = 59,
    kDsFreq = 60,
    kDsThr = 61,
    kDsAmt = 62,
    kCpOn = 63,
    kCpThr = 64,
    kCpRatio = 65,
    kCpAtk = 66,
    kCpRel = 67,
    kCpKnee = 68,
    kCpMake = 69,
    kCpMix = 70,
    kSatOn = 71,
    kSatDrive = 72,
    kSatMix = 73,
    kDbl = 74,
    kDblVoices = 75,
    kDblDelay = 76,
    kDblDetune = 77,
    kDblWidth = 78,
    kDblTone = 79,
    kDblMode = 80,
    kDblOct = 81,
    kDlOn = 82,
    kDlMix = 83,
    kDlTime = 84,
    kDlSync = 85,
    kDlDiv = 86,
    kDlFb = 87,
    kDlTone = 88,
    kDlHp = 89,
    kDlPing = 90,
    kRvOn = 91,
    kRvMix = 92,
    kRvSize = 93,
    kRvDamp = 94,
    kRvPre = 95,
    kRvWidth = 96,
    kRvLow = 97,
    kRvHigh = 98,};

const ParamDef& paramDef (int index) noexcept;

/** Entries of a choice row in index order; empty for float and bool rows. */
std::vector<std::string> choiceNames (int index);

/** Index of the row with this id, or -1. */
int indexOfId (const std::string& id) noexcept;

/** Note names shared by the key list and the pitch readout (sharps only). */
extern const char* const kNoteNames[12];
} // namespace vqp2
