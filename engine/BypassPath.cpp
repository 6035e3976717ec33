#include "QuillomaticProcessor.h"

#include <algorithm>

using namespace quillomatic;

namespace
{
// Runs one channel of the block through a delay line that is read before it is
// written, so the delay is exactly the line's length.
template <typename PerSample>
void walkLine(std::vector<float>& line, int startPos, int numSamples, PerSample&& perSample)
{
    int pos = startPos;
    for (int i = 0; i < numSamples; ++i)
    {
        perSample(line[static_cast<size_t>(pos)], i);
        if (++pos == bypassLineLength)
            pos = 0;
    }
}

int advance(int pos, int numSamples)
{
    return static_cast<int>((static_cast<long long>(pos) + numSamples) % bypassLineLength);
}
} // namespace

void QuillomaticProcessor::primeBypassLines(const juce::AudioBuffer<float>& buffer, int numChannels)
{
    if (bypassDelay.empty())
        return;

    const int numSamples = buffer.getNumSamples();
    const int n = juce::jmin(static_cast<int>(bypassDelay.size()), numChannels, buffer.getNumChannels());

    // Copied in runs up to the line's end; a block longer than the line wraps more than once
    // and leaves its last samples there.
    for (int c = 0; c < n; ++c)
    {
        const float* in = buffer.getReadPointer(c);
        float* const line = bypassDelay[static_cast<size_t>(c)].data();
        for (int done = 0, pos = bypassDelayPos; done < numSamples;)
        {
            const int run = juce::jmin(numSamples - done, bypassLineLength - pos);
            std::copy_n(in + done, run, line + pos);
            done += run;
            pos = pos + run == bypassLineLength ? 0 : pos + run;
        }
    }

    bypassDelayPos = advance(bypassDelayPos, numSamples);
}

void QuillomaticProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numOutputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    const int n = juce::jmin(static_cast<int>(bypassDelay.size()), numOutputs);

    if (n <= 0)
        return; // not prepared: the input plays through as it came

    for (int c = 0; c < n; ++c)
    {
        float* io = buffer.getWritePointer(c);
        walkLine(bypassDelay[static_cast<size_t>(c)], bypassDelayPos, numSamples,
                 [io](float& slot, int i)
                 {
                     const float delayed = slot;
                     slot = io[i];
                     io[i] = delayed;
                 });
    }

    bypassDelayPos = advance(bypassDelayPos, numSamples);

    for (int c = n; c < numOutputs; ++c)
        buffer.clear(c, 0, numSamples);
}
