#include "PitchKernels.h"

#include <cstring>

// Each lane keeps its own running sum over j in ascending order, so
// vectorising across lanes changes no result. With GCC or Clang the lanes are
// written with vector extensions; on x86-64 Linux GCC also builds an AVX2 copy
// of each kernel and picks it at load time. No fused multiply-add is introduced
// (ISO mode keeps contraction off).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && ! defined(__clang__)
#define VQ_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
#define VQ_VECTOR_CLONES
#endif

namespace vq::pitchkernels
{
double sumOfSquares (const double* x, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        s0 += x[j] * x[j];
        s1 += x[j + 1] * x[j + 1];
        s2 += x[j + 2] * x[j + 2];
        s3 += x[j + 3] * x[j + 3];
    }
    for (; j < n; ++j)
        s0 += x[j] * x[j];
    return (s0 + s1) + (s2 + s3);
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // the vector helpers below are internal and inlined
namespace
{
typedef double Lanes __attribute__ ((vector_size (64)));
constexpr int kLanes = 8;
static_assert (kLagBlock == 2 * kLanes, "a block is two vectors");

inline Lanes loadLanes (const double* p) noexcept
{
    Lanes v; // unaligned load
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void storeLanes (double* p, const Lanes& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Lanes squaredDifference (double x, const double* y) noexcept
{
    const Lanes d = x - loadLanes (y);
    return d * d;
}
} // namespace

// Blocks of four vectors (32 lags) where enough lags remain, then blocks of
// two (kLagBlock); several independent sums hide the latency of the
// additions, and the padding callers provide covers the last block.

VQ_VECTOR_CLONES
void laggedSquaredDifferences (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    int first = 0;
    for (; lags - first >= 2 * kLagBlock; first += 2 * kLagBlock)
    {
        Lanes s0 {}, s1 {}, s2 {}, s3 {};
        const double* y = b + first;
        for (int j = 0; j < n; ++j, ++y)
        {
            const double x = a[j];
            s0 += squaredDifference (x, y);
            s1 += squaredDifference (x, y + kLanes);
            s2 += squaredDifference (x, y + 2 * kLanes);
            s3 += squaredDifference (x, y + 3 * kLanes);
        }
        storeLanes (out + first, s0);
        storeLanes (out + first + kLanes, s1);
        storeLanes (out + first + 2 * kLanes, s2);
        storeLanes (out + first + 3 * kLanes, s3);
    }
    for (; first < lags; first += kLagBlock)
    {
        Lanes s0 {}, s1 {};
        const double* y = b + first;
        for (int j = 0; j < n; ++j, ++y)
        {
            const double x = a[j];
            s0 += squaredDifference (x, y);
            s1 += squaredDifference (x, y + kLanes);
        }
        storeLanes (out + first, s0);
        storeLanes (out + first + kLanes, s1);
    }
}

VQ_VECTOR_CLONES
void laggedProducts (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    int first = 0;
    for (; lags - first >= 2 * kLagBlock; first += 2 * kLagBlock)
    {
        Lanes s0 {}, s1 {}, s2 {}, s3 {};
        const double* y = b + first;
        for (int j = 0; j < n; ++j, ++y)
        {
            const double x = a[j];
            s0 += x * loadLanes (y);
            s1 += x * loadLanes (y + kLanes);
            s2 += x * loadLanes (y + 2 * kLanes);
            s3 += x * loadLanes (y + 3 * kLanes);
        }
        storeLanes (out + first, s0);
        storeLanes (out + first + kLanes, s1);
        storeLanes (out + first + 2 * kLanes, s2);
        storeLanes (out + first + 3 * kLanes, s3);
    }
    for (; first < lags; first += kLagBlock)
    {
        Lanes s0 {}, s1 {};
        const double* y = b + first;
        for (int j = 0; j < n; ++j, ++y)
        {
            const double x = a[j];
            s0 += x * loadLanes (y);
            s1 += x * loadLanes (y + kLanes);
        }
        storeLanes (out + first, s0);
        storeLanes (out + first + kLanes, s1);
    }
}

VQ_VECTOR_CLONES
void predictionResidual (const double* x, const double* a, int order, int n, double* e) noexcept
{
    for (int j = 0; j < n; j += kLanes)
    {
        Lanes acc = loadLanes (x + j + order);
        for (int m = 1; m <= order; ++m)
            acc += a[m] * loadLanes (x + j + order - m);
        storeLanes (e + j, acc);
    }
}
#pragma GCC diagnostic pop
#else
void predictionResidual (const double* x, const double* a, int order, int n, double* e) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        double acc = x[j + order];
        for (int m = 1; m <= order; ++m)
            acc += a[m] * x[j + order - m];
        e[j] = acc;
    }
}

void laggedSquaredDifferences (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    for (int first = 0; first < lags; first += kLagBlock)
    {
        double acc[kLagBlock] = {};
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < kLagBlock; ++l)
            {
                const double d = a[j] - b[j + first + l];
                acc[l] += d * d;
            }
        for (int l = 0; l < kLagBlock; ++l)
            out[first + l] = acc[l];
    }
}

void laggedProducts (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    for (int first = 0; first < lags; first += kLagBlock)
    {
        double acc[kLagBlock] = {};
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < kLagBlock; ++l)
                acc[l] += a[j] * b[j + first + l];
        for (int l = 0; l < kLagBlock; ++l)
            out[first + l] = acc[l];
    }
}
#endif
} // namespace vq::pitchkernels
