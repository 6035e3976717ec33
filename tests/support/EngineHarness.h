#pragma once

#include "QuillomaticProcessor.h"

#include <cmath>
#include <vector>

// Drives a processor as a host would: a bus layout, a sample rate, parameters through
// the parameter objects, and whole signals cut into blocks.
namespace harness
{
using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline void setParameter(QuillomaticProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// Main layout (mono or stereo) and sidechain (disabled, mono or stereo), prepared.
inline void prepare(QuillomaticProcessor& p, int mainChannels, int sidechainChannels, double sampleRate,
                    int blockSize = 512)
{
    const auto setOf = [](int n)
    { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet(n); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(setOf(mainChannels));
    layout.inputBuses.add(setOf(sidechainChannels));
    layout.outputBuses.add(setOf(mainChannels));
    p.setBusesLayout(layout);
    p.setRateAndBufferSizeDetails(sampleRate, blockSize);
    p.prepareToPlay(sampleRate, blockSize);
}

// Takes the block's ramps to the current parameter values without processing a sample.
inline void settle(QuillomaticProcessor& p)
{
    juce::AudioBuffer<float> empty(p.getTotalNumInputChannels(), 0);
    juce::MidiBuffer midi;
    p.processBlock(empty, midi);
}

// Runs main (and sidechain) signals through in blocks; returns the main output channels.
inline Channels render(QuillomaticProcessor& p, const Channels& main, const Channels& sidechain,
                       int blockSize)
{
    const int numMain = static_cast<int>(main.size());
    const int numSidechain = static_cast<int>(sidechain.size());
    const int length = static_cast<int>(main.front().size());
    const int numChannels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());

    Channels out(static_cast<size_t>(numMain), Signal(static_cast<size_t>(length)));
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min(blockSize, length - start);
        buffer.setSize(numChannels, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < numMain; ++c)
            buffer.copyFrom(c, 0, main[static_cast<size_t>(c)].data() + start, n);
        for (int c = 0; c < numSidechain && numMain + c < numChannels; ++c)
            buffer.copyFrom(numMain + c, 0, sidechain[static_cast<size_t>(c)].data() + start, n);

        p.processBlock(buffer, midi);

        for (int c = 0; c < numMain; ++c)
            std::copy_n(buffer.getReadPointer(c), n, out[static_cast<size_t>(c)].data() + start);
    }
    return out;
}

inline Channels render(QuillomaticProcessor& p, const Channels& main, int blockSize = 512)
{
    return render(p, main, {}, blockSize);
}

inline Signal noise(int length, int seed, float amplitude = 1.0f)
{
    juce::Random random(seed);
    Signal s(static_cast<size_t>(length));
    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return s;
}

inline Signal impulse(int length, int at, float value = 1.0f)
{
    Signal s(static_cast<size_t>(length), 0.0f);
    s[static_cast<size_t>(at)] = value;
    return s;
}

// A sine at the centre of a 2048-point bin.
inline Signal binTone(int length, double bin, float amplitude)
{
    Signal s(static_cast<size_t>(length));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * bin *
                                                       static_cast<double>(i) / quillomatic::frameSize));
    return s;
}

// The amplitude of the bin-centred component over [start, start + length).
inline double binAmplitude(const Signal& s, int start, int length, double bin)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double phase =
            2.0 * juce::MathConstants<double>::pi * bin * (start + i) / quillomatic::frameSize;
        re += s[static_cast<size_t>(start + i)] * std::cos(phase);
        im += s[static_cast<size_t>(start + i)] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / length;
}

// The largest |a[n] - b[n - delay]| over [from, to).
inline float largestDelayedError(const Signal& out, const Signal& in, int delay, int from, int to)
{
    float worst = 0.0f;
    for (int n = from; n < to; ++n)
    {
        const float expected = n - delay >= 0 ? in[static_cast<size_t>(n - delay)] : 0.0f;
        worst = std::max(worst, std::abs(out[static_cast<size_t>(n)] - expected));
    }
    return worst;
}

inline bool allFinite(const Channels& channels)
{
    for (const auto& s : channels)
        for (const float x : s)
            if (!std::isfinite(x))
                return false;
    return true;
}
} // namespace harness
