#pragma once

namespace vq
{
/** The inner loops of the pitch path: sums over a window for a run of lags.

    Each lag's sum runs over j in ascending order exactly as a plain loop would,
    so results do not depend on how many lags are computed together; the lags
    are processed in blocks of kLagBlock so the compiler keeps the partial sums
    in vector registers. `b` must be readable up to index
    n - 1 + roundUp (lags, kLagBlock) and `out` must hold roundUp (lags,
    kLagBlock) values; the extra lanes are scratch. */
namespace pitchkernels
{
constexpr int kLagBlock = 16;

constexpr int roundUpToBlock (int lags) noexcept { return (lags + kLagBlock - 1) / kLagBlock * kLagBlock; }

/** out[l] = sum over j < n of (a[j] - b[j + l])^2, for l < lags. */
void laggedSquaredDifferences (const double* a, const double* b, int n, int lags, double* out) noexcept;

/** out[l] = sum over j < n of a[j] * b[j + l], for l < lags. */
void laggedProducts (const double* a, const double* b, int n, int lags, double* out) noexcept;
/** Sum of x[j]^2 over n samples (in an order of its own choosing). */
double sumOfSquares (const double* x, int n) noexcept;

/** Prediction residual e[j] = x[j + order] + sum over m = 1..order of
    a[m] * x[j + order - m], for j < n, each summed in order of m. `e` must
    hold roundUp (n, 8) values and `x` be readable that far past n + order. */
void predictionResidual (const double* x, const double* a, int order, int n, double* e) noexcept;
} // namespace pitchkernels
} // namespace vq
