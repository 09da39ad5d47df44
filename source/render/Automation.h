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

/** After each point blocks stay that short this long, while the processor's
    parameter glide (a 25 ms one-pole stepped once per block) settles. */
inline constexpr double kSettleSeconds = 0.15;

/** Reads automation text: rows "time_s,value" (spaces allowed around the
    cells, an optional header line first, blank lines and lines starting with
    '#' ignored); times in seconds from 0 that never go back, values as --set
    reads them for parameter `paramIndex`. On failure `error` names the line. */
bool parseAutomation (const std::string& text, int paramIndex, AutomationLane& lane, std::string& error);

/** Lanes that make the note map follow a melody: while notes sound the scale
    is "Custom (Note Map)" with only their pitch classes switched on; between
    notes everything returns to `settings` (the 99 values in force). */
std::vector<AutomationLane> melodyLanes (const std::vector<MidiNote>& notes, const float* settings);

/** Sample positions of a set of lanes at one sample rate. Lane k reaches the
    processor delays[k] samples after its written times: the processor's
    latency from the point where that parameter acts to its output, so that
    the change is heard in the latency-compensated output at the written time,
    as from a host that compensates automation for a plug-in's latency. */
class AutomationTimeline
{
public:
    AutomationTimeline (const std::vector<AutomationLane>& lanes, double sampleRate, std::vector<long long> delays);

    bool empty() const noexcept { return lanes.empty(); }

    /** The first sample after `sample` where a block has to start, or
        `limit` when no point or ramp step comes before it. */
    long long nextSplit (long long sample, long long limit) const noexcept;

    /** The value lane k sends at processing position `sample`. */
    float valueAt (size_t k, long long sample) const noexcept;

    const std::vector<AutomationLane>& getLanes() const noexcept { return lanes; }

private:
    double secondsAt (long long sample) const noexcept { return sample <= 0 ? 0.0 : static_cast<double> (sample) / rate; }

    std::vector<AutomationLane> lanes;
    std::vector<long long> delays;
    std::vector<long long> splits;   // every point's sample, sorted, unique
    double rate;
    long long settleSamples;
};
} // namespace render
