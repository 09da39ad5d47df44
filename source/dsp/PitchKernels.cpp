#include "PitchKernels.h"

#include <cstring>

// The kernels sum each lag (or each residual sample) in ascending order of j
// (of m); vectors run across lags, never across j. Only the narrow tail block
// of the lag sums adds two halves of the window separately. With GCC or Clang on x86-64 the vector code is
// built three times (AVX-512, AVX2 with FMA, baseline SSE2) and the widest one
// the processor supports is chosen when the library loads. The AVX paths fuse
// multiply-adds, so their sums can differ from the baseline's in the last bits.

namespace vq::pitchkernels
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// The vector helpers are internal and always inlined, so the ABI note about
// passing wide vectors does not apply (GCC reports it at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"
namespace
{
typedef double Vec2 __attribute__ ((vector_size (16)));
typedef double Vec4 __attribute__ ((vector_size (32)));
typedef double Vec8 __attribute__ ((vector_size (64)));

#define VQ_INLINE inline __attribute__ ((always_inline))

template <typename V> VQ_INLINE V loadVec (const double* p) noexcept
{
    V v; // unaligned load
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V> VQ_INLINE void storeVec (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}

template <typename V, bool Difference> VQ_INLINE V term (double x, const double* y) noexcept
{
    if constexpr (Difference)
    {
        const V d = x - loadVec<V> (y);
        return d * d;
    }
    else
    {
        return x * loadVec<V> (y);
    }
}

/** Lag sums in blocks of four vectors (four independent running sums hide the
    latency of the additions), then of two. The last block reaches at most to
    roundUp (lags, 2 * lanes) <= roundUp (lags, kLagBlock), which the callers'
    padding covers. */
template <typename V, bool Difference>
VQ_INLINE void lagSums (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    constexpr int L = static_cast<int> (sizeof (V) / sizeof (double));
    int first = 0;
    for (; lags - first >= 4 * L; first += 4 * L)
    {
        V s0 {}, s1 {}, s2 {}, s3 {};
        const double* y = b + first;
        for (int j = 0; j < n; ++j, ++y)
        {
            const double x = a[j];
            s0 += term<V, Difference> (x, y);
            s1 += term<V, Difference> (x, y + L);
            s2 += term<V, Difference> (x, y + 2 * L);
            s3 += term<V, Difference> (x, y + 3 * L);
        }
        storeVec (out + first, s0);
        storeVec (out + first + L, s1);
        storeVec (out + first + 2 * L, s2);
        storeVec (out + first + 3 * L, s3);
    }
    // The narrow tail runs the two halves of j as separate sums (added at the
    // end) so that it too has four chains in flight.
    const int half = n / 2;
    for (; first < lags; first += 2 * L)
    {
        V s0 {}, s1 {}, t0 {}, t1 {};
        const double* y = b + first;
        const double* z = y + half;
        for (int j = 0; j < half; ++j, ++y, ++z)
        {
            const double x = a[j], w = a[j + half];
            s0 += term<V, Difference> (x, y);
            s1 += term<V, Difference> (x, y + L);
            t0 += term<V, Difference> (w, z);
            t1 += term<V, Difference> (w, z + L);
        }
        for (int j = 2 * half; j < n; ++j)
        {
            t0 += term<V, Difference> (a[j], b + first + j);
            t1 += term<V, Difference> (a[j], b + first + j + L);
        }
        storeVec (out + first, s0 + t0);
        storeVec (out + first + L, s1 + t1);
    }
}

template <typename V> VQ_INLINE void residual (const double* x, const double* a, int order, int n, double* e) noexcept
{
    constexpr int L = static_cast<int> (sizeof (V) / sizeof (double));
    for (int j = 0; j < n; j += L)
    {
        V acc = loadVec<V> (x + j + order);
        for (int m = 1; m <= order; ++m)
            acc += a[m] * loadVec<V> (x + j + order - m);
        storeVec (e + j, acc);
    }
}

template <typename V> VQ_INLINE double squares (const double* x, int n) noexcept
{
    constexpr int L = static_cast<int> (sizeof (V) / sizeof (double));
    V s0 {}, s1 {};
    int j = 0;
    for (; j + 2 * L <= n; j += 2 * L)
    {
        const V a = loadVec<V> (x + j), b = loadVec<V> (x + j + L);
        s0 += a * a;
        s1 += b * b;
    }
    const V total = s0 + s1;
    double sum = 0.0;
    for (int k = 0; k < L; ++k)
        sum += total[k];
    for (; j < n; ++j)
        sum += x[j] * x[j];
    return sum;
}

VQ_INLINE void normalise (double* sums, int tauMax, float* d, float* u) noexcept
{
    u[0] = 1.0f;
    d[0] = 0.0f;
    double running = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        d[tau] = static_cast<float> (sums[tau - 1]);
        running += d[tau];
        sums[tau - 1] = running;
    }
    // The running sums never decrease, so the guarded ones form a prefix and
    // the divisions after it vectorise.
    int tau = 1;
    for (; tau <= tauMax && sums[tau - 1] <= 1e-20; ++tau)
        u[tau] = 1.0f;
    for (; tau <= tauMax; ++tau)
        u[tau] = static_cast<float> ((static_cast<double> (d[tau]) * static_cast<double> (tau)) / sums[tau - 1]);
}

using LagKernel = void (*) (const double*, const double*, int, int, double*);
using ResidualKernel = void (*) (const double*, const double*, int, int, double*);
using NormaliseKernel = void (*) (double*, int, float*, float*);
using SquaresKernel = double (*) (const double*, int);

struct KernelSet
{
    LagKernel differences, products;
    ResidualKernel residual;
    NormaliseKernel normalise;
    SquaresKernel squares;
};

double squares2 (const double* x, int n) noexcept
{
    return squares<Vec2> (x, n);
}
__attribute__ ((target ("avx2,fma"))) double squares4 (const double* x, int n) noexcept
{
    return squares<Vec4> (x, n);
}
__attribute__ ((target ("avx512f,fma"))) double squares8 (const double* x, int n) noexcept
{
    return squares<Vec8> (x, n);
}

void normalise2 (double* sums, int tauMax, float* d, float* u) noexcept
{
    normalise (sums, tauMax, d, u);
}
__attribute__ ((target ("avx2,fma"))) void normalise4 (double* sums, int tauMax, float* d, float* u) noexcept
{
    normalise (sums, tauMax, d, u);
}
__attribute__ ((target ("avx512f,fma"))) void normalise8 (double* sums, int tauMax, float* d, float* u) noexcept
{
    normalise (sums, tauMax, d, u);
}

void differences2 (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec2, true> (a, b, n, lags, out);
}
void products2 (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec2, false> (a, b, n, lags, out);
}
void residual2 (const double* x, const double* a, int order, int n, double* e) noexcept
{
    residual<Vec2> (x, a, order, n, e);
}

__attribute__ ((target ("avx2,fma"))) void differences4 (
    const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec4, true> (a, b, n, lags, out);
}
__attribute__ ((target ("avx2,fma"))) void products4 (
    const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec4, false> (a, b, n, lags, out);
}
__attribute__ ((target ("avx2,fma"))) void residual4 (
    const double* x, const double* a, int order, int n, double* e) noexcept
{
    residual<Vec4> (x, a, order, n, e);
}

__attribute__ ((target ("avx512f,fma"))) void differences8 (
    const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec8, true> (a, b, n, lags, out);
}
__attribute__ ((target ("avx512f,fma"))) void products8 (
    const double* a, const double* b, int n, int lags, double* out) noexcept
{
    lagSums<Vec8, false> (a, b, n, lags, out);
}
__attribute__ ((target ("avx512f,fma"))) void residual8 (
    const double* x, const double* a, int order, int n, double* e) noexcept
{
    residual<Vec8> (x, a, order, n, e);
}

KernelSet chooseKernels () noexcept
{
    __builtin_cpu_init (); // runs during static initialisation
    if (__builtin_cpu_supports ("avx512f"))
        return { differences8, products8, residual8, normalise8, squares8 };
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { differences4, products4, residual4, normalise4, squares4 };
    return { differences2, products2, residual2, normalise2, squares2 };
}

// Chosen once when the library loads, before any audio runs.
const KernelSet kernels = chooseKernels ();
} // namespace

void laggedSquaredDifferences (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    kernels.differences (a, b, n, lags, out);
}

void laggedProducts (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    kernels.products (a, b, n, lags, out);
}

void predictionResidual (const double* x, const double* a, int order, int n, double* e) noexcept
{
    kernels.residual (x, a, order, n, e);
}

void cumulativeMeanNormalise (double* sums, int tauMax, float* d, float* u) noexcept
{
    kernels.normalise (sums, tauMax, d, u);
}

double sumOfSquares (const double* x, int n) noexcept
{
    return kernels.squares (x, n);
}
#else
void laggedSquaredDifferences (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    for (int l = 0; l < lags; ++l)
    {
        double acc = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double d = a[j] - b[j + l];
            acc += d * d;
        }
        out[l] = acc;
    }
}

void laggedProducts (const double* a, const double* b, int n, int lags, double* out) noexcept
{
    for (int l = 0; l < lags; ++l)
    {
        double acc = 0.0;
        for (int j = 0; j < n; ++j)
            acc += a[j] * b[j + l];
        out[l] = acc;
    }
}

void cumulativeMeanNormalise (double* sums, int tauMax, float* d, float* u) noexcept
{
    u[0] = 1.0f;
    d[0] = 0.0f;
    double running = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        d[tau] = static_cast<float> (sums[tau - 1]);
        running += d[tau];
        u[tau] = running > 1e-20 ? static_cast<float> ((static_cast<double> (d[tau]) * tau) / running) : 1.0f;
    }
}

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
#endif
} // namespace vq::pitchkernels
