#pragma once

#include "MidiFile.h"

#include <string>
#include <vector>

/** Parameter curves over the time of a take, applied the way a host applies
    automation: at the start of each block, with blocks split at every point of
    a curve and, along a ramp, every kRampStepSamples, so that when a value
    changes does not depend on the block size. */
namespace render
{
struct AutomationPoint
{
    double timeSeconds = 0.0;
    float value = 0.0f;   // in the parameter's own unit
};

/** One parameter's curve. Before the first point it holds the first value,
    after the last the last. Continuous parameters move in a straight line from
    point to point; switches, lists and stepped lanes hold each value until the
    next point. Two points at one time make a step. */
struct AutomationLane
{
    int paramIndex = 0;
    bool stepped = false;
    std::vector<AutomationPoint> points;   // times never decrease

    float valueAt (double seconds) const noexcept;
    /** True when the value changes between `seconds` and the next point. */
    bool isRampAt (double seconds) const noexcept;
};

/** Blocks along a ramp are at most this long, so that a ramp moves in steps of
    under a millisecond whatever the block size. */
inline constexpr int kRampStepSamples = 32;

/** Reads automation text: rows "time_s,value" (spaces allowed around the
    cells, an optional header line first, blank lines and lines starting with
    '#' ignored); times in seconds from 0 that never go back, values as --set
    reads them for parameter `paramIndex`. On failure `error` names the line. */
bool parseAutomation (const std::string& text, int paramIndex, AutomationLane& lane, std::string& error);

/** Lanes that make the note map follow a melody: while notes sound the scale
    is "Custom (Note Map)" with only their pitch classes switched on; between
    notes everything returns to `settings` (the 99 values in force). */
std::vector<AutomationLane> melodyLanes (const std::vector<MidiNote>& notes, const float* settings);

/** Sample positions of a set of lanes at one sample rate. */
class AutomationTimeline
{
public:
    AutomationTimeline (const std::vector<AutomationLane>& lanes, double sampleRate);

    bool empty() const noexcept { return lanes.empty(); }

    /** The first sample after `sample` where a block has to start, or
        `limit` when no point or ramp step comes before it. */
    long long nextSplit (long long sample, long long limit) const noexcept;

    const std::vector<AutomationLane>& getLanes() const noexcept { return lanes; }
    double secondsAt (long long sample) const noexcept { return sample <= 0 ? 0.0 : static_cast<double> (sample) / rate; }

private:
    std::vector<AutomationLane> lanes;
    std::vector<long long> splits;   // every point's sample, sorted, unique
    double rate;
};
} // namespace render
