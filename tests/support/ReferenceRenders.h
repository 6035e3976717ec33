#pragma once

#include "support/EngineHarness.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>

// Short mono scenes whose output is kept as a committed fixture, so that a change to
// the engine's arithmetic shows how far its sound moved. The renderer in
// tests/reference/ writes the fixture; the engine tests render the same scenes and compare.
namespace reference
{
using harness::Signal;

constexpr double sampleRate = 16000.0; // low, to keep the fixture small
constexpr int blockSize = 512;
constexpr int sceneLength = 32000; // samples: 2 s
constexpr int freezeStart = 14000; // samples: Freeze turns on after 0.875 s of history
constexpr int morphSidechainSeed = 21;

enum class Scene
{
    defaults,        // every parameter at its default
    sidechainMorph,  // the sidechain as the ghost, with Haunt, Warp, Drift and Whisper on
    freezeAutoscrub, // Freeze over the history, moved by the synced Autoscrub
    // At the default Haunt of 0.5 the phase blend is at its most sensitive: where the live and
    // ghost directions nearly cancel, a rounding difference turns a bin's phase.
    freezeHeld,     // the defaults with Freeze held still: the ghost's phases from the history
    sidechainGains, // the sidechain as the ghost at the default Haunt, mixed, its gains moved once
};

struct SceneInfo
{
    Scene scene;
    const char* name;
    const char* fileName; // under tests/fixtures
};

inline constexpr std::array<SceneInfo, 5> scenes{{
    {Scene::defaults, "defaults", "engine-defaults.f32"},
    {Scene::sidechainMorph, "sidechain morph", "engine-sidechain-morph.f32"},
    {Scene::freezeAutoscrub, "freeze with Autoscrub", "engine-freeze-autoscrub.f32"},
    {Scene::freezeHeld, "freeze held", "engine-freeze-held.f32"},
    {Scene::sidechainGains, "sidechain with gains", "engine-sidechain-gains.f32"},
}};

// A sung-like tone: six harmonics of a vibrato note, a syllable-rate swell and a breath of noise.
inline Signal voice(int length)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    auto breath = harness::noise(length, 17, 0.03f);
    Signal s(static_cast<size_t>(length));
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double f0 = 180.0 * (1.0 + 0.03 * std::sin(twoPi * 5.5 * t)); // Hz
        phase += twoPi * f0 / sampleRate;
        double sum = 0.0;
        for (int h = 1; h <= 6; ++h)
            sum += std::sin(h * phase) / h;
        const double swell = 0.55 + 0.45 * std::sin(twoPi * 3.0 * t);
        s[static_cast<size_t>(i)] = static_cast<float>(0.25 * swell * sum) + breath[static_cast<size_t>(i)];
    }
    return s;
}

// A different source for the sidechain: a gliding three-note chord over hiss.
inline Signal chord(int length)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    auto hiss = harness::noise(length, morphSidechainSeed, 0.08f);
    Signal s(static_cast<size_t>(length));
    double phases[3] = {};
    const double notes[3] = {300.0, 377.0, 449.0}; // Hz
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double glide = 1.0 + 0.25 * t / (length / sampleRate);
        double sum = 0.0;
        for (int n = 0; n < 3; ++n)
        {
            phases[n] += twoPi * notes[n] * glide / sampleRate;
            sum += std::sin(phases[n]);
        }
        const double tremolo = 0.7 + 0.3 * std::sin(twoPi * 1.5 * t);
        s[static_cast<size_t>(i)] = static_cast<float>(0.15 * tremolo * sum) + hiss[static_cast<size_t>(i)];
    }
    return s;
}

// Renders a scene through a processor that the caller made, mono in and out; the
// sidechain scenes have a mono sidechain.
inline Signal render(Scene scene, QuillomaticProcessor& p)
{
    using harness::setParameter;
    const Signal main = voice(sceneLength);

    switch (scene)
    {
        case Scene::defaults:
            harness::prepare(p, 1, 0, sampleRate, blockSize);
            return harness::render(p, {main}, blockSize)[0];

        case Scene::sidechainMorph:
            harness::prepare(p, 1, 1, sampleRate, blockSize);
            setParameter(p, "source", 1.0f);
            setParameter(p, "haunt", 0.8f);
            setParameter(p, "warp", 0.6f);
            setParameter(p, "drift", 0.5f);
            setParameter(p, "whisper", 0.7f);
            return harness::render(p, {main}, {chord(sceneLength)}, blockSize)[0];

        case Scene::sidechainGains:
        {
            harness::prepare(p, 1, 1, sampleRate, blockSize);
            setParameter(p, "source", 1.0f);
            setParameter(p, "dryWet", 0.7f);
            setParameter(p, "inputGain", 3.0f);
            setParameter(p, "scGain", -6.0f);
            setParameter(p, "outputGain", -4.5f);
            const Signal side = chord(sceneLength);
            const auto half = [](const Signal& s, bool second)
            {
                const auto middle = s.begin() + sceneLength / 2;
                return second ? Signal(middle, s.end()) : Signal(s.begin(), middle);
            };

            Signal out = harness::render(p, {half(main, false)}, {half(side, false)}, blockSize)[0];
            setParameter(p, "inputGain", -2.0f);
            setParameter(p, "scGain", 4.0f);
            setParameter(p, "outputGain", 1.5f);
            const Signal rest = harness::render(p, {half(main, true)}, {half(side, true)}, blockSize)[0];
            out.insert(out.end(), rest.begin(), rest.end());
            return out;
        }

        case Scene::freezeAutoscrub:
        case Scene::freezeHeld:
        default:
        {
            harness::prepare(p, 1, 0, sampleRate, blockSize);
            const bool autoscrub = scene == Scene::freezeAutoscrub;
            if (autoscrub)
            {
                setParameter(p, "haunt", 0.8f);
                setParameter(p, "release", 5.0f); // a quarter bar
                setParameter(p, "wobbleShape", 0.0f);
            }
            const Signal before(main.begin(), main.begin() + freezeStart);
            const Signal after(main.begin() + freezeStart, main.end());

            Signal out = harness::render(p, {before}, blockSize)[0];
            setParameter(p, "seance", autoscrub ? 0.6f : 0.5f);
            const Signal frozen = harness::render(p, {after}, blockSize)[0];
            out.insert(out.end(), frozen.begin(), frozen.end());
            return out;
        }
    }
}

// The fixture format: the samples as raw little-endian 32-bit floats.
inline bool write(const juce::File& file, const Signal& s)
{
    return file.replaceWithData(s.data(), s.size() * sizeof(float));
}

inline Signal read(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return {};
    Signal s(data.getSize() / sizeof(float));
    std::memcpy(s.data(), data.getData(), s.size() * sizeof(float));
    return s;
}
} // namespace reference
