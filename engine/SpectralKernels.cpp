// Compiled once per instruction set by Highway's foreach_target: the module is built for
// plain x86-64 and picks the widest code that the processor runs at load time. AVX-512 is
// left out: the spectra are short, and its clock penalty would cost more than it gains.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SpectralKernels.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "EngineConstants.h"
#include "EngineMath.h"
#include "SpectralKernels.h"

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace quillomatic
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Reached only through the table of each instruction set, which the dispatch picks.
namespace
{

// Runs body(d, i) over [0, count): whole vectors first, then the rest one lane at a time,
// so that no loop reads or writes past an array's end.
template <class Body>
HWY_INLINE void inVectors(int count, const Body& body)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        body(d, i);

    const hn::CappedTag<float, 1> one;
    for (; i < count; ++i)
        body(one, i);
}

// fastAtan2, lane by lane, with the same arithmetic in the same order.
template <class D, class V>
HWY_INLINE V atan2Of(D d, V y, V x)
{
    const V ax = hn::Abs(x), ay = hn::Abs(y);
    const auto xLarger = hn::Gt(ax, ay);
    const V larger = hn::IfThenElse(xLarger, ax, ay);
    const V smaller = hn::IfThenElse(xLarger, ay, ax);
    const auto shift = hn::Gt(smaller, hn::Mul(hn::Set(d, 0.41421356f), larger));
    const V numerator = hn::IfThenElse(shift, hn::Sub(smaller, larger), smaller);
    const V whole = hn::IfThenElse(hn::Gt(larger, hn::Zero(d)), larger, hn::Set(d, 1.0f));
    const V denominator = hn::IfThenElse(shift, hn::Add(smaller, larger), whole);
    const V t = hn::Div(numerator, denominator);
    const V z = hn::Mul(t, t);
    V p = hn::Sub(hn::Mul(hn::Set(d, 8.05374449538e-2f), z), hn::Set(d, 1.38776856032e-1f));
    p = hn::Add(hn::Mul(p, z), hn::Set(d, 1.99777106478e-1f));
    p = hn::Sub(hn::Mul(p, z), hn::Set(d, 3.33329491539e-1f));
    V r = hn::Add(hn::Mul(hn::Mul(p, z), t), t);
    r = hn::IfThenElse(shift, hn::Add(r, hn::Set(d, 0.78539816f)), r);

    r = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(hn::Set(d, 1.5707964f), r), r);
    // std::signbit(x), -0 included, from the bits: Highway's IfNegativeThenElse is not that
    // on every instruction set.
    const hn::RebindToSigned<D> di;
    const auto negative = hn::RebindMask(d, hn::Lt(hn::BitCast(di, x), hn::Zero(di)));
    r = hn::IfThenElse(negative, hn::Sub(hn::Set(d, pi), r), r);
    return hn::CopySign(r, y);
}

template <class V>
HWY_INLINE V magnitudeOf(V re, V im)
{
    return hn::Sqrt(hn::Add(hn::Mul(re, re), hn::Mul(im, im)));
}

template <class D, class V>
HWY_INLINE void loadBins(D d, const float* spectrum, int k, V& re, V& im)
{
    hn::LoadInterleaved2(d, spectrum + 2 * k, re, im);
}

void applyWindow(const float* in, const float* window, float* out)
{
    inVectors(frameSize, [&](auto d, int i)
              { hn::StoreU(hn::Mul(hn::LoadU(d, in + i), hn::LoadU(d, window + i)), d, out + i); });
}

void applyGainAndWindow(const float* in, float gain, const float* window, float* out)
{
    inVectors(frameSize,
              [&](auto d, int i)
              {
                  const auto scaled = hn::Mul(hn::LoadU(d, in + i), hn::Set(d, gain));
                  hn::StoreU(hn::Mul(scaled, hn::LoadU(d, window + i)), d, out + i);
              });
}

// One group of bins of the analysis; returns their magnitudes.
template <class D>
HWY_INLINE hn::Vec<D> analyseBins(D d, int k, const float* spectrum, float* magnitude, float* magnitudeCopy,
                                  float* phase)
{
    hn::Vec<D> re, im;
    loadBins(d, spectrum, k, re, im);
    const auto m = magnitudeOf(re, im);
    hn::StoreU(m, d, magnitude + k);
    if (magnitudeCopy != nullptr)
        hn::StoreU(m, d, magnitudeCopy + k);
    if (phase != nullptr)
        hn::StoreU(atan2Of(d, im, re), d, phase + k);
    return m;
}

// Asks for the cache line at p, to be written soon.
HWY_INLINE void prefetchForWriting(const float* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    static_cast<void>(p);
#endif
}

float analyse(const float* spectrum, float* magnitude, float* magnitudeCopy, float* phase,
              const float* const* rowsToWarm)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    constexpr int floatsPerLine = 16; // 64-byte cache lines
    auto total = hn::Zero(d);
    int k = 0;
    for (; k + lanes <= numBins; k += lanes)
    {
        // One line of each row now and then, so that the memory system fetches them while the
        // bins are worked out, not all at once.
        if (rowsToWarm != nullptr && k % floatsPerLine == 0)
        {
            prefetchForWriting(rowsToWarm[0] + k);
            prefetchForWriting(rowsToWarm[1] + k);
        }
        total = hn::Add(total, analyseBins(d, k, spectrum, magnitude, magnitudeCopy, phase));
    }

    float sum = hn::GetLane(hn::SumOfLanes(d, total));
    const hn::CappedTag<float, 1> one;
    for (; k < numBins; ++k)
        sum += hn::GetLane(analyseBins(one, k, spectrum, magnitude, magnitudeCopy, phase));
    return sum;
}

void magnitudesAndPhases(const float* spectrum, float* magnitude, float* phase)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  hn::Vec<decltype(d)> re, im;
                  loadBins(d, spectrum, k, re, im);
                  hn::StoreU(magnitudeOf(re, im), d, magnitude + k);
                  hn::StoreU(atan2Of(d, im, re), d, phase + k);
              });
}

// Folds the whole vectors of count values into one vector, from start; done is set to the
// number of values folded, the rest being for the caller to take one by one.
template <class Fold>
HWY_INLINE hn::Vec<hn::ScalableTag<float>> foldVectors(const float* values, int count,
                                                       hn::Vec<hn::ScalableTag<float>> start, int& done,
                                                       const Fold& fold)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto folded = start;
    for (done = 0; done + lanes <= count; done += lanes)
        folded = fold(folded, hn::LoadU(d, values + done));
    return folded;
}

float sum(const float* values, int count)
{
    const hn::ScalableTag<float> d;
    int i = 0;
    const auto total =
        foldVectors(values, count, hn::Zero(d), i, [](auto a, auto x) { return hn::Add(a, x); });
    float result = hn::GetLane(hn::SumOfLanes(d, total));
    for (; i < count; ++i)
        result += values[i];
    return result;
}

bool allFinite(const float* values, int count)
{
    // x * 0 is a zero for every finite x and a NaN for a NaN or an infinity; or-ing the bits
    // keeps a NaN's exponent, and zeros add none.
    const hn::ScalableTag<float> d;
    int i = 0;
    const auto poison = foldVectors(values, count, hn::Zero(d), i,
                                    [d](auto a, auto x) { return hn::Or(a, hn::Mul(x, hn::Zero(d))); });
    bool finite = hn::AllTrue(d, hn::IsFinite(poison));
    for (; i < count; ++i)
        finite = finite && std::isfinite(values[i]);
    return finite;
}

float peak(const float* samples, int count)
{
    const hn::ScalableTag<float> d;
    int i = 0;
    const auto largest =
        foldVectors(samples, count, hn::Zero(d), i, [](auto a, auto x) { return hn::Max(a, hn::Abs(x)); });
    float result = hn::GetLane(hn::MaxOfLanes(d, largest));
    for (; i < count; ++i)
        result = std::max(result, std::abs(samples[i]));
    return result;
}

void leakGhost(const float* live, float* ghost, float* out, float leak)
{
    const float keep = 1.0f - leak;
    inVectors(numBins,
              [&](auto d, int k)
              {
                  const auto l = hn::LoadU(d, live + k);
                  const auto g = hn::Add(hn::Mul(hn::Set(d, keep), hn::LoadU(d, ghost + k)),
                                         hn::Mul(hn::Set(d, leak), l));
                  hn::StoreU(g, d, ghost + k);
                  hn::StoreU(l, d, out + k);
              });
}

void morph(const float* live, float* ghost, float* smooth, float* out, float leak, float haunt,
           float warpCubed, float liveFloor, bool frozen)
{
    const float keep = 1.0f - leak;
    const float drive = 5.0f * warpCubed + 1.0f;
    const float unwarped = 1.0f - warpCubed;
    const float liveShare = 1.0f - haunt;
    const bool warp = warpCubed > 0.0f;
    const bool haunted = haunt > 0.0f;

    inVectors(
        numBins,
        [&](auto d, int k)
        {
            const auto l = hn::LoadU(d, live + k);
            const auto g =
                hn::Add(hn::Mul(hn::Set(d, keep), hn::LoadU(d, ghost + k)), hn::Mul(hn::Set(d, leak), l));
            hn::StoreU(g, d, ghost + k);

            auto warped = g;
            if (warp)
            {
                const auto j = hn::Add(hn::Add(l, g), hn::Set(d, 1.0e-10f));
                const auto saturated = hn::Tanh(d, hn::Div(hn::Mul(hn::Set(d, drive), g), j));
                warped = hn::Add(hn::Mul(hn::Mul(saturated, j), hn::Set(d, warpCubed)),
                                 hn::Mul(hn::Set(d, unwarped), g));
            }

            auto target = l;
            if (haunted)
            {
                const auto least = hn::Set(d, 1.0e-5f);
                const auto ghostSide = hn::Max(least, hn::Max(hn::Mul(l, hn::Set(d, liveFloor)), warped));
                const auto liveSide = hn::Max(least, l);

                // Where both sides agree the geometric blend is that value itself, as it is
                // everywhere while the ghost follows the input without Drift or Warp.
                const auto agree = hn::Eq(ghostSide, liveSide);
                target = ghostSide;
                if (!hn::AllTrue(d, agree))
                {
                    const auto blend =
                        hn::Exp(d, hn::Add(hn::Mul(hn::Set(d, haunt), hn::Log(d, ghostSide)),
                                           hn::Mul(hn::Set(d, liveShare), hn::Log(d, liveSide))));
                    target = hn::IfThenElse(agree, ghostSide, blend);
                }
            }

            const auto clamped =
                hn::Min(hn::Add(hn::Mul(hn::Set(d, 4.0f), hn::Add(warped, l)), hn::Set(d, 1.0e-10f)), target);

            // Higher bins move more slowly; a frozen ghost slows every bin.
            const auto x = hn::Mul(hn::Iota(d, static_cast<float>(k)), hn::Set(d, 1.0f / 1024.0f));
            const auto c = hn::Mul(hn::Set(d, 0.2f), hn::Mul(x, x));
            auto attack = hn::Sub(hn::Set(d, 0.85f), c);
            auto release = hn::Sub(hn::Set(d, 0.55f), c);
            if (frozen)
            {
                attack = hn::Mul(attack, hn::Set(d, 0.8f));
                release = hn::Mul(release, hn::Set(d, 0.8f));
            }

            const auto s = hn::LoadU(d, smooth + k);
            const auto rate = hn::IfThenElse(hn::Ge(clamped, s), attack, release);
            const auto next = hn::Add(hn::Mul(hn::Sub(hn::Set(d, 1.0f), rate), s), hn::Mul(rate, clamped));
            hn::StoreU(next, d, smooth + k);
            hn::StoreU(next, d, out + k);
        });
}

void transferEnvelope(float* magnitude, const float* envelope, const float* ghostEnvelope, float whisper)
{
    const float kept = 1.0f - whisper;
    inVectors(numBins,
              [&](auto d, int j)
              {
                  const auto m = hn::LoadU(d, magnitude + j);
                  const auto tiny = hn::Set(d, 1.0e-10f);
                  const auto transferred = hn::Mul(hn::Div(m, hn::Add(hn::LoadU(d, envelope + j), tiny)),
                                                   hn::LoadU(d, ghostEnvelope + j));
                  const auto limited = hn::Min(hn::Add(hn::Mul(hn::Set(d, 4.0f), m), tiny), transferred);
                  hn::StoreU(hn::Add(hn::Mul(limited, hn::Set(d, whisper)), hn::Mul(hn::Set(d, kept), m)), d,
                             magnitude + j);
              });
}

// The direction of a group of bins of magnitude |X|: re / |X| and im / |X|; a silent bin
// points along its real part's sign. Divided, not scaled by one reciprocal: a bin on the real
// axis, as the first and the last always are, must point exactly along it, or a blend of two
// opposite directions at Haunt 0.5 leaves a rounding residue instead of cancelling.
template <class D, class V>
HWY_INLINE void directionOf(D d, V re, V im, V magnitude, V& c, V& s)
{
    const auto audible = hn::Gt(magnitude, hn::Zero(d));
    const V divisor = hn::IfThenElse(audible, magnitude, hn::Set(d, 1.0f));
    c = hn::IfThenElse(audible, hn::Div(re, divisor), hn::CopySign(hn::Set(d, 1.0f), re));
    s = hn::IfThenElseZero(audible, hn::Div(im, divisor));
}

// Each of the lanes of g twice over, as two vectors: g0 g0 g1 g1 ... in lo, the rest in hi;
// a gain for the interleaved (real, imaginary) bins as they lie.
template <class D, class V>
HWY_INLINE void pairUp(D d, V g, V& lo, V& hi)
{
#if HWY_TARGET == HWY_SCALAR
    static_cast<void>(d);
    lo = g;
    hi = g;
#else
    constexpr size_t lanes = hn::MaxLanes(D());
    if constexpr (lanes == 1)
    {
        lo = g;
        hi = g;
    }
    else if constexpr (lanes <= 4)
    {
        lo = hn::InterleaveLower(d, g, g);
        hi = hn::InterleaveUpper(d, g, g);
    }
    else // interleaving works within 128-bit blocks
    {
        const V lower = hn::InterleaveLower(d, g, g), upper = hn::InterleaveUpper(d, g, g);
        lo = hn::ConcatLowerLower(d, upper, lower);
        hi = hn::ConcatUpperUpper(d, upper, lower);
    }
#endif
}

void withLiveDirections(const float* magnitude, const float* liveMagnitude, float* spectrum)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  using D = decltype(d);
                  const auto m = hn::LoadU(d, magnitude + k);
                  const auto live = hn::LoadU(d, liveMagnitude + k);
                  const auto audible = hn::Gt(live, hn::Zero(d));
                  float* const bins = spectrum + 2 * k;

                  // m re / |X| as re (m / |X|): one gain for both halves of a bin, applied to
                  // the bins as they lie...
                  if (hn::AllTrue(d, audible))
                  {
                      hn::Vec<D> lo, hi;
                      pairUp(d, hn::Div(m, live), lo, hi);
                      const size_t lanes = hn::Lanes(d);
                      hn::StoreU(hn::Mul(hn::LoadU(d, bins), lo), d, bins);
                      hn::StoreU(hn::Mul(hn::LoadU(d, bins + lanes), hi), d, bins + lanes);
                      return;
                  }

                  // ... and a silent bin pointing along its real part's sign.
                  hn::Vec<D> re, im;
                  loadBins(d, spectrum, k, re, im);
                  const auto gain = hn::Div(m, hn::IfThenElse(audible, live, hn::Set(d, 1.0f)));
                  const auto outRe = hn::IfThenElse(audible, hn::Mul(re, gain), hn::CopySign(m, re));
                  const auto outIm = hn::IfThenElseZero(audible, hn::Mul(im, gain));
                  hn::StoreInterleaved2(outRe, outIm, d, bins);
              });
}

// One group of bins of the phase blend: the live direction moved toward the ghost's (gc, gs)
// by haunt, at the given magnitude, in place of the live bins.
template <class D, class V>
HWY_INLINE void blendBins(D d, int k, const float* magnitude, const float* liveMagnitude, V gc, V gs,
                          float haunt, float* spectrum)
{
    V re, im, lc, ls;
    loadBins(d, spectrum, k, re, im);
    directionOf(d, re, im, hn::LoadU(d, liveMagnitude + k), lc, ls);

    const auto h = hn::Set(d, haunt);
    const auto l = hn::Set(d, 1.0f - haunt);
    const auto c = hn::Add(hn::Mul(l, lc), hn::Mul(h, gc));
    const auto s = hn::Add(hn::Mul(l, ls), hn::Mul(h, gs));
    const auto length = hn::Add(hn::Sqrt(hn::Add(hn::Mul(c, c), hn::Mul(s, s))), hn::Set(d, 1.0e-10f));
    const auto m = hn::Div(hn::LoadU(d, magnitude + k), length);
    hn::StoreInterleaved2(hn::Mul(m, c), hn::Mul(m, s), d, spectrum + 2 * k);
}

void blendTowardSpectrum(const float* magnitude, const float* liveMagnitude, const float* ghostSpectrum,
                         float haunt, float* spectrum)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  hn::Vec<decltype(d)> re, im, gc, gs;
                  loadBins(d, ghostSpectrum, k, re, im);
                  directionOf(d, re, im, magnitudeOf(re, im), gc, gs);
                  blendBins(d, k, magnitude, liveMagnitude, gc, gs, haunt, spectrum);
              });
}

void blendTowardPhases(const float* magnitude, const float* liveMagnitude, const float* ghostPhase,
                       float haunt, float* spectrum)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  const auto phase = hn::LoadU(d, ghostPhase + k);
                  blendBins(d, k, magnitude, liveMagnitude, hn::Cos(d, phase), hn::Sin(d, phase), haunt,
                            spectrum);
              });
}

void blendFrames(const float* const* magnitudes, const float* const* phases, const float* weights,
                 float* magnitude, float* phase)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  // w0 m0 + w1 m1 + w2 m2 + w3 m3, added from the left, and the same for
                  // the sines and cosines.
                  const auto weight = [&](int n) { return hn::Set(d, weights[n]); };
                  auto p = hn::LoadU(d, phases[0] + k);
                  auto m = hn::Mul(weight(0), hn::LoadU(d, magnitudes[0] + k));
                  auto y = hn::Mul(weight(0), hn::Sin(d, p));
                  auto x = hn::Mul(weight(0), hn::Cos(d, p));
                  for (int n = 1; n < 4; ++n)
                  {
                      p = hn::LoadU(d, phases[n] + k);
                      m = hn::Add(m, hn::Mul(weight(n), hn::LoadU(d, magnitudes[n] + k)));
                      y = hn::Add(y, hn::Mul(weight(n), hn::Sin(d, p)));
                      x = hn::Add(x, hn::Mul(weight(n), hn::Cos(d, p)));
                  }
                  hn::StoreU(m, d, magnitude + k);
                  // Phases are blended as unit vectors, so that frames either side of -pi/pi agree.
                  hn::StoreU(atan2Of(d, y, x), d, phase + k);
              });
}

void advancePhases(float* phase)
{
    inVectors(numBins,
              [&](auto d, int k)
              {
                  // A sinusoid at bin k's centre turns by k pi/2 over a hop of a quarter frame.
                  const auto turn = hn::Set(d, twoPi);
                  const auto step =
                      hn::Mul(hn::Mul(hn::Iota(d, static_cast<float>(k)), turn), hn::Set(d, 0.25f));
                  const auto x = hn::Add(hn::LoadU(d, phase + k), step);
                  const auto turns = hn::Floor(hn::Div(hn::Add(x, hn::Set(d, pi)), turn));
                  hn::StoreU(hn::Sub(x, hn::Mul(turn, turns)), d, phase + k);
              });
}

void displayLevels(const float* magnitudes, float* levels, int count)
{
    inVectors(count,
              [&](auto d, int i)
              {
                  const auto m = hn::LoadU(d, magnitudes + i);
                  const auto audible = hn::Ge(m, hn::Set(d, 1.0e-6f)); // false for NaN
                  const auto loud = hn::Gt(m, hn::Set(d, 100.0f));     // +40 dB: the top, infinity too
                  const auto safe = hn::IfThenElse(audible, hn::Min(m, hn::Set(d, 100.0f)), hn::Set(d, 1.0f));
                  const auto db = hn::Mul(hn::Set(d, 20.0f), hn::Log10(d, safe));
                  const auto level = hn::Div(hn::Add(db, hn::Set(d, 80.0f)), hn::Set(d, 120.0f));
                  const auto held = hn::Min(hn::Max(level, hn::Zero(d)), hn::Set(d, 1.0f));
                  hn::StoreU(hn::IfThenElseZero(audible, hn::IfThenElse(loud, hn::Set(d, 1.0f), held)), d,
                             levels + i);
              });
}

void overlapAdd(float* accumulator, const float* frame, float gain, float* hop)
{
    inVectors(hopSize,
              [&](auto d, int j)
              {
                  const auto added = hn::Mul(hn::LoadU(d, frame + j), hn::Set(d, gain));
                  hn::StoreU(hn::Add(hn::LoadU(d, accumulator + j), added), d, hop + j);
              });
    inVectors(fifoRefill,
              [&](auto d, int j)
              {
                  const auto added = hn::Mul(hn::LoadU(d, frame + hopSize + j), hn::Set(d, gain));
                  hn::StoreU(hn::Add(hn::LoadU(d, accumulator + hopSize + j), added), d, accumulator + j);
              });
    inVectors(hopSize, [&](auto d, int j) { hn::StoreU(hn::Zero(d), d, accumulator + fifoRefill + j); });
}

// Runs body(d, k) over the bin pairs (k, halfSize - k) for k in [1, halfSize / 2): whole
// vectors first, then one lane at a time. A vector holds k, k + 1, ...; its partners lie at
// mirrorOf(d, k), upward from halfSize - k - lanes + 1, the other way round. No pair meets
// another, so each body may read its pair and write it back in place.
template <class Body>
HWY_INLINE void inMirroredPairs(const Body& body)
{
    inVectors(halfSize / 2 - 1, [&](auto d, int i) { body(d, i + 1); });
}

template <class D>
HWY_INLINE int mirrorOf(D d, int k)
{
    return halfSize - k - static_cast<int>(hn::Lanes(d)) + 1;
}

// The partners of the bins at k: their real parts and the negated imaginary ones, in the
// lanes of k.
template <class D, class V>
HWY_INLINE void loadConjugatePartners(D d, const float* bins, int k, V& re, V& im)
{
    V mirroredRe, mirroredIm;
    loadBins(d, bins, mirrorOf(d, k), mirroredRe, mirroredIm);
    re = hn::Reverse(d, mirroredRe);
    im = hn::Neg(hn::Reverse(d, mirroredIm));
}

// Stores (re, im) at k and (re2, im2) at the partners, in their order.
template <class D, class V>
HWY_INLINE void storePair(D d, float* bins, int k, V re, V im, V re2, V im2)
{
    hn::StoreInterleaved2(re, im, d, bins + 2 * k);
    hn::StoreInterleaved2(hn::Reverse(d, re2), hn::Reverse(d, im2), d, bins + 2 * mirrorOf(d, k));
}

void splitSpectrum(float* bins, const float* twiddleRe, const float* twiddleIm)
{
    inMirroredPairs(
        [&](auto d, int k)
        {
            using V = hn::Vec<decltype(d)>;
            V ar, ai, br, bi;
            loadBins(d, bins, k, ar, ai);
            loadConjugatePartners(d, bins, k, br, bi);

            const auto half = hn::Set(d, 0.5f);
            const auto er = hn::Mul(half, hn::Add(ar, br)), ei = hn::Mul(half, hn::Add(ai, bi));
            const auto oddRe = hn::Mul(half, hn::Sub(ai, bi)), oddIm = hn::Mul(half, hn::Sub(br, ar));
            const auto wr = hn::LoadU(d, twiddleRe + k), wi = hn::LoadU(d, twiddleIm + k);
            const auto tr = hn::Sub(hn::Mul(wr, oddRe), hn::Mul(wi, oddIm));
            const auto ti = hn::Add(hn::Mul(wr, oddIm), hn::Mul(wi, oddRe));
            storePair(d, bins, k, hn::Add(er, tr), hn::Add(ei, ti), hn::Sub(er, tr), hn::Sub(ti, ei));
        });

    // The first value holds the sums of the even and of the odd samples; the middle one pairs
    // with itself, and W^k is -i there.
    const float evenSum = bins[0], oddSum = bins[1];
    bins[0] = evenSum + oddSum;
    bins[1] = 0.0f;
    bins[2 * halfSize] = evenSum - oddSum;
    bins[2 * halfSize + 1] = 0.0f;
    bins[halfSize + 1] = -bins[halfSize + 1];
}

void joinSpectrum(float* bins, const float* twiddleRe, const float* twiddleIm)
{
    // Z[k] = F + i conj(W^k) G and Z[halfSize - k] = conj(F - i conj(W^k) G), where
    // F = X[k] + conj(X[halfSize - k]) and G = X[k] - conj(X[halfSize - k]).
    inMirroredPairs(
        [&](auto d, int k)
        {
            using V = hn::Vec<decltype(d)>;
            V xr, xi, yr, yi;
            loadBins(d, bins, k, xr, xi);
            loadConjugatePartners(d, bins, k, yr, yi);

            const auto fr = hn::Add(xr, yr), fi = hn::Add(xi, yi);
            const auto gr = hn::Sub(xr, yr), gi = hn::Sub(xi, yi);
            const auto wr = hn::LoadU(d, twiddleRe + k), wi = hn::LoadU(d, twiddleIm + k);
            const auto ur = hn::Add(hn::Mul(wr, gr), hn::Mul(wi, gi)); // conj(W^k) G
            const auto ui = hn::Sub(hn::Mul(wr, gi), hn::Mul(wi, gr));
            storePair(d, bins, k, hn::Sub(fr, ui), hn::Add(fi, ur), hn::Add(fr, ui), hn::Sub(ur, fi));
        });

    const float first = bins[0], last = bins[2 * halfSize];
    bins[0] = first + last;
    bins[1] = first - last;
    bins[halfSize] = 2.0f * bins[halfSize];
    bins[halfSize + 1] = -2.0f * bins[halfSize + 1];
}

const SpectralKernels* kernelTable()
{
    static const SpectralKernels table{hwy::TargetName(HWY_TARGET),
                                       &applyWindow,
                                       &applyGainAndWindow,
                                       &analyse,
                                       &magnitudesAndPhases,
                                       &sum,
                                       &allFinite,
                                       &peak,
                                       &displayLevels,
                                       &leakGhost,
                                       &morph,
                                       &transferEnvelope,
                                       &withLiveDirections,
                                       &blendTowardSpectrum,
                                       &blendTowardPhases,
                                       &blendFrames,
                                       &advancePhases,
                                       &splitSpectrum,
                                       &joinSpectrum,
                                       &overlapAdd};
    return &table;
}
} // namespace
} // namespace HWY_NAMESPACE
} // namespace quillomatic
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillomatic
{
HWY_EXPORT(kernelTable);

const SpectralKernels& selectSpectralKernels()
{
    return *HWY_DYNAMIC_DISPATCH(kernelTable)();
}
} // namespace quillomatic
#endif
