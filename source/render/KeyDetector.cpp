#include "KeyDetector.h"

#include "dsp/ScaleTable.h"
#include "processor/ParamTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace render
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kMajor = 1;
constexpr int kMinor = 2;

// Krumhansl and Kessler's probe-tone ratings, from the tonic upwards.
constexpr std::array<double, 12> kMajorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr std::array<double, 12> kMinorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

/** Frames further apart than this on either side of a held frame would mean a glide. */
constexpr double kHeldSpanSeconds = 0.01;
constexpr double kHeldMaxChangeCents = 50.0;

/** A frame counts fully up to this far from a scale degree, nothing from twice as far. */
constexpr double kDegreeTolerance = 25.0;

/** How much more of the voice another scale must hold before it replaces
    major or minor, and how much of it that scale must hold at least. */
constexpr double kOtherScaleMargin = 0.08;
constexpr double kOtherScaleMinCoverage = 0.75;

/** The confidence falls with the share of the voice off the named scale: full
    from the first share up, none at the second or below (speech, whose pitch
    wanders between the notes, holds about half). */
constexpr double kFullConfidenceCoverage = 0.7;
constexpr double kNoConfidenceCoverage = 0.4;

/** Among scales that hold the voice equally well (the modes of one set of
    notes), the one whose tonic is held most is the key. */
constexpr double kTonicWeight = 0.5;

/** Major and minor keys holding the voice within this share of the key that
    holds it best are the candidates; the probe-tone profiles choose among
    them. A short phrase fits several keys, and a profile alone can name one
    that leaves some of its notes out (a B held long among C, F and A reads
    as B minor). */
constexpr double kCoverageTie = 0.02;

/** The singer's own tuning is trusted when the notes' deviations from the
    nearest semitone agree: their mean resultant on the semitone circle is at
    least this (a take sung 20-40 c flat throughout gives 0.7 and more; notes
    scattered 20-40 c either way about 0.3, and a mean of them is no tuning). */
constexpr double kTuningConcentration = 0.6;

/** A pitch class counts as heard with at least this share of the held voice. */
constexpr double kNoteHeardShare = 0.03;

/** Softmax temperature for the confidence, in units of the scores. */
constexpr double kTemperature = 0.05;

/** Softmax temperature, in shares of the held voice, for the confidence the
    notes give: the share the key's notes hold against the other keys' notes.
    A key whose notes hold 3 % more of the voice than any other's is named
    with about two thirds. */
constexpr double kNotesTemperature = 0.03;

double wrapCents (double c)
{
    c = std::fmod (c, 1200.0);
    return c < 0.0 ? c + 1200.0 : c;
}

/** Distance in cents between two positions within the octave. */
double octaveDistance (double a, double b)
{
    const double d = std::abs (wrapCents (a) - wrapCents (b));
    return std::min (d, 1200.0 - d);
}

double degreeWeight (double distance)
{
    if (distance <= kDegreeTolerance)
        return 1.0;
    return std::max (0.0, 2.0 - distance / kDegreeTolerance);
}

double correlation (const std::array<double, 12>& a, const std::array<double, 12>& b)
{
    double meanA = 0.0, meanB = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        meanA += a[static_cast<size_t> (i)] / 12.0;
        meanB += b[static_cast<size_t> (i)] / 12.0;
    }
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < 12; ++i)
    {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** The share of `scores[winner]` among all, each weighted by exp (score / T). */
double softmaxShare (const std::vector<double>& scores, size_t winner, double temperature = kTemperature)
{
    double sum = 0.0;
    for (const double s : scores)
        sum += std::exp ((s - scores[winner]) / temperature);
    return sum > 0.0 ? 1.0 / sum : 0.0;
}

struct Held
{
    std::vector<double> cents;   // held frames only, each worth one frame's time
    double frameSeconds = 0.0;
};

/** The held voice heard `offset` cents flat, in one-cent bins of one octave
    (bin 0 = C), each bin the share of held frames in it. */
std::vector<double> fineHistogram (const Held& held, double offset)
{
    std::vector<double> bins (1200, 0.0);
    for (const double c : held.cents)
        bins[static_cast<size_t> (std::floor (wrapCents (c - offset + 0.5))) % 1200] += 1.0 / static_cast<double> (held.cents.size());
    return bins;
}

/** Share of the held voice within reach of the degrees of `scale` on `key`. */
double coverage (const std::vector<double>& fine, int key, int scale)
{
    const auto& def = vq::scaleTable()[static_cast<size_t> (scale)];
    double inside = 0.0;
    for (size_t bin = 0; bin < fine.size(); ++bin)
    {
        if (fine[bin] <= 0.0)
            continue;
        double nearest = 1200.0;
        for (int d = 0; d < def.count; ++d)
            nearest = std::min (nearest, octaveDistance (static_cast<double> (bin), key * 100.0 + def.degrees[d]));
        inside += fine[bin] * degreeWeight (nearest);
    }
    return inside;
}

struct Candidate
{
    int key = 0;
    int scale = kMajor;
    double score = 0.0;
    double confidence = 0.0;
    double coverage = 0.0;
};

/** The major or natural minor key for the voice heard `offset` cents flat:
    of those that hold it about as well as the best, the one the probe-tone
    profiles fit best. */
Candidate bestMajorMinor (const Held& held, double offset)
{
    std::array<double, 12> histogram {};
    for (const double c : held.cents)
    {
        const int pc = static_cast<int> (std::floor (wrapCents (c - offset) / 100.0 + 0.5)) % 12;
        histogram[static_cast<size_t> (pc)] += held.frameSeconds;
    }

    const auto fine = fineHistogram (held, offset);
    std::vector<double> scores, covers;
    double mostCovered = 0.0;
    for (const int scale : { kMajor, kMinor })
    {
        const auto& profile = scale == kMajor ? kMajorProfile : kMinorProfile;
        for (int key = 0; key < 12; ++key)
        {
            std::array<double, 12> rotated {};
            for (int i = 0; i < 12; ++i)
                rotated[static_cast<size_t> ((key + i) % 12)] = profile[static_cast<size_t> (i)];
            scores.push_back (correlation (histogram, rotated));
            covers.push_back (coverage (fine, key, scale));
            mostCovered = std::max (mostCovered, covers.back());
        }
    }
    Candidate best;
    best.score = -2.0;
    size_t bestIndex = 0;
    for (size_t i = 0; i < scores.size(); ++i)
    {
        if (covers[i] >= mostCovered - kCoverageTie && scores[i] > best.score)
        {
            best.key = static_cast<int> (i % 12);
            best.scale = i < 12 ? kMajor : kMinor;
            best.score = scores[i];
            best.coverage = covers[i];
            bestIndex = i;
        }
    }
    // The profiles' share, or the notes' where they are clearer: among the
    // twelve sets of major-scale notes (a major key and its relative minor
    // share one), the share of the set the key sings in, by how much of the
    // voice each holds. Pooled takes of a song often hold every note of one
    // key while the profiles favour a neighbour that leaves one out.
    const std::vector<double> noteSets (covers.begin(), covers.begin() + 12);   // the major keys
    const auto set = static_cast<size_t> (best.scale == kMajor ? best.key : (best.key + 3) % 12);
    best.confidence = std::max (softmaxShare (scores, bestIndex), softmaxShare (noteSets, set, kNotesTemperature));
    return best;
}

/** The best of the other scales (not chromatic, not the note map), scored by
    the share of voice they hold plus a part for a well-held tonic. */
Candidate bestOtherScale (const Held& held, double offset)
{
    std::array<double, 12> tonicShare {};
    for (const double c : held.cents)
    {
        const int pc = static_cast<int> (std::floor (wrapCents (c - offset) / 100.0 + 0.5)) % 12;
        tonicShare[static_cast<size_t> (pc)] += 1.0 / static_cast<double> (held.cents.size());
    }

    const auto fine = fineHistogram (held, offset);
    std::vector<double> scores;
    Candidate best;
    best.score = -1.0;
    size_t bestIndex = 0;
    for (int scale = 0; scale < vq::kNumScales; ++scale)
    {
        if (scale == 0 || scale == kMajor || scale == kMinor || scale == vq::kCustomScale)
            continue;
        for (int key = 0; key < 12; ++key)
        {
            const double cover = coverage (fine, key, scale);
            const double score = cover + kTonicWeight * tonicShare[static_cast<size_t> (key)];
            if (score > best.score)
            {
                best = { key, scale, score, 0.0, cover };
                bestIndex = scores.size();
            }
            scores.push_back (score);
        }
    }
    best.confidence = softmaxShare (scores, bestIndex);
    return best;
}
} // namespace

KeyEstimate estimateKey (const std::vector<double>& cents, double frameSeconds)
{
    KeyEstimate result;
    if (frameSeconds <= 0.0)
        return result;

    // Held frames: voiced, with voice on both sides that has not moved far.
    Held held;
    held.frameSeconds = frameSeconds;
    const auto span = static_cast<long> (std::max (1.0, std::round (kHeldSpanSeconds / frameSeconds)));
    const auto count = static_cast<long> (cents.size());
    for (long i = span; i + span < count; ++i)
    {
        const double before = cents[static_cast<size_t> (i - span)];
        const double now = cents[static_cast<size_t> (i)];
        const double after = cents[static_cast<size_t> (i + span)];
        if (std::isfinite (before) && std::isfinite (now) && std::isfinite (after)
            && std::abs (after - before) < kHeldMaxChangeCents)
            held.cents.push_back (now);
    }
    result.heldSeconds = static_cast<double> (held.cents.size()) * frameSeconds;
    if (result.heldSeconds < 0.25)
        return result;

    // The singer's own tuning: the mean deviation from the nearest note, taken
    // round the circle of one semitone so that +49 and -49 cents are neighbours.
    double sx = 0.0, sy = 0.0;
    for (const double c : held.cents)
    {
        const double angle = 2.0 * kPi * c / 100.0;
        sx += std::cos (angle);
        sy += std::sin (angle);
    }
    const double ownTuning = std::atan2 (sy, sx) * 100.0 / (2.0 * kPi);
    const double agreement = std::sqrt (sx * sx + sy * sy) / static_cast<double> (held.cents.size());

    // Judged relative to the singer's tuning and to the standard one; the one
    // under which the notes sit closer to a scale wins. A take whose notes are
    // off in both directions keeps the standard tuning.
    auto best = bestMajorMinor (held, 0.0);
    double offset = 0.0;
    if (std::abs (ownTuning) > 5.0 && agreement >= kTuningConcentration)
    {
        const auto shifted = bestMajorMinor (held, ownTuning);
        if (shifted.coverage > best.coverage + 0.02)
        {
            best = shifted;
            offset = ownTuning;
        }
    }

    const auto other = bestOtherScale (held, offset);
    if (best.coverage < 1.0 - kOtherScaleMargin && other.coverage > best.coverage + kOtherScaleMargin
        && other.coverage >= kOtherScaleMinCoverage)
        best = other;

    // A take of two or three notes fits many keys equally well whatever the
    // scores say: the confidence grows with the notes heard, full from five.
    std::array<double, 12> share {};
    for (const double c : held.cents)
        share[static_cast<size_t> (static_cast<int> (std::floor (wrapCents (c - offset) / 100.0 + 0.5)) % 12)]
            += 1.0 / static_cast<double> (held.cents.size());
    const auto notesHeard = std::count_if (share.begin(), share.end(), [] (double s) { return s >= kNoteHeardShare; });

    result.found = true;
    result.key = best.key;
    result.scale = best.scale;
    const double onScale = std::clamp (
        (best.coverage - kNoConfidenceCoverage) / (kFullConfidenceCoverage - kNoConfidenceCoverage), 0.0, 1.0);
    result.confidence
        = std::clamp (best.confidence * onScale * std::min (1.0, static_cast<double> (notesHeard) / 5.0), 0.0, 1.0);
    return result;
}

std::string keyLine (const KeyEstimate& estimate)
{
    if (! estimate.found)
        return "key: not found (too little held voice in the take)";
    char confidence[32];
    std::snprintf (confidence, sizeof (confidence), "%.2f", estimate.confidence);
    return std::string ("key: ") + vqp2::kNoteNames[estimate.key] + " "
         + vq::scaleTable()[static_cast<size_t> (estimate.scale)].name + " (confidence " + confidence + ")";
}
} // namespace render
