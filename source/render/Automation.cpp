/*
 * Turns automation text or MIDI notes into parameter curves, then maps those curves to sample
 * positions so that blocks can be cut where values change. parseAutomation and melodyLanes both
 * build AutomationLane objects, timed in seconds and valued in each parameter's own unit.
 * AutomationTimeline copies the lanes, adds a sample rate and a delay per lane, and answers two
 * questions about a position: where the next block must start, and what each lane sends there.
 * Lookups are binary searches, so every lane's points must stay in time order.
 */
#include "Automation.h"

#include "RenderOptions.h"
#include "processor/ParamTable.h"
#include "dsp/ScaleTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace render
{
namespace
{
/** A cell of a CSV row: blanks and a line end's carriage return do not count. */
std::string trimmedCell (const std::string& s)
{
    return trimmed (s, " \t\r");
}

bool parseSeconds (const std::string& text, double& seconds)
{
    // strtod would also accept hexadecimal, "inf" and "nan"; a letter from any of those spellings
    // rules the text out, while "1e-3" still passes.
    if (text.empty() || text.find_first_of ("xXiInN") != std::string::npos)
        return false;
    char* end = nullptr;
    seconds = std::strtod (text.c_str(), &end);
    // The whole text has to be consumed, so "1.5s" fails, and a number too large for a double
    // fails as infinite.
    return end != text.c_str() && *end == '\0' && std::isfinite (seconds);
}

/** The start of the ramp step holding `sample` (also before the take). */
long long floorStep (long long sample) noexcept
{
    // Division truncates towards zero, so negative positions are rounded by magnitude first: 70
    // gives 64, -1 gives -32 and -32 stays -32.
    return sample >= 0 ? sample - sample % kRampStepSamples
                       : -((-sample + kRampStepSamples - 1) / kRampStepSamples) * kRampStepSamples;
}

/** The index of the last point at or before `seconds`, or -1. */
long lastPointAtOrBefore (const std::vector<AutomationPoint>& points, double seconds) noexcept
{
    // upper_bound passes every point at exactly this time, so where two points share a time the
    // later one wins.
    const auto after = std::upper_bound (points.begin(), points.end(), seconds,
                                         [] (double t, const AutomationPoint& p) { return t < p.timeSeconds; });
    return static_cast<long> (after - points.begin()) - 1;
}
} // namespace

float AutomationLane::valueAt (double seconds) const noexcept
{
    if (points.empty())
        return 0.0f;
    const long i = lastPointAtOrBefore (points, seconds);
    if (i < 0)
        return points.front().value;
    const auto& a = points[static_cast<size_t> (i)];
    if (stepped || static_cast<size_t> (i) + 1 >= points.size())
        return a.value;
    const auto& b = points[static_cast<size_t> (i) + 1];
    // The next point lies strictly after `seconds`, so the divisor is never zero. Between (1 s, 0)
    // and (3 s, 10), 1.5 s gives f = 0.25 and the value 2.5.
    const double f = (seconds - a.timeSeconds) / (b.timeSeconds - a.timeSeconds);
    return static_cast<float> (a.value + (b.value - a.value) * f);
}

bool AutomationLane::isRampAt (double seconds) const noexcept
{
    if (stepped)
        return false;
    const long i = lastPointAtOrBefore (points, seconds);
    if (i < 0 || static_cast<size_t> (i) + 1 >= points.size())
        return false;
    // A flat stretch between two equal values is no ramp and needs no short blocks.
    return points[static_cast<size_t> (i)].value != points[static_cast<size_t> (i) + 1].value;
}

bool parseAutomation (const std::string& text, int paramIndex, AutomationLane& lane, std::string& error)
{
    lane = {};
    lane.paramIndex = paramIndex;
    lane.stepped = vqp2::paramDef (paramIndex).type != vqp2::kFloat;

    std::istringstream lines (text);
    std::string line;
    int lineNumber = 0;
    bool firstRow = true;
    while (std::getline (lines, line))
    {
        // Blank lines and '#' lines are counted too, so the number in an error matches the text.
        ++lineNumber;
        const auto row = trimmedCell (line);
        if (row.empty() || row[0] == '#')
            continue;

        const auto comma = row.find (',');
        const auto timeText = trimmedCell (row.substr (0, comma));
        const auto valueText = comma == std::string::npos ? std::string() : trimmedCell (row.substr (comma + 1));
        double seconds = 0.0;
        const bool timeOk = parseSeconds (timeText, seconds);
        // Tells a header from a mistyped time: a first row "1.2.3,5" starts like a number, so it
        // is reported instead of being skipped.
        const bool looksNumeric = ! timeText.empty() && (std::isdigit (static_cast<unsigned char> (timeText[0])) != 0
                                                          || timeText[0] == '-' || timeText[0] == '+' || timeText[0] == '.');
        if (firstRow && ! looksNumeric && comma != std::string::npos)
        {
            firstRow = false;   // a header line such as "time_s,value"
            continue;
        }
        firstRow = false;

        const auto fail = [&] (const std::string& why)
        {
            error = "line " + std::to_string (lineNumber) + ": " + oneLine (why);
            return false;
        };
        // The value text is everything after the first comma, so a comma left in it means a third
        // cell.
        if (comma == std::string::npos || valueText.find (',') != std::string::npos)
            return fail ("expected two cells, time_s,value");
        if (! timeOk)
            return fail ("'" + timeText + "' is not a time in seconds");
        if (seconds < 0.0)
            return fail ("time " + timeText + " is before the start of the take");
        // Equal times pass, because two rows at one time make a step.
        if (! lane.points.empty() && seconds < lane.points.back().timeSeconds)
            return fail ("time " + timeText + " goes back (rows must be in time order)");

        float value = 0.0f;
        std::string problem;
        if (! parseValueInUnit (paramIndex, valueText, value, problem))
            return fail ("'" + valueText + "': " + problem);

        // A third point at one time would make the middle one meaningless; the
        // step goes from the first to the last value given for that time.
        if (lane.points.size() >= 2 && lane.points[lane.points.size() - 2].timeSeconds == seconds)
            lane.points.back().value = value;
        else
            lane.points.push_back ({ seconds, value });
    }

    if (lane.points.empty())
    {
        error = "no time_s,value rows";
        return false;
    }
    return true;
}

std::vector<AutomationLane> melodyLanes (const std::vector<MidiNote>& notes, const float* settings)
{
    // Note starts and ends in time order; at one time the ends come first.
    struct Edge
    {
        double time;
        int pitchClass;
        int change;
    };
    std::vector<Edge> edges;
    for (const auto& n : notes)
    {
        // The second modulo keeps the class in 0..11 for a negative note too: -1 gives 11.
        const int pc = ((n.note % 12) + 12) % 12;
        edges.push_back ({ n.startSeconds, pc, +1 });
        edges.push_back ({ n.endSeconds, pc, -1 });
    }
    std::stable_sort (edges.begin(), edges.end(), [] (const Edge& a, const Edge& b)
                      { return a.time < b.time || (a.time == b.time && a.change < b.change); });

    std::vector<AutomationLane> lanes (13);
    lanes[0].paramIndex = vqp2::kScale;
    for (int pc = 0; pc < 12; ++pc)
        lanes[static_cast<size_t> (pc + 1)].paramIndex = vqp2::kNOn0 + pc;
    for (auto& lane : lanes)
    {
        lane.stepped = true;
        // Each lane starts with its setting at time 0, so points.back() below always has a point
        // to read.
        lane.points.push_back ({ 0.0, settings[lane.paramIndex] });
    }

    // Counts rather than flags: with notes 60 and 72 overlapping, class 0 stays on until both have
    // ended.
    int sounding[12] = {};
    for (size_t e = 0; e < edges.size(); ++e)
    {
        sounding[edges[e].pitchClass] += edges[e].change;
        // When one note ends exactly as another starts, the total may touch zero between the two
        // edges; writing only after the last edge keeps the lanes from falling back to the
        // settings there.
        if (e + 1 < edges.size() && edges[e + 1].time == edges[e].time)
            continue;   // settle every edge at this time first

        int total = 0;
        for (const int count : sounding)
            total += count;
        // Edges before the take all land on time 0, where they overwrite the starting point.
        const double t = std::max (0.0, edges[e].time);
        for (size_t k = 0; k < lanes.size(); ++k)
        {
            float value = settings[lanes[k].paramIndex];
            if (total > 0)
                value = k == 0 ? static_cast<float> (vq::kCustomScale) : (sounding[k - 1] > 0 ? 1.0f : 0.0f);
            // A point is added only when the value changes, which keeps needless block splits out
            // of the timeline.
            auto& points = lanes[k].points;
            if (points.back().timeSeconds == t)
                points.back().value = value;
            else if (points.back().value != value)
                points.push_back ({ t, value });
        }
    }
    return lanes;
}

AutomationTimeline::AutomationTimeline (const std::vector<AutomationLane>& newLanes, double sampleRate,
                                        std::vector<long long> newDelays)
    : lanes (newLanes), delays (std::move (newDelays)), rate (sampleRate),
      settleSamples (std::llround (kSettleSeconds * sampleRate))
{
    // Gives every lane a delay, zero where none was passed, so delays[k] is valid for each lane
    // index.
    delays.resize (lanes.size(), 0);
    for (size_t k = 0; k < lanes.size(); ++k)
        for (const auto& p : lanes[k].points)
            splits.push_back (std::llround (p.timeSeconds * rate) + delays[k]);
    std::sort (splits.begin(), splits.end());
    splits.erase (std::unique (splits.begin(), splits.end()), splits.end());
}

float AutomationTimeline::valueAt (size_t k, long long sample) const noexcept
{
    // Until the delay has passed, secondsAt clamps to 0 and the lane sends its value for time 0.
    return lanes[k].valueAt (secondsAt (sample - delays[k]));
}

long long AutomationTimeline::nextSplit (long long sample, long long limit) const noexcept
{
    long long next = limit;
    // Finds the first split strictly after `sample`; the one before it, if there is one, is the
    // latest point reached and decides whether the settling time still runs.
    const auto point = std::upper_bound (splits.begin(), splits.end(), sample);
    if (point != splits.end())
        next = std::min (next, *point);

    // The engine glides to a new value once per block; short blocks for a
    // while after each point make that glide the same at every block size.
    if (point != splits.begin() && sample - *(point - 1) < settleSamples)
        return std::max (std::min (next, floorStep (sample) + kRampStepSamples), sample + 1);

    // Positions before the lane's delay are left out, since they clamp to time 0 and a ramp
    // starting there would seem to be running already.
    for (size_t k = 0; k < lanes.size(); ++k)
        if (sample - delays[k] >= 0 && lanes[k].isRampAt (secondsAt (sample - delays[k])))
        {
            // Steps lie on multiples of kRampStepSamples, not at a distance from `sample`: from 70
            // the next is 96. All lanes share that grid, so one ramp settles the answer.
            next = std::min (next, floorStep (sample) + kRampStepSamples);
            break;
        }
    // Moves at least one sample on, even if `limit` is not past `sample`, so a loop stepping by
    // this result cannot stall.
    return std::max (next, sample + 1);
}
} // namespace render
