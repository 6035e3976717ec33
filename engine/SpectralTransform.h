#pragma once

#include "EngineConstants.h"
#include "SpectralKernels.h"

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
// imaginary) as spectrumFloats floats, and back. Each runs FFTW's complex transform of half
// the size on the samples taken in pairs and splits or joins its spectrum with the vector
// loops. The plans are estimated, never measured: a measured plan is picked by timing, so
// another process might pick another one, which rounds differently. They are made once per
// process and shared by every instance and channel.
class RealTransform
{
public:
    // Finds the process's plans, making them on the first call. Never on the audio thread.
    void prepare(const SpectralKernels& kernels);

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
    const SpectralKernels* kernels = nullptr;
    const float* twiddleRe = nullptr;
    const float* twiddleIm = nullptr;
};
} // namespace quillomatic
