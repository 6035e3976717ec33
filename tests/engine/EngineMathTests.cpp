/*
 * Checks the engine's pure helpers against fixed tables: bar length in hops, wobble period, LFO
 * shape and phase, display levels and band spacing, modulo, B-spline weights, scrub targets,
 * parameter reading, the triangular spectral average and a fast atan2. Most cases pin exact
 * results, including what each helper returns for NaN, infinity, zero and negative input, so any
 * change in edge handling fails here. The triangular average is compared with a direct weighted
 * sum written in the test, and fastAtan2 with double-precision atan2 measured in float ulps.
 */
#include "EngineMath.h"
#include "QuillomaticProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace quillomatic;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(EngineMath, BarFramesCountsOneBarInHops)
{
    const struct
    {
        double sampleRate;
        float bpm;
        int frames;
    } cases[] = {
        {44100.0, 120.0f, 172},  {44100.0, 10.0f, 512},     {48000.0, 120.0f, 187}, {22050.0, 300.0f, 34},
        {44100.0, nan, 512},     {44100.0, -5.0f, 512},     {44100.0, inf, 1},      {0.0, 120.0f, 1},
        {384000.0, 120.0f, 512}, {std::nan(""), 120.0f, 1}, {1.0e300, 120.0f, 512},
    };
    // The cases keep barFrames between 1 and 512. NaN or negative tempo and very high rates give
    // 512, while infinite tempo or a zero or NaN rate give 1.
    for (const auto& c : cases)
        EXPECT_EQ(barFrames(c.sampleRate, c.bpm), c.frames) << c.sampleRate << " Hz, " << c.bpm << " bpm";
}

TEST(EngineMath, WobblePeriodInSyncAndFree)
{
    // From index 1, each entry is a 172-frame bar divided by a power of two, for example 172 / 64
    // = 2.6875 and 172 / 1 at index 7. Index 0 gives 0.
    const float sync[] = {0.0f, 2.6875f, 5.375f, 10.75f, 21.5f, 43.0f, 86.0f, 172.0f};
    for (int index = 0; index <= 7; ++index)
        EXPECT_EQ(wobblePeriod(false, 250.0f, index, 172, 44100.0), sync[index]) << "index " << index;
    // Sync periods are not clamped to one hop: 34 / 64 = 0.53125.
    EXPECT_EQ(wobblePeriod(false, 250.0f, 1, 34, 22050.0), 0.53125f) << "below one hop at 1/64 bar";

    // In free mode the cases give 2 for a 1 ms rate or for a zero or NaN sample rate, 512 for 4000
    // ms at 96 kHz, and 0 for 0.5 ms, which is below the parameter's 1 ms start.
    EXPECT_FLOAT_EQ(wobblePeriod(true, 250.0f, 0, 172, 44100.0), 21.533203f);
    EXPECT_EQ(wobblePeriod(true, 1.0f, 0, 172, 44100.0), 2.0f);
    EXPECT_EQ(wobblePeriod(true, 4000.0f, 0, 172, 96000.0), 512.0f);
    EXPECT_EQ(wobblePeriod(true, 0.5f, 0, 172, 44100.0), 0.0f);
    EXPECT_EQ(wobblePeriod(true, 250.0f, 0, 172, 0.0), 2.0f);
    EXPECT_EQ(wobblePeriod(true, 250.0f, 0, 172, std::nan("")), 2.0f);
}

TEST(EngineMath, DisplayLevels)
{
    const struct
    {
        float magnitude, level;
    } cases[] = {{1.0e-7f, 0.0f}, {1.0e-4f, 0.0f}, {1.0f, 0.6666667f}, {100.0f, 1.0f},
                 {1.0e6f, 1.0f},  {0.0f, 0.0f},    {nan, 0.0f},        {inf, 1.0f}};
    // Levels are 0 up to 1e-4, two thirds at 1.0, and saturate at 1 by 100. NaN maps to 0 and
    // infinity to 1.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(magnitudeToDisplayLevel(c.magnitude), c.level) << c.magnitude;
}

TEST(EngineMath, DisplayBandsAreLogarithmicallySpaced)
{
    EXPECT_EQ(displayBandBin(0), 0);
    EXPECT_EQ(displayBandBin(1), 2);
    EXPECT_EQ(displayBandBin(32), 187);
    EXPECT_EQ(displayBandBin(63), 974);
    // Neighbouring bands may share a bin, but the mapping must never decrease.
    for (int b = 1; b < displayBands; ++b)
        EXPECT_LE(displayBandBin(b - 1), displayBandBin(b)) << b;
}

TEST(EngineMath, WobbleShapes)
{
    const struct
    {
        int shape;
        float p, value;
    } cases[] = {
        {0, 0.0f, -1.0f}, {0, 0.25f, 0.0f}, {0, 0.5f, 1.0f}, {0, 1.0f, -1.0f},
        {1, 0.0f, -1.0f}, {1, 0.75f, 0.5f}, {1, 1.0f, 1.0f}, {2, 0.0f, 1.0f},
        {2, 0.25f, 0.5f}, {2, 1.0f, -1.0f}, {7, 0.5f, 1.0f}, {-1, 0.0f, -1.0f},
    };
    // Shape 0 goes from -1 to 1 and back over one turn, shape 1 rises from -1 to 1, and shape 2
    // falls from 1 to -1. Shape 7 at 0.5 gives 1 and shape -1 at 0 gives -1, which pins the result
    // for indices outside 0 to 2.
    for (const auto& c : cases)
        EXPECT_EQ(wobbleLfoShape(c.shape, c.p), c.value) << "shape " << c.shape << " at " << c.p;
}

TEST(EngineMath, LfoPhaseStaysInOneTurn)
{
    // Periods of at least one hop: exactly "add, then subtract one turn when past it".
    for (const float period : {1.0f, 1.5f, 2.6875f, 16.0f, 21.533203f, 512.0f})
    {
        // The reference does the same float arithmetic in the same order, so ASSERT_EQ can demand
        // bit equality across 5000 steps of accumulated rounding.
        float phase = 0.0f, reference = 0.0f;
        for (int n = 0; n < 5000; ++n)
        {
            phase = advanceLfoPhase(phase, period);
            reference += twoPi / period;
            if (reference > twoPi)
                reference -= twoPi;
            ASSERT_EQ(phase, reference) << "period " << period << ", step " << n;
        }
    }

    // Shorter periods turn more than once per hop.
    float phase = 0.0f;
    // A period of 0.53125 advances about 1.88 turns per step, more than one subtraction can undo,
    // so only the range 0 to twoPi is checked.
    for (int n = 0; n < 5000; ++n)
    {
        phase = advanceLfoPhase(phase, 0.53125f);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LE(phase, twoPi);
    }
    // For a period of 0.75, each step is 4/3 of a turn, which must wrap to a third of a turn.
    EXPECT_NEAR(advanceLfoPhase(0.0f, 0.75f), std::fmod(twoPi / 0.75f, twoPi), 1.0e-5f);
    // A non-finite phase restarts at 0 instead of propagating.
    EXPECT_EQ(advanceLfoPhase(nan, 16.0f), 0.0f);
    EXPECT_EQ(advanceLfoPhase(inf, 16.0f), 0.0f);
}

TEST(EngineMath, PositiveModulo)
{
    // Results stay in 0 to n-1 even for negative left operands, unlike C++ %, which keeps the sign
    // of the dividend: -1 mod 512 is 511.
    const int cases[][3] = {{-1, 2, 1}, {-3, 2, 1},     {5, 3, 2}, {0, 5, 0},
                            {-5, 5, 0}, {-1, 512, 511}, {3, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(positiveModulo(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

TEST(EngineMath, BSplineWeights)
{
    const struct
    {
        float t;
        std::array<float, 4> weights;
    } cases[] = {
        {0.0f, {1.0f / 6, 4.0f / 6, 1.0f / 6, 0.0f}},
        {0.5f, {1.0f / 48, 23.0f / 48, 23.0f / 48, 1.0f / 48}},
        {1.0f, {0.0f, 1.0f / 6, 4.0f / 6, 1.0f / 6}},
    };
    // Cubic B-spline weights for four neighbouring points: 1/6, 4/6, 1/6, 0 at t = 0, and the same
    // set shifted by one at t = 1.
    for (const auto& c : cases)
        for (size_t n = 0; n < 4; ++n)
            EXPECT_NEAR(bSplineWeights(c.t)[n], c.weights[n], 1.0e-7f) << "t " << c.t << ", weight " << n;

    // The weights must sum to 1 everywhere, so interpolating a constant signal keeps its level.
    for (float t = 0.0f; t < 1.0f; t += 0.01f)
    {
        const auto w = bSplineWeights(t);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1.0e-6f) << t;
    }
}

TEST(EngineMath, ScrubTargetAndPosition)
{
    // The cases fit position * (frames - 1) + offset, with the span floored at 1: 0.5 * 171 = 85.5
    // and 0.011 * 171 = 1.881, while two frames with 0.3 and 0.25 give 0.55.
    EXPECT_EQ(scrubTarget(172, 0.5f, 0.0f), 85.5f);
    EXPECT_FLOAT_EQ(scrubTarget(172, 0.011f, 0.0f), 1.881f);
    EXPECT_EQ(scrubTarget(172, 1.0f, 0.0f), 171.0f);
    EXPECT_EQ(scrubTarget(1, 0.3f, 0.0f), 0.3f) << "one frame counts as a span of one";
    EXPECT_EQ(scrubTarget(2, 0.3f, 0.25f), 0.55f);

    // Positions clamp to 0 through frames - 1. NaN goes to 0 and infinity to the last frame.
    EXPECT_EQ(clampScrubPosition(-2.0f, 10), 0.0f);
    EXPECT_EQ(clampScrubPosition(4.5f, 10), 4.5f);
    EXPECT_EQ(clampScrubPosition(40.0f, 10), 9.0f);
    EXPECT_EQ(clampScrubPosition(nan, 10), 0.0f);
    EXPECT_EQ(clampScrubPosition(inf, 2), 1.0f);
}

TEST(EngineMath, ParameterValuesAreDefaultedAndClamped)
{
    // Finite raw values are clamped to -24 to 12, and non-finite ones return the default of 0.
    const ParameterBounds bounds{-24.0f, 12.0f, 0.0f};
    const struct
    {
        float raw, value;
    } cases[] = {{-6.0f, -6.0f}, {-30.0f, -24.0f}, {40.0f, 12.0f}, {nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(readParameterValue(c.raw, bounds), c.value) << c.raw;

    const struct
    {
        float value;
        int last, index;
    } indices[] = {{6.5f, 7, 7}, {6.49f, 7, 6},   {-0.7f, 7, 0},    {-0.2f, 7, 0}, {100.0f, 7, 7},
                   {nan, 7, 0},  {1.0e30f, 2, 2}, {-1.0e30f, 2, 0}, {1.5f, 2, 2},  {1.49f, 2, 1}};
    // readIndex rounds to nearest with halves going up (6.5 gives 7, 6.49 gives 6), then clamps to
    // 0 through last. -0.7 therefore gives 0, and NaN gives 0.
    for (const auto& c : indices)
        EXPECT_EQ(readIndex(c.value, c.last), c.index) << c.value;

    // A switch is on only strictly above 0.5, and NaN reads as off.
    EXPECT_FALSE(readSwitch(0.5f));
    EXPECT_TRUE(readSwitch(0.51f));
    EXPECT_FALSE(readSwitch(nan));
    EXPECT_FLOAT_EQ(decibelsToGain(6.0f), 1.9952623f);
    EXPECT_EQ(decibelsToGain(0.0f), 1.0f);
}

TEST(EngineMath, BoundsComeFromTheParameterObjects)
{
    QuillomaticProcessor processor;
    const struct
    {
        const char* id;
        ParameterBounds bounds;
    } cases[] = {{"haunt", {0, 1, 0.5f}},
                 {"source", {0, 1, 0}},
                 {"release", {0, 7, 0}},
                 {"wobbleShape", {0, 2, 0}},
                 {"wobbleFreeMs", {1, 4000, 250}},
                 {"scGain", {-24, 12, 0}},
                 {"dryWet", {0, 1, 1}}};
    for (const auto& c : cases)
    {
        // Bounds are read from the live parameter objects, and choice parameters such as source
        // and wobbleShape span 0 to their last index.
        const auto bounds = boundsOf(*processor.parameters.getParameter(c.id));
        EXPECT_EQ(bounds.start, c.bounds.start) << c.id;
        EXPECT_EQ(bounds.end, c.bounds.end) << c.id;
        EXPECT_NEAR(bounds.defaultValue, c.bounds.defaultValue, 1.0e-3f) << c.id;
    }
}

// The triangular average written out, weight by weight.
std::vector<float> directTriangle(const std::vector<float>& in, int w)
{
    std::vector<float> out(in.size());
    // A bin's weight falls linearly from 1 at the centre to 1/(w+1) at distance w. The sum is
    // divided only by the weights inside the spectrum, so edge bins are not pulled toward zero.
    for (int j = 0; j < numBins; ++j)
    {
        double sum = 0.0, weights = 0.0;
        for (int i = std::max(j - w, 0); i <= std::min(j + w, numBins - 1); ++i)
        {
            const double u = 1.0 - std::abs(i - j) / (w + 1.0);
            sum += u * in[static_cast<size_t>(i)];
            weights += u;
        }
        out[static_cast<size_t>(j)] = static_cast<float>(sum / weights);
    }
    return out;
}

TEST(EngineMath, TriangularAverageMatchesTheWeightedSum)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-6.0f, 3.0f);
    std::vector<float> in(numBins);
    for (auto& x : in)
        x = std::pow(10.0f, level(random)); // magnitudes over 90 dB
    in[300] = 0.0f;

    std::vector<float> out(numBins);
    for (const int w : {1, 4, 13, 24})
    {
        // The tolerance is relative to the expected value, so bins near 1e-6 and near 1e3 are held
        // to the same precision.
        triangularAverage(in.data(), out.data(), w);
        const auto expected = directTriangle(in, w);
        for (size_t j = 0; j < out.size(); ++j)
            ASSERT_NEAR(out[j], expected[j], 1.0e-6f * expected[j]) << "half-width " << w << ", bin " << j;
    }

    // At the spectrum's edge only the bins inside count: 1, 0.8, 0.6, 0.4, 0.2.
    std::vector<float> edge(numBins, 0.0f);
    edge[0] = 3.0f;
    // Only bin 0 is nonzero. out[0] divides by the in-range weights 1 + 0.8 + 0.6 + 0.4 + 0.2 = 3,
    // out[4] divides by the full window sum of 5, and bin 5 lies beyond reach.
    triangularAverage(edge.data(), out.data(), 4);
    EXPECT_FLOAT_EQ(out[0], 3.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[4], 3.0f * 0.2f / 5.0f);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(out[1024], 0.0f);
}

TEST(EngineMath, FastAtan2IsWithinFourUlp)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    for (int n = 0; n < 200000; ++n)
    {
        // Every third pair uses y near zero, which gives angles close to 0 or pi.
        const float scale = n % 3 == 0 ? 1.0e-4f : 1.0f;
        const float y = coordinate(random) * scale, x = coordinate(random);
        const double exact = std::atan2(static_cast<double>(y), static_cast<double>(x));
        const float rounded = static_cast<float>(exact);
        // One ulp is measured at the float-rounded exact angle, so the bound scales with the
        // angle's magnitude.
        const double ulp = std::nextafter(std::abs(rounded), inf) - std::abs(rounded);
        ASSERT_LE(std::abs(fastAtan2(y, x) - exact), 4.0 * ulp) << "atan2(" << y << ", " << x << ")";
    }

    // For signed zeros and axis points the sign bit must match std::atan2 too, so atan2(-0, -1)
    // stays at -pi rather than pi.
    const float zeros[][2] = {{0.0f, 0.0f},   {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {0.0f, -1.0f},
                              {-0.0f, -1.0f}, {1.0f, 0.0f},  {-1.0f, 0.0f}, {1.0f, 1.0f},   {-2.0f, -2.0f}};
    for (const auto& z : zeros)
    {
        const float expected = std::atan2(z[0], z[1]);
        EXPECT_NEAR(fastAtan2(z[0], z[1]), expected, 4.0e-7f) << z[0] << ", " << z[1];
        EXPECT_EQ(std::signbit(fastAtan2(z[0], z[1])), std::signbit(expected)) << z[0] << ", " << z[1];
    }
}
} // namespace
