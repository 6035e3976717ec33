#include "support/ProcessorAccess.h"
#include "support/ReferenceRenders.h"
#include "support/SimdTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
// How far a render lies from the reference: the RMS of the difference over the
// reference's RMS, and the largest sample error over the reference's peak.
struct Difference
{
    double rmsRatio = 0.0;
    double peakRatio = 0.0;
    double referenceRms = 0.0;
};

Difference differenceOf(const reference::Signal& out, const reference::Signal& ref)
{
    double errorEnergy = 0.0, energy = 0.0, largestError = 0.0, peak = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        const double error = static_cast<double>(out[i]) - ref[i];
        errorEnergy += error * error;
        energy += static_cast<double>(ref[i]) * ref[i];
        largestError = std::max(largestError, std::abs(error));
        peak = std::max(peak, std::abs(static_cast<double>(ref[i])));
    }
    const double rms = std::sqrt(energy / static_cast<double>(ref.size()));
    return {std::sqrt(errorEnergy / energy), largestError / peak, rms};
}

// Float rounding may move the sound this far from the committed render, no further.
constexpr double rmsTolerance = 5.0e-5;  // -86 dB
constexpr double peakTolerance = 5.0e-4; // of the reference's peak

// Under every instruction set the engine may choose: the shipped module runs on any x86-64.
TEST(Reference, EveryScenesOutputStaysWithinRoundingOfTheCommittedRender)
{
    for (const int64_t target : simd::targetsToTest())
    {
        const simd::ForcedTarget forced(target);
        const char* const name = hwy::TargetName(target);
        SCOPED_TRACE(name);

        for (const auto& info : reference::scenes)
        {
            SCOPED_TRACE(info.name);
            const auto ref =
                reference::read(juce::File(QUILLOMATIC_FIXTURES_DIR).getChildFile(info.fileName));
            ASSERT_EQ(ref.size(), static_cast<size_t>(reference::sceneLength)) << "fixture " << info.fileName;

            QuillomaticProcessor p;
            const auto out = reference::render(info.scene, p);
            ASSERT_STREQ(Access::kernels(p).targetName, name)
                << "the engine runs the instruction set asked for";
            ASSERT_EQ(out.size(), ref.size());
            ASSERT_TRUE(harness::allFinite({out}));

            const auto d = differenceOf(out, ref);
            std::cout << "[ reference ] " << name << ", " << info.name << ": RMS ratio " << d.rmsRatio
                      << ", largest error " << d.peakRatio << " of the peak\n";
            EXPECT_GT(d.referenceRms, 0.01) << "a silent scene would match anything quiet";
            EXPECT_LE(d.rmsRatio, rmsTolerance);
            EXPECT_LE(d.peakRatio, peakTolerance);

            if (info.scene == reference::Scene::freezeAutoscrub)
            {
                EXPECT_NE(p.wobbleScrubOffset.load(), 0.0f) << "the scene ends with the Autoscrub moving";
            }
        }
    }
}
} // namespace
