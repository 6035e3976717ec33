#include "SpectralTransform.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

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

// Measuring takes a noticeable time, so it happens once: the plans serve every instance,
// through the new-array execute functions, until the module is unloaded.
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

// Measured where possible; estimated plans are slower but always made.
template <typename Make>
fftwf_plan planWith(Make make)
{
    if (auto* plan = make(FFTW_MEASURE))
        return plan;
    return make(FFTW_ESTIMATE);
}
} // namespace

void RealTransform::prepare()
{
    // The lock is made first, so that it outlives the plans, whose destructor takes it.
    const std::scoped_lock lock(plannerLock());
    auto& plans = sharedPlans();

    if (plans.forward == nullptr || plans.inverse == nullptr)
    {
        // Measuring overwrites the arrays: scratch ones, aligned like every buffer the
        // plans will run on.
        AlignedFloats time(frameSize), spectrum(spectrumFloats), result(frameSize);
        auto* bins = reinterpret_cast<fftwf_complex*>(spectrum.data());

        if (plans.forward == nullptr)
            plans.forward = planWith([&](unsigned flags)
                                     { return fftwf_plan_dft_r2c_1d(frameSize, time.data(), bins, flags); });
        if (plans.inverse == nullptr)
            plans.inverse = planWith(
                [&](unsigned flags) { return fftwf_plan_dft_c2r_1d(frameSize, bins, result.data(), flags); });
    }

    forwardPlan = plans.forward;
    inversePlan = plans.inverse;
}

void RealTransform::forward(float* time, float* spectrum) const noexcept
{
    fftwf_execute_dft_r2c(forwardPlan, time, reinterpret_cast<fftwf_complex*>(spectrum));
}

void RealTransform::inverse(float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r(inversePlan, reinterpret_cast<fftwf_complex*>(spectrum), time);
}
} // namespace quillomatic
