#pragma once

#include "EditorTestSupport.h"
#include "Parameters.h"

#include <cmath>
#include <functional>

// Scenes for pictures of the editor: the display fed by the engine as it plays a test
// signal, and the window as a user sees it.
namespace uitest
{
// Prepares the processor (stereo, stereo sidechain, 48 kHz) and plays a rising tone sweep
// with noise on the sidechain through it, ticking the editor every 33 ms of audio. Before
// each tick, beforeTick may change parameters; it is given the time played, in seconds.
inline void playTestSignal(QuillomaticProcessor& processor, QuillomaticEditorTestAccess& access,
                           double seconds, const std::function<void(double)>& beforeTick = {})
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    harness::prepare(processor, 2, 2, sampleRate, blockSize);

    const int length = static_cast<int>(seconds * sampleRate);
    harness::Signal sweep(static_cast<size_t>(length));
    double phase = 0.0;
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        const double frequency = 120.0 * std::pow(6000.0 / 120.0, t); // Hz
        phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        sweep[i] =
            0.45f * static_cast<float>(std::sin(phase)) + 0.02f * static_cast<float>(std::sin(0.37 * phase));
    }
    const auto sidechain = harness::noise(length, 7, 0.25f);

    const int samplesPerTick = static_cast<int>(sampleRate * 0.033);
    int untilTick = samplesPerTick;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min(blockSize, length - start);
        const auto slice = [start, n](const harness::Signal& s)
        { return harness::Signal(s.begin() + start, s.begin() + start + n); };
        harness::render(processor, {slice(sweep), slice(sweep)}, {slice(sidechain), slice(sidechain)}, n);
        untilTick -= n;
        if (untilTick <= 0)
        {
            if (beforeTick)
                beforeTick((start + n) / sampleRate);
            access.tick();
            untilTick += samplesPerTick;
        }
    }
}

// Plays the test signal with the Autoscrub at one cycle a bar (a wide swing), and Freeze
// coming on once the history holds more than a bar: the trail runs at the end.
inline void playWithTheTrailRunning(EditorFixture& fixture)
{
    fixture.set(quillomatic::ParamIDs::release, 7.0f);
    playTestSignal(fixture.processor, fixture.access, 4.5,
                   [&fixture](double time)
                   {
                       if (time > 2.5)
                           fixture.set(quillomatic::ParamIDs::seance, 0.55f);
                   });
}

// The editor in a window on the desktop at a given width, its timer stopped.
struct EditorOnScreen : EditorFixture
{
    explicit EditorOnScreen(int width = 640)
    {
        editor->setSize(width, width * 540 / 640);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    ~EditorOnScreen() { editor->removeFromDesktop(); }

    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }
};
} // namespace uitest
