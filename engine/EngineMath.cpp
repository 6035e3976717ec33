#include "EngineMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace quillomatic
{
ParameterBounds boundsOf(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return {range.start, range.end, parameter.convertFrom0to1(parameter.getDefaultValue())};
}

float readParameterValue(float raw, const ParameterBounds& bounds) noexcept
{
    const float value = std::isfinite(raw) ? raw : bounds.defaultValue;
    return std::min(std::max(value, bounds.start), bounds.end);
}

int readIndex(float value, int lastIndex) noexcept
{
    const float rounded = value + 0.5f;
    if (!(rounded >= 0.0f)) // NaN too
        return 0;
    if (rounded >= static_cast<float>(lastIndex))
        return lastIndex;
    return static_cast<int>(rounded);
}

float decibelsToGain(float decibels) noexcept
{
    return std::pow(10.0f, decibels / 20.0f);
}

int barFrames(double sampleRate, float bpm) noexcept
{
    constexpr float slowestTempo = 20.0f; // beats per minute
    const float tempo = bpm >= slowestTempo ? bpm : slowestTempo;
    const float frames = static_cast<float>(sampleRate) * 4.0f * 60.0f / tempo * (1.0f / 512.0f);

    if (!(frames >= 1.0f)) // NaN too
        return 1;
    if (frames > static_cast<float>(historyFrames))
        return historyFrames;
    return static_cast<int>(frames);
}

float wobblePeriod(bool freeMode, float freeMs, int rateIndex, int barFrames, double sampleRate) noexcept
{
    if (freeMode)
    {
        if (!(freeMs >= 1.0f))
            return 0.0f;

        const float hops = freeMs / 1000.0f * static_cast<float>(sampleRate) * (1.0f / 512.0f);
        if (!(hops >= 2.0f)) // NaN too
            return 2.0f;
        return std::min(static_cast<float>(historyFrames), hops);
    }

    if (rateIndex < 1)
        return 0.0f;
    return static_cast<float>(barFrames) / static_cast<float>(1 << (7 - std::min(rateIndex, 7)));
}

float wobbleLfoShape(int shapeIndex, float p) noexcept
{
    switch (shapeIndex)
    {
        case 1:
            return 2.0f * p - 1.0f;
        case 2:
            return 1.0f - 2.0f * p;
        default:
            return 1.0f - 4.0f * std::abs(p - 0.5f);
    }
}

float advanceLfoPhase(float phase, float period) noexcept
{
    phase += twoPi / period;
    if (phase > twoPi)
        phase -= twoPi; // one whole turn at most while the period is at least one hop

    // A period below one hop turns more than once per hop; a corrupt phase starts over.
    if (!(phase >= 0.0f && phase <= twoPi))
    {
        if (!std::isfinite(phase))
            return 0.0f;
        phase = std::fmod(phase, twoPi);
        if (phase < 0.0f)
            phase += twoPi;
    }
    return phase;
}

int positiveModulo(int a, int n) noexcept
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

float scrubTarget(int scrubSpan, float seance, float wobbleOffset) noexcept
{
    return static_cast<float>(std::max(scrubSpan - 1, 1)) * seance + wobbleOffset;
}

float clampScrubPosition(float position, int filledFrames) noexcept
{
    if (!(position >= 0.0f)) // NaN too
        return 0.0f;
    return std::min(static_cast<float>(filledFrames - 1), position);
}

std::array<float, 4> bSplineWeights(float t) noexcept
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {(1.0f - 3.0f * t + 3.0f * t2 - t3) / 6.0f, (4.0f - 6.0f * t2 + 3.0f * t3) / 6.0f,
            (1.0f + 3.0f * t + 3.0f * t2 - 3.0f * t3) / 6.0f, t3 / 6.0f};
}

void triangularAverage(const float* in, float* out, int halfWidth) noexcept
{
    // The triangle (w + 1 - |d|) is a box of w + 1 bins run twice, so the weighted sum
    // moves from bin j to j + 1 by the box to the right of j less the box ending at j.
    // The sums run in double: a quiet bin beside a loud one keeps its precision.
    const int w = std::min(std::max(halfWidth, 0), maxTriangleHalfWidth);

    // Four stretches of the spectrum are walked side by side, each from sums taken directly
    // at its start, so that their running sums do not wait on one another.
    constexpr int stretches = 4;
    constexpr int stretchLength = (numBins + stretches - 1) / stretches; // bins
    constexpr int overhang = stretches * stretchLength - numBins;        // bins past the end

    // The spectrum with zeros beyond both ends, so that the running sums need no bounds.
    constexpr int margin = maxTriangleHalfWidth + 2;
    std::array<float, numBins + 2 * margin + overhang> padded{};
    std::copy_n(in, numBins, padded.data() + margin);
    const float* x = padded.data() + margin;

    // One over the weights inside the spectrum: all of them, or, within w bins of an end,
    // all but the c (c + 1) / 2 that fall outside, c bins being cut off.
    const double fullWeight = static_cast<double>((w + 1) * (w + 1));
    std::array<double, maxTriangleHalfWidth + 1> edgeInverse{};
    for (int distance = 0; distance < w; ++distance)
    {
        const int cut = w - distance;
        edgeInverse[static_cast<size_t>(distance)] = 1.0 / (fullWeight - 0.5 * cut * (cut + 1));
    }
    const double fullInverse = 1.0 / fullWeight;
    const auto inverseWeight = [&](int j)
    {
        const int distance = std::min(j, numBins - 1 - j);
        return distance < w ? edgeInverse[static_cast<size_t>(distance)] : fullInverse;
    };

    double weighted[stretches], right[stretches], left[stretches];
    for (int s = 0; s < stretches; ++s)
    {
        const int j = s * stretchLength;
        weighted[s] = 0.0;
        right[s] = 0.0;
        left[s] = 0.0;
        for (int d = -w; d <= w; ++d)
            weighted[s] += static_cast<double>(w + 1 - std::abs(d)) * x[j + d];
        for (int d = 1; d <= w + 1; ++d)
            right[s] += x[j + d];
        for (int d = -w; d <= 0; ++d)
            left[s] += x[j + d];
    }

    for (int n = 0; n < stretchLength; ++n)
    {
        for (int s = 0; s < stretches; ++s)
        {
            const int j = s * stretchLength + n;
            if (j < numBins) // the last stretch runs past the end
                out[j] = static_cast<float>(std::max(0.0, weighted[s]) * inverseWeight(j));

            weighted[s] += right[s] - left[s];
            right[s] += static_cast<double>(x[j + w + 2]) - x[j + 1];
            left[s] += static_cast<double>(x[j + 1]) - x[j - w];
        }
    }
}

float magnitudeToDisplayLevel(float magnitude) noexcept
{
    if (!(magnitude >= 1.0e-6f)) // NaN too
        return 0.0f;

    const float level = (20.0f * std::log10(magnitude) + 80.0f) / 120.0f;
    if (level < 0.0f)
        return 0.0f;
    if (level > 1.0f)
        return 1.0f;
    return level;
}

int displayBandBin(int band) noexcept
{
    const float bin = (std::pow(20.0f, static_cast<float>(band) * 0.015625f) - 1.0f) / 19.0f *
                      static_cast<float>(numBins - 1);
    if (!(bin >= 0.0f))
        return 0;
    if (bin > static_cast<float>(numBins - 1))
        return numBins - 1;
    return static_cast<int>(bin);
}
} // namespace quillomatic
