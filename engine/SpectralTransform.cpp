#include "SpectralTransform.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#if QUILLOMATIC_FFTW_THREADS
#include <dlfcn.h>
#endif

namespace quillomatic
{
AlignedFloats::AlignedFloats(int size)
    : storage(fftwf_alloc_real(static_cast<size_t>(size)))
    , length(size)
{
    if (storage == nullptr)
        throw std::bad_alloc();
    std::memset(storage, 0, static_cast<size_t>(size) * sizeof(float));
}

AlignedFloats::~AlignedFloats()
{
    fftwf_free(storage);
}

AlignedFloats::AlignedFloats(AlignedFloats&& other) noexcept
    : storage(std::exchange(other.storage, nullptr))
    , length(std::exchange(other.length, 0))
{
}

AlignedFloats& AlignedFloats::operator=(AlignedFloats&& other) noexcept
{
    if (this != &other)
    {
        fftwf_free(storage);
        storage = std::exchange(other.storage, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

namespace
{
// FFTW's planner is not thread-safe, and hosts prepare several instances at once.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Estimated plans are chosen by rules, the same in every process on one processor. FFTW
// also takes a plan from the wisdom of an earlier, more patient planning of the same
// problem, which another plug-in in the host may have measured; asking to conserve memory
// keeps such wisdom out, and changes nothing in the plans chosen for this size.
constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_CONSERVE_MEMORY;

// The plans serve every instance, through the new-array execute functions, until the
// module is unloaded.
struct SharedPlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~SharedPlans()
    {
        const std::scoped_lock lock(plannerLock());
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (inverse != nullptr)
            fftwf_destroy_plan(inverse);
    }
};

SharedPlans& sharedPlans()
{
    static SharedPlans plans;
    return plans;
}

// W^k = exp(-2 pi i k / frameSize) for the split and join, k in [0, halfSize / 2].
struct Twiddles
{
    std::array<float, halfSize / 2 + 1> re{}, im{};

    Twiddles()
    {
        for (size_t k = 0; k < re.size(); ++k)
        {
            const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(k) / frameSize;
            re[k] = static_cast<float>(std::cos(angle));
            im[k] = static_cast<float>(std::sin(angle));
        }
    }
};

const Twiddles& twiddles()
{
    static const Twiddles table;
    return table;
}

#if QUILLOMATIC_FFTW_THREADS
// Other plug-ins in the host may plan with the same shared FFTW; this makes FFTW's planner
// take a lock of its own around every planning, theirs included.
void makeThePlannerThreadSafe()
{
    static const bool made = []
    {
        fftwf_make_planner_thread_safe();
        // That lock lives in FFTW's threads library, which the others' planning goes on
        // calling after this module is unloaded: it stays loaded for good.
        Dl_info library{};
        if (dladdr(reinterpret_cast<void*>(&fftwf_make_planner_thread_safe), &library) != 0 &&
            library.dli_fname != nullptr)
            dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return true;
    }();
    static_cast<void>(made);
}
#else
// The library is linked into the module alone: no one else plans with it.
void makeThePlannerThreadSafe() {}
#endif
} // namespace

void RealTransform::prepare(const SpectralKernels& vectorLoops)
{
    // The lock is made first, so that it outlives the plans, whose destructor takes it.
    const std::scoped_lock lock(plannerLock());
    makeThePlannerThreadSafe();
    auto& plans = sharedPlans();

    if (plans.forward == nullptr || plans.inverse == nullptr)
    {
        // Aligned like every buffer the plans will run on, and out of place like them.
        AlignedFloats time(frameSize), spectrum(spectrumFloats);
        auto* samples = reinterpret_cast<fftwf_complex*>(time.data());
        auto* bins = reinterpret_cast<fftwf_complex*>(spectrum.data());

        if (plans.forward == nullptr)
            plans.forward = fftwf_plan_dft_1d(halfSize, samples, bins, FFTW_FORWARD, planFlags);
        if (plans.inverse == nullptr)
            plans.inverse = fftwf_plan_dft_1d(halfSize, bins, samples, FFTW_BACKWARD, planFlags);
        if (plans.forward == nullptr || plans.inverse == nullptr)
            throw std::bad_alloc(); // estimating fails only when memory does
    }

    forwardPlan = plans.forward;
    inversePlan = plans.inverse;
    kernels = &vectorLoops;
    twiddleRe = twiddles().re.data();
    twiddleIm = twiddles().im.data();
}

void RealTransform::forward(float* time, float* spectrum) const noexcept
{
    fftwf_execute_dft(forwardPlan, reinterpret_cast<fftwf_complex*>(time),
                      reinterpret_cast<fftwf_complex*>(spectrum));
    kernels->splitSpectrum(spectrum, twiddleRe, twiddleIm);
}

void RealTransform::inverse(float* spectrum, float* time) const noexcept
{
    kernels->joinSpectrum(spectrum, twiddleRe, twiddleIm);
    fftwf_execute_dft(inversePlan, reinterpret_cast<fftwf_complex*>(spectrum),
                      reinterpret_cast<fftwf_complex*>(time));
}
} // namespace quillomatic
