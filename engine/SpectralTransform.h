#pragma once

#include "EngineConstants.h"

struct fftwf_plan_s;

namespace quillomatic
{
// Floats of 2 interleaved (real, imaginary) bins of a frame's spectrum.
inline constexpr int spectrumFloats = 2 * numBins;

// A fixed number of floats, zeroed, on storage aligned as FFTW's vector code wants it.
// Every buffer that the transforms read or write must come from here: FFTW runs a plan
// only on arrays aligned like the ones it was made for.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats(int size);
    ~AlignedFloats();

    AlignedFloats(AlignedFloats&& other) noexcept;
    AlignedFloats& operator=(AlignedFloats&& other) noexcept;
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;

    float* data() noexcept { return storage; }
    const float* data() const noexcept { return storage; }
    int size() const noexcept { return length; }

private:
    float* storage = nullptr;
    int length = 0;
};

// The frame's real transforms: frameSize samples to numBins bins, interleaved (real,
// imaginary) as spectrumFloats floats, and back. The plans are measured once per process,
// under one lock, and shared by every instance and channel.
class RealTransform
{
public:
    // Makes the process's plans on the first call, which takes a while, and finds them on
    // every later one. Never on the audio thread.
    void prepare();

    // time: frameSize floats; spectrum: spectrumFloats floats; both AlignedFloats.
    void forward(float* time, float* spectrum) const noexcept;

    // Leaves frameSize times the signal in time (multiply by inverseScale for the signal
    // itself) and overwrites the spectrum.
    void inverse(float* spectrum, float* time) const noexcept;

    // The pair forward then inverse, scaled by this, gives its input back.
    static constexpr float inverseScale = 1.0f / static_cast<float>(frameSize);

private:
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace quillomatic
