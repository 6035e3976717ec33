#pragma once

namespace quillomatic
{
// The per-bin loops of the frame processing and the freeze scrub, vectorised for the
// processor they run on. Unless said otherwise every array holds numBins values, and a
// spectrum is numBins interleaved (real, imaginary) pairs. Each loop does the arithmetic of
// the scalar rule it replaces in the same order, except where said; tanh, exp, log, sin and
// cos come from the vector library, within a few ulp of the standard library's.
struct SpectralKernels
{
    const char* targetName; // the instruction set chosen, e.g. "AVX2"

    // out = in x window, over frameSize samples.
    void (*applyWindow)(const float* in, const float* window, float* out);

    // out = in x gain x window, over frameSize samples.
    void (*applyGainAndWindow)(const float* in, float gain, const float* window, float* out);

    // The magnitudes of a spectrum, also into magnitudeCopy unless it is null, and the phases
    // (fastAtan2) unless phase is null; returns the sum of the magnitudes. Unless rowsToWarm is
    // null, the cache lines of its two rows of numBins values, which a copy will soon write, are
    // fetched meanwhile.
    float (*analyse)(const float* spectrum, float* magnitude, float* magnitudeCopy, float* phase,
                     const float* const* rowsToWarm);

    // Magnitudes and phases of a spectrum.
    void (*magnitudesAndPhases)(const float* spectrum, float* magnitude, float* phase);

    // The sum of count values.
    float (*sum)(const float* values, int count);

    // Whether none of count values is a NaN or an infinity.
    bool (*allFinite)(const float* values, int count);

    // The largest absolute value of count samples, 0 for none; the samples are finite.
    float (*peak)(const float* samples, int count);

    // magnitudeToDisplayLevel of count magnitudes, to within a few ulp.
    void (*displayLevels)(const float* magnitudes, float* levels, int count);

    // The Drift leak alone: ghost = (1 - leak) ghost + leak live; out = live.
    void (*leakGhost)(const float* live, float* ghost, float* out, float leak);

    // Leak, Warp saturation, morph toward the ghost, clamp and attack/release smoothing;
    // out = smooth = the smoothed magnitude.
    void (*morph)(const float* live, float* ghost, float* smooth, float* out, float leak, float haunt,
                  float warpCubed, float liveFloor, bool frozen);

    // Whisper: the ghost's envelope in place of the processed one, by the given amount.
    void (*transferEnvelope)(float* magnitude, const float* envelope, const float* ghostEnvelope,
                             float whisper);

    // The resynthesis, in place of the live spectrum whose magnitudes are liveMagnitude:
    // the given magnitudes m with the live directions, as re and im times m / |X| (a silent bin
    // pointing along its real part's sign), ...
    void (*withLiveDirections)(const float* magnitude, const float* liveMagnitude, float* spectrum);

    // ... or with directions moved from the live ones (re / |X| and im / |X|) toward the
    // ghost's by haunt, the ghost's directions given as a spectrum or as phases.
    void (*blendTowardSpectrum)(const float* magnitude, const float* liveMagnitude,
                                const float* ghostSpectrum, float haunt, float* spectrum);
    void (*blendTowardPhases)(const float* magnitude, const float* liveMagnitude, const float* ghostPhase,
                              float haunt, float* spectrum);

    // The scrub's read: the four frames' magnitudes blended by the weights, and their phases
    // blended as unit vectors.
    void (*blendFrames)(const float* const* magnitudes, const float* const* phases, const float* weights,
                        float* magnitude, float* phase);

    // phase[k] advanced by k pi/2 and wrapped into [-pi, pi).
    void (*advancePhases)(float* phase);

    // The real transform's bins from the complex transform of half its size, in place. The
    // frame's samples, read as halfSize complex values, transform to halfSize values Z; they
    // become the numBins bins of the real spectrum X, with W = exp(-2 pi i / frameSize):
    //   X[k] = E + W^k O and X[halfSize - k] = conj(E - W^k O), where
    //   E = (Z[k] + conj(Z[halfSize - k])) / 2 and O = -i (Z[k] - conj(Z[halfSize - k])) / 2.
    // The twiddles hold W^k for k in [0, halfSize / 2].
    void (*splitSpectrum)(float* bins, const float* twiddleRe, const float* twiddleIm);

    // The inverse of splitSpectrum, doubled, in place: the halfSize complex values whose
    // inverse transform is frameSize times the frame, read as interleaved samples. As in a real
    // inverse transform, the imaginary parts of the first and the last bin are not read.
    void (*joinSpectrum)(float* bins, const float* twiddleRe, const float* twiddleIm);

    // The overlap-add of a finished frame (frameSize samples) times gain into the accumulator
    // (frameSize samples), whose first hopSize sums go to hop; the accumulator then moves on
    // by one hop and ends in zeros.
    void (*overlapAdd)(float* accumulator, const float* frame, float gain, float* hop);
};

// The loops for this processor: AVX2 where it has it, else SSE4 or SSSE3, else one lane at
// a time. Call off the audio thread: the first call asks the processor what it supports.
const SpectralKernels& selectSpectralKernels();
} // namespace quillomatic
