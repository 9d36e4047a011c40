#include "engine/FFT.h"

#include "framework/dsp/Intrinsics.h"
#include "framework/dsp/PowerOfTwo.h"

#include <cmath>
#if VELMORA_X86_SIMD
#include <immintrin.h>
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;

#if VELMORA_X86_SIMD
// One complex value (re, im) per SSE2 register.
using V = __m128d;

inline V Load(const double* p) noexcept { return _mm_loadu_pd(p); }
inline void Store(double* p, V v) noexcept { _mm_storeu_pd(p, v); }
inline V Add(V a, V b) noexcept { return _mm_add_pd(a, b); }
inline V Sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
// Element by element, not the complex product.
inline V Mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
inline V Pair(double re, double im) noexcept { return _mm_set_pd(im, re); }
inline V Swap(V v) noexcept { return _mm_shuffle_pd(v, v, 1); }
// i * z = (-im, re).
inline V MulI(V z) noexcept { return _mm_xor_pd(Swap(z), _mm_set_pd(0.0, -0.0)); }
#else
// The same operations on a plain pair; each gives the bits of its SSE2 form.
struct V
{
  double mRe;
  double mIm;
};

inline V Load(const double* p) noexcept { return {p[0], p[1]}; }
inline void Store(double* p, V v) noexcept
{
  p[0] = v.mRe;
  p[1] = v.mIm;
}
inline V Add(V a, V b) noexcept { return {a.mRe + b.mRe, a.mIm + b.mIm}; }
inline V Sub(V a, V b) noexcept { return {a.mRe - b.mRe, a.mIm - b.mIm}; }
inline V Mul(V a, V b) noexcept { return {a.mRe * b.mRe, a.mIm * b.mIm}; }
inline V Pair(double re, double im) noexcept { return {re, im}; }
inline V Swap(V v) noexcept { return {v.mIm, v.mRe}; }
inline V MulI(V z) noexcept { return {-z.mIm, z.mRe}; }
#endif

// z * w with w given as (wr, wr) and (-wi, wi).
inline V MulExpanded(V z, V wrr, V wii) noexcept { return Add(Mul(z, wrr), Mul(Swap(z), wii)); }

void BitReverse(double* data, int nn) noexcept
{
  for (int i = 0, j = 0; i < nn; ++i)
  {
    if (i < j)
    {
      const V a = Load(data + 2 * i);
      Store(data + 2 * i, Load(data + 2 * j));
      Store(data + 2 * j, a);
    }
    int bit = nn >> 1;
    while (j & bit)
    {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

// The radix-2 stage of half-length 1 (all twiddles 1).
void Radix2First(double* data, int nn) noexcept
{
  for (int b = 0; b < nn; b += 2)
  {
    const V a = Load(data + 2 * b);
    const V c = Load(data + 2 * b + 2);
    Store(data + 2 * b, Add(a, c));
    Store(data + 2 * b + 2, Sub(a, c));
  }
}

// The two radix-2 stages of half-lengths 1 and 2 at once (twiddles 1 and i).
void Radix4First(double* data, int nn) noexcept
{
  for (int b = 0; b < nn; b += 4)
  {
    double* p = data + 2 * b;
    const V x0 = Load(p), x1 = Load(p + 2), x2 = Load(p + 4), x3 = Load(p + 6);
    const V a1 = Add(x0, x1), b1 = Sub(x0, x1);
    const V c1 = Add(x2, x3), d1 = Sub(x2, x3);
    const V v = MulI(d1);
    Store(p, Add(a1, c1));
    Store(p + 4, Sub(a1, c1));
    Store(p + 2, Add(b1, v));
    Store(p + 6, Sub(b1, v));
  }
}

// The radix-2 stages of half-lengths h and 2h fused: elements j, j+h, j+2h, j+3h
// of each block of 4h, with W1 = e^(i pi j / h) and W2 = e^(i pi j / 2h).
inline void Butterfly4(double* p, int h, V w1r, V w1i, V w2r, V w2i) noexcept
{
  double* p0 = p;
  double* p1 = p + 2 * h;
  double* p2 = p + 4 * h;
  double* p3 = p + 6 * h;
  const V x0 = Load(p0), x2 = Load(p2);
  const V t1 = MulExpanded(Load(p1), w1r, w1i);
  const V t2 = MulExpanded(Load(p3), w1r, w1i);
  const V a1 = Add(x0, t1), b1 = Sub(x0, t1);
  const V c1 = Add(x2, t2), d1 = Sub(x2, t2);
  const V u = MulExpanded(c1, w2r, w2i);
  const V v = MulI(MulExpanded(d1, w2r, w2i));
  Store(p0, Add(a1, u));
  Store(p2, Sub(a1, u));
  Store(p1, Add(b1, v));
  Store(p3, Sub(b1, v));
}

#if VELMORA_X86_SIMD
bool HasAvx2Fma() noexcept { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The radix-4 stages from half-length h on, two j at a time in 256-bit
// registers: (re j, im j, re j+1, im j+1). Only called where the processor
// has AVX2 and FMA.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d MulAvx(__m256d z, __m256d wr,
                                                                         __m256d wi) noexcept
{
  return _mm256_fmadd_pd(_mm256_permute_pd(z, 0x5), wi, _mm256_mul_pd(z, wr));
}

__attribute__((target("avx2,fma"))) void Radix4StagesAvx(double* data, int nn, int h,
                                                          const double* tw) noexcept
{
  const __m256d negRe = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);

  for (; 4 * h <= nn; h *= 4)
  {
    for (int b = 0; b < nn; b += 4 * h)
    {
      const double* t = tw;
      for (int j = 0; j < h; j += 2, t += 16)
      {
        double* p0 = data + 2 * (b + j);
        double* p1 = p0 + 2 * h;
        double* p2 = p0 + 4 * h;
        double* p3 = p0 + 6 * h;
        const __m256d w1r = _mm256_loadu_pd(t), w1i = _mm256_loadu_pd(t + 4);
        const __m256d w2r = _mm256_loadu_pd(t + 8), w2i = _mm256_loadu_pd(t + 12);
        const __m256d x0 = _mm256_loadu_pd(p0), x2 = _mm256_loadu_pd(p2);
        const __m256d t1 = MulAvx(_mm256_loadu_pd(p1), w1r, w1i);
        const __m256d t2 = MulAvx(_mm256_loadu_pd(p3), w1r, w1i);
        const __m256d a1 = _mm256_add_pd(x0, t1), b1 = _mm256_sub_pd(x0, t1);
        const __m256d c1 = _mm256_add_pd(x2, t2), d1 = _mm256_sub_pd(x2, t2);
        const __m256d u = MulAvx(c1, w2r, w2i);
        const __m256d v = _mm256_xor_pd(_mm256_permute_pd(MulAvx(d1, w2r, w2i), 0x5), negRe);
        _mm256_storeu_pd(p0, _mm256_add_pd(a1, u));
        _mm256_storeu_pd(p2, _mm256_sub_pd(a1, u));
        _mm256_storeu_pd(p1, _mm256_add_pd(b1, v));
        _mm256_storeu_pd(p3, _mm256_sub_pd(b1, v));
      }
    }
    tw += 8 * static_cast<size_t>(h);
  }
}
#else
bool HasAvx2Fma() noexcept { return false; }
#endif

// First half-length of the radix-4 stages that follow the opening stage.
int FirstRadix4HalfLength(int nn) noexcept { return (CeilLog2(nn) % 2 == 1) ? 2 : 1; }
} // namespace

void FFTComplexInPlace(double* data, int nn) noexcept
{
  if (!IsPowerOfTwo(nn))
    return;
  BitReverse(data, nn);
  int h = FirstRadix4HalfLength(nn);
  if (h == 2)
    Radix2First(data, nn);
  else if (nn >= 4)
  {
    Radix4First(data, nn);
    h = 4;
  }
  for (; 4 * h <= nn; h *= 4)
  {
    // W2 by the recurrence w += w (c + i s), restarted for every block so the
    // rounding error stays that of one pass over h factors.
    const double theta = kPi / (2.0 * h);
    const double c = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
    const double s = std::sin(theta);
    for (int b = 0; b < nn; b += 4 * h)
    {
      double wr = 1.0, wi = 0.0;
      for (int j = 0; j < h; ++j)
      {
        const double w1r = wr * wr - wi * wi, w1i = 2.0 * wr * wi;
        Butterfly4(data + 2 * (b + j), h, Pair(w1r, w1r), Pair(-w1i, w1i), Pair(wr, wr), Pair(-wi, wi));
        const double t = wr;
        wr += wr * c - wi * s;
        wi += wi * c + t * s;
      }
    }
  }
}

bool CComplexFFT::Init(int nn, bool allowAvx)
{
  mSize = 0;
  mReverse.clear();
  mSwaps.clear();
  mTwiddles.clear();
  mTwiddlesAvx.clear();
  mUseAvx = false;
  if (!IsPowerOfTwo(nn))
    return false;
  mSize = nn;
  mReverse.resize(static_cast<size_t>(nn));
  for (uint32_t i = 0, j = 0; i < static_cast<uint32_t>(nn); ++i)
  {
    mReverse[i] = j;
    if (i < j)
    {
      mSwaps.push_back(i);
      mSwaps.push_back(j);
    }
    uint32_t bit = static_cast<uint32_t>(nn) >> 1;
    while (j & bit)
    {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  int h = FirstRadix4HalfLength(nn);
  if (h == 1)
    h = 4;
  for (; 4 * h <= nn; h *= 4)
    for (int j = 0; j < h; ++j)
    {
      const double w1r = std::cos(kPi * j / h), w1i = std::sin(kPi * j / h);
      const double w2r = std::cos(kPi * j / (2.0 * h)), w2i = std::sin(kPi * j / (2.0 * h));
      mTwiddles.insert(mTwiddles.end(), {w1r, w1r, -w1i, w1i, w2r, w2r, -w2i, w2i});
    }
  // Every radix-4 stage here has h >= 2, so j pairs up.
  for (size_t t = 0; t < mTwiddles.size(); t += 16)
    for (int part = 0; part < 4; ++part)
      for (int j = 0; j < 2; ++j)
        for (int d = 0; d < 2; ++d)
          mTwiddlesAvx.push_back(mTwiddles[t + 8 * j + 2 * part + d]);
  mUseAvx = allowAvx && HasAvx2Fma();
  (mUseAvx ? mTwiddles : mTwiddlesAvx) = std::vector<double>();
  return true;
}

void CComplexFFT::Transform(double* data) const noexcept
{
  const int nn = mSize;
  if (nn < 2)
    return;
  for (size_t s = 0; s < mSwaps.size(); s += 2)
  {
    double* a = data + 2 * mSwaps[s];
    double* b = data + 2 * mSwaps[s + 1];
    const V t = Load(a);
    Store(a, Load(b));
    Store(b, t);
  }
  TransformPermuted(data);
}

void CComplexFFT::TransformPermuted(double* data) const noexcept { RunStages(data, false); }

void CComplexFFT::RunStages(double* data, bool firstStageDone) const noexcept
{
  const int nn = mSize;
  if (nn < 2)
    return;
  int h = FirstRadix4HalfLength(nn);
  if (h == 2)
  {
    if (!firstStageDone)
      Radix2First(data, nn);
  }
  else if (nn >= 4)
  {
    if (!firstStageDone)
      Radix4First(data, nn);
    h = 4;
  }
#if VELMORA_X86_SIMD
  if (mUseAvx)
  {
    Radix4StagesAvx(data, nn, h, mTwiddlesAvx.data());
    return;
  }
#endif
  const double* tw = mTwiddles.data();
  for (; 4 * h <= nn; h *= 4)
  {
    for (int b = 0; b < nn; b += 4 * h)
    {
      const double* t = tw;
      for (int j = 0; j < h; ++j, t += 8)
        Butterfly4(data + 2 * (b + j), h, Load(t), Load(t + 2), Load(t + 4), Load(t + 6));
    }
    tw += 8 * static_cast<size_t>(h);
  }
}

void CComplexFFT::TransformProduct(double* data, const double* x, const double* w) const noexcept
{
  const int nn = mSize;
  constexpr int kTileBits = 4;
  constexpr int kTile = 1 << kTileBits;
  const int bits = CeilLog2(nn);
  if (nn < 2)
    return;
  if (bits < 2 * kTileBits)
  {
    for (int k = 0; k < nn; ++k)
      Store(data + 2 * static_cast<size_t>(mReverse[k]), Mul(Load(x + 2 * k), Load(w + 2 * k)));
    RunStages(data, false);
    return;
  }
  // Index k = (hi, mid, lo) with hi and lo of kTileBits bits reverses to
  // (rev lo, rev mid, rev hi): gather kTile rows of kTile contiguous elements,
  // transpose through the tile, write kTile rows of kTile contiguous elements
  // and run the first stage on each row while it is in the cache.
  const bool radix2First = FirstRadix4HalfLength(nn) == 2;
  alignas(16) double tile[kTile * kTile * 2];
  const int hiShift = bits - kTileBits;
  const int numMid = 1 << (bits - 2 * kTileBits);
  for (int mid = 0; mid < numMid; ++mid)
  {
    for (int hi = 0; hi < kTile; ++hi)
    {
      const size_t base = 2 * ((static_cast<size_t>(hi) << hiShift) | (static_cast<size_t>(mid) << kTileBits));
      double* row = tile + 2 * kTile * mReverse[hi << hiShift];
      for (int lo = 0; lo < kTile; ++lo)
        Store(row + 2 * lo, Mul(Load(x + base + 2 * lo), Load(w + base + 2 * lo)));
    }
    const size_t reversedMid = mReverse[static_cast<size_t>(mid) << kTileBits];
    for (int lo = 0; lo < kTile; ++lo)
    {
      double* out = data + 2 * (static_cast<size_t>(mReverse[lo]) | reversedMid);
      for (int r = 0; r < kTile; ++r)
        Store(out + 2 * r, Load(tile + 2 * (r * kTile + lo)));
      if (radix2First)
        Radix2First(out, kTile);
      else
        Radix4First(out, kTile);
    }
  }
  RunStages(data, true);
}
