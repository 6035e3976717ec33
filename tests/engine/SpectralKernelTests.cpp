#include "EngineMath.h"
#include "SpectralKernels.h"
#include "SpectralTransform.h"
#include "support/SimdTargets.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace quillomatic;

namespace
{
using Floats = std::vector<float>;

// Runs check(kernels) under every instruction set that the engine may choose here.
template <typename Check>
void underEveryTarget(Check check)
{
    for (const int64_t target : simd::targetsToTest())
    {
        const simd::ForcedTarget forced(target);
        const auto& kernels = selectSpectralKernels();
        SCOPED_TRACE(kernels.targetName);
        ASSERT_STREQ(kernels.targetName, hwy::TargetName(target));
        check(kernels);
    }
}

Floats seeded(int count, int seed, float scale = 1.0f)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> value(-scale, scale);
    Floats v(static_cast<size_t>(count));
    for (auto& x : v)
        x = value(random);
    return v;
}

// Seeded bins with the awkward ones among them: silent bins with either sign of zero, the
// axes, the diagonal, a quiet bin and a loud one; the Nyquist bin, last, is a lone lane after
// the whole vectors.
Floats testSpectrum()
{
    auto spectrum = seeded(spectrumFloats, 3);
    const float awkward[][2] = {{0.0f, 0.0f},  {-0.0f, 0.0f}, {0.0f, -0.0f},         {-0.0f, -0.0f},
                                {1.0f, 0.0f},  {-1.0f, 0.0f}, {0.0f, 2.0f},          {-0.0f, -2.0f},
                                {3.0f, 3.0f},  {-3.0f, 3.0f}, {1.0e-20f, -3.0e-21f}, {4.0e15f, 1.0e15f},
                                {-0.5f, 0.0f}, {0.0f, 0.25f}};
    for (size_t i = 0; i < std::size(awkward); ++i)
    {
        spectrum[2 * i] = awkward[i][0];
        spectrum[2 * i + 1] = awkward[i][1];
    }
    spectrum[2 * (numBins - 1)] = -0.0f;
    spectrum[2 * (numBins - 1) + 1] = 0.0f;
    return spectrum;
}

TEST(SpectralKernels, TheAnalysisIsTheScalarRuleBinForBin)
{
    const auto spectrum = testSpectrum();
    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            Floats magnitude(numBins), copy(numBins), phase(numBins), captured(numBins),
                capturedPhase(numBins);
            const Floats rowA(numBins), rowB(numBins);
            const float* const rows[] = {rowA.data(), rowB.data()};
            const float total =
                simd.analyse(spectrum.data(), magnitude.data(), copy.data(), phase.data(), rows);
            simd.magnitudesAndPhases(spectrum.data(), captured.data(), capturedPhase.data());

            double exactTotal = 0.0;
            for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
            {
                const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
                const float m = std::sqrt(re * re + im * im);
                ASSERT_EQ(magnitude[k], m) << "bin " << k;
                ASSERT_EQ(copy[k], m) << "bin " << k;
                ASSERT_EQ(captured[k], m) << "bin " << k;
                exactTotal += m;

                const float angle = fastAtan2(im, re);
                ASSERT_EQ(phase[k], angle) << "bin " << k << ": " << re << ", " << im;
                ASSERT_EQ(std::signbit(phase[k]), std::signbit(angle)) << "bin " << k;
                ASSERT_EQ(capturedPhase[k], angle) << "bin " << k;
            }
            EXPECT_NEAR(total, exactTotal, 1.0e-6 * exactTotal);
        });
}

TEST(SpectralKernels, TheResynthesisKeepsTheLiveDirections)
{
    const auto live = testSpectrum();
    const auto magnitude = seeded(numBins, 9, 2.0f);
    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            Floats liveMagnitude(numBins);
            simd.analyse(live.data(), liveMagnitude.data(), nullptr, nullptr, nullptr);
            auto spectrum = live;
            simd.withLiveDirections(magnitude.data(), liveMagnitude.data(), spectrum.data());

            for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
            {
                const float re = live[2 * k], im = live[2 * k + 1], m = magnitude[k];
                // m re / |X| as re (m / |X|); a silent bin points along its real part's sign.
                const float gain = m / liveMagnitude[k];
                const bool audible = liveMagnitude[k] > 0.0f;
                ASSERT_EQ(spectrum[2 * k], audible ? re * gain : std::copysign(m, re)) << "bin " << k;
                ASSERT_EQ(spectrum[2 * k + 1], audible ? im * gain : 0.0f) << "bin " << k;
            }
        });
}

// The blend's scalar rule: the live direction moved toward the ghost's (gc, gs) by haunt, at
// magnitude m; returns the length of the blended direction before it is scaled to m.
float blendedBin(float re, float im, float liveMagnitude, float gc, float gs, float haunt, float m,
                 float& outRe, float& outIm)
{
    const bool audible = liveMagnitude > 0.0f;
    const float lc = audible ? re / liveMagnitude : std::copysign(1.0f, re);
    const float ls = audible ? im / liveMagnitude : 0.0f;
    const float c = (1.0f - haunt) * lc + haunt * gc;
    const float s = (1.0f - haunt) * ls + haunt * gs;
    const float length = std::sqrt(c * c + s * s);
    const float scaled = m / (length + 1.0e-10f);
    outRe = scaled * c;
    outIm = scaled * s;
    return length;
}

// At Haunt 0.5 two opposite directions cancel. The first and the last bin always lie on the
// real axis, where a direction a rounding away from +-1 turns the cancelled bin into a loud one.
TEST(SpectralKernels, TheBlendIsTheScalarRuleAndOppositeRealBinsCancel)
{
    auto live = testSpectrum();
    live[0] = 41.0f; // 41 x (1 / 41) is not 1 in floats
    live[1] = 0.0f;
    const auto magnitude = seeded(numBins, 10, 2.0f);

    // The ghost lies opposite the live bins on the real axis, the first and the last among them
    // (the last live bin is silent and points along -0), and one ghost bin is silent.
    const std::vector<size_t> opposite = {0, 4, 5, 12, numBins - 1};
    auto ghost = seeded(spectrumFloats, 11);
    for (const size_t k : opposite)
    {
        ghost[2 * k] = std::signbit(live[2 * k]) ? 41.0f : -2.5f;
        ghost[2 * k + 1] = 0.0f;
    }
    ghost[2 * 20] = ghost[2 * 20 + 1] = 0.0f;

    Floats ghostPhase(numBins);
    for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
        ghostPhase[k] = fastAtan2(ghost[2 * k + 1], ghost[2 * k]);

    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            Floats liveMagnitude(numBins);
            simd.analyse(live.data(), liveMagnitude.data(), nullptr, nullptr, nullptr);

            for (const float haunt : {0.5f, 0.3f, 1.0f})
            {
                SCOPED_TRACE(haunt);
                auto fromSpectrum = live, fromPhases = live;
                simd.blendTowardSpectrum(magnitude.data(), liveMagnitude.data(), ghost.data(), haunt,
                                         fromSpectrum.data());
                simd.blendTowardPhases(magnitude.data(), liveMagnitude.data(), ghostPhase.data(), haunt,
                                       fromPhases.data());

                for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
                {
                    const float re = live[2 * k], im = live[2 * k + 1], gre = ghost[2 * k],
                                gim = ghost[2 * k + 1];
                    const float gm = std::sqrt(gre * gre + gim * gim);
                    const float gc = gm > 0.0f ? gre / gm : std::copysign(1.0f, gre);
                    const float gs = gm > 0.0f ? gim / gm : 0.0f;
                    float expectedRe, expectedIm;
                    blendedBin(re, im, liveMagnitude[k], gc, gs, haunt, magnitude[k], expectedRe, expectedIm);
                    ASSERT_EQ(fromSpectrum[2 * k], expectedRe) << "bin " << k;
                    ASSERT_EQ(fromSpectrum[2 * k + 1], expectedIm) << "bin " << k;

                    // The ghost's phases go through the vector library's cosine and sine, within a
                    // few ulp, which a short blended direction magnifies.
                    const float length =
                        blendedBin(re, im, liveMagnitude[k], std::cos(ghostPhase[k]), std::sin(ghostPhase[k]),
                                   haunt, magnitude[k], expectedRe, expectedIm);
                    const float tolerance = 1.0e-6f * std::abs(magnitude[k]) / std::max(length, 1.0e-3f);
                    ASSERT_NEAR(fromPhases[2 * k], expectedRe, tolerance) << "bin " << k;
                    ASSERT_NEAR(fromPhases[2 * k + 1], expectedIm, tolerance) << "bin " << k;
                }

                if (haunt > 0.4f && haunt < 0.6f)
                    for (const size_t k : opposite)
                    {
                        EXPECT_EQ(fromSpectrum[2 * k], 0.0f) << "bin " << k;
                        EXPECT_EQ(fromPhases[2 * k], 0.0f) << "bin " << k;
                    }
            }
        });
}

TEST(SpectralKernels, DisplayLevelsFollowTheScalarMapping)
{
    const float inf = std::numeric_limits<float>::infinity();
    Floats magnitudes = {
        0.0f,   1.0e-7f, 9.99e-7f, 1.0e-6f, 1.0e-4f, 0.01f, 1.0f,
        99.99f, 100.0f,  100.01f,  1.0e30f, inf,     -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (const float m : seeded(50, 4, 1.0f))
        magnitudes.push_back(std::pow(10.0f, 6.0f * m)); // -120 to +120 dB
    const int count = static_cast<int>(magnitudes.size());

    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            Floats levels(magnitudes.size());
            simd.displayLevels(magnitudes.data(), levels.data(), count);
            for (size_t i = 0; i < magnitudes.size(); ++i)
                EXPECT_NEAR(levels[i], magnitudeToDisplayLevel(magnitudes[i]), 1.0e-6f) << magnitudes[i];
        });
}

TEST(SpectralKernels, ReductionsSeeEveryValueUpToTheLast)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto values = seeded(numBins, 5);

    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            double exactSum = 0.0;
            for (const float x : values)
                exactSum += x;
            EXPECT_NEAR(simd.sum(values.data(), numBins), exactSum, 1.0e-4);
            EXPECT_TRUE(simd.allFinite(values.data(), numBins));
            EXPECT_EQ(simd.peak(values.data(), 0), 0.0f);

            // Inside the first vector, at a vector's end, and in the lanes after the last one.
            for (const size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{1023}, size_t{1024}})
            {
                for (const float poison : {inf, -inf, nan})
                {
                    auto poisoned = values;
                    poisoned[at] = poison;
                    EXPECT_FALSE(simd.allFinite(poisoned.data(), numBins)) << poison << " at " << at;
                }
                auto loud = values;
                loud[at] = -7.5f;
                EXPECT_EQ(simd.peak(loud.data(), numBins), 7.5f) << "at " << at;
            }
        });
}

// The real transforms, made of the half-size complex one and the split and join loops, against
// the discrete Fourier transform worked out in double precision.
TEST(RealTransform, ForwardIsTheFourierTransformAndInverseGivesTheFrameBack)
{
    auto frame = seeded(frameSize, 12);
    frame[0] = 3.0f; // a loud first sample, whose bins all share it

    std::vector<double> cosine(frameSize), sine(frameSize);
    for (size_t n = 0; n < cosine.size(); ++n)
    {
        const double angle = 2.0 * juce::MathConstants<double>::pi * static_cast<double>(n) / frameSize;
        cosine[n] = std::cos(angle);
        sine[n] = std::sin(angle);
    }
    std::vector<double> exact(spectrumFloats);
    for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
        for (size_t n = 0; n < static_cast<size_t>(frameSize); ++n)
        {
            const size_t turn = k * n % static_cast<size_t>(frameSize);
            exact[2 * k] += frame[n] * cosine[turn];
            exact[2 * k + 1] -= frame[n] * sine[turn];
        }

    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            RealTransform transform;
            transform.prepare(simd);
            AlignedFloats time(frameSize), spectrum(spectrumFloats), result(frameSize);
            std::copy(frame.begin(), frame.end(), time.data());

            transform.forward(time.data(), spectrum.data());
            for (size_t i = 0; i < static_cast<size_t>(spectrumFloats); ++i)
                ASSERT_NEAR(spectrum.data()[i], exact[i], 2.0e-4) << "float " << i << " of bin " << i / 2;
            EXPECT_EQ(spectrum.data()[1], 0.0f);
            EXPECT_EQ(spectrum.data()[spectrumFloats - 1], 0.0f);

            // As a real inverse transform does, it ignores what the first and last bins hold
            // off the real axis.
            spectrum.data()[1] = 5.0f;
            spectrum.data()[spectrumFloats - 1] = -7.0f;
            transform.inverse(spectrum.data(), result.data());
            for (size_t n = 0; n < static_cast<size_t>(frameSize); ++n)
                ASSERT_NEAR(result.data()[n] * RealTransform::inverseScale, frame[n], 1.0e-6f)
                    << "sample " << n;
        });
}

TEST(SpectralKernels, TheOverlapAddIsTheSumShiftedByOneHop)
{
    const auto accumulator = seeded(frameSize, 6);
    const auto frame = seeded(frameSize, 7);
    const float gain = 0.166582f;

    // The rule spelled out: add, take the hop, move on by one hop, clear the end.
    Floats expected = accumulator;
    for (size_t j = 0; j < expected.size(); ++j)
        expected[j] += frame[j] * gain;
    const Floats expectedHop(expected.begin(), expected.begin() + hopSize);
    expected.erase(expected.begin(), expected.begin() + hopSize);
    expected.resize(static_cast<size_t>(frameSize), 0.0f);

    underEveryTarget(
        [&](const SpectralKernels& simd)
        {
            auto sums = accumulator;
            Floats hop(hopSize);
            simd.overlapAdd(sums.data(), frame.data(), gain, hop.data());
            EXPECT_EQ(hop, expectedHop);
            EXPECT_EQ(sums, expected);
        });
}

} // namespace
