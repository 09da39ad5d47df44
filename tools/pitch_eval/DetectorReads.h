#pragma once
// What a pitch detector's history holds after a signal, for the detector's
// tests and pitch_eval's measurements of it.
#include "dsp/PitchDetector.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vqeval
{
/** Pushes a signal and returns the voiced history estimates (Hz) written
    after `settle` seconds; `unvoicedCount` gets the unvoiced ones. */
inline std::vector<double> voicedEstimates (
    vq::PitchDetector& detector, const std::vector<float>& signal, double fs, double settle, int& unvoicedCount)
{
    std::vector<double> hz;
    unvoicedCount = 0;
    std::int64_t seen = detector.entryCount;
    for (float x : signal)
    {
        detector.push (x);
        for (; seen < detector.entryCount; ++seen)
        {
            const auto slot = static_cast<size_t> (seen & (vq::PitchDetector::kHistorySize - 1));
            if (static_cast<double> (detector.historyTime[slot]) < settle * fs)
                continue;
            if (detector.historyVoiced[slot] != 0)
                hz.push_back (std::exp2 (static_cast<double> (detector.historyValue[slot])));
            else
                ++unvoicedCount;
        }
    }
    return hz;
}
} // namespace vqeval
