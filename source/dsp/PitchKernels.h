#pragma once

namespace vq
{
/** The inner loops of the pitch path, vectorised across lags (never across
    the summation index, apart from the narrow tail noted in the .cpp) and
    dispatched once at load time to the widest instruction set available.

    Lag kernels: `b` must be readable up to index n - 1 + roundUpToBlock (lags)
    and `out` must hold roundUpToBlock (lags) values; the extra lanes are
    scratch. */
namespace pitchkernels
{
constexpr int kLagBlock = 16;

constexpr int roundUpToBlock (int lags) noexcept
{
    return (lags + kLagBlock - 1) / kLagBlock * kLagBlock;
}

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

/** YIN cumulative mean normalisation: d[tau] = sums[tau - 1] rounded to
    float, u[tau] = d[tau] * tau / (running sum of d[1..tau], in double), or 1
    while that sum is at most 1e-20; u[0] = 1, d[0] = 0. Overwrites `sums`. */
void cumulativeMeanNormalise (double* sums, int tauMax, float* d, float* u) noexcept;
} // namespace pitchkernels
} // namespace vq
