#pragma once

#include <hwy/targets.h>

#include <cstdint>
#include <vector>

// The instruction sets that the engine's vector loops are built for, as far as this processor
// runs them; a test runs the engine under each in turn. Processors prepared while a
// ForcedTarget lives use its instruction set.
namespace simd
{
inline std::vector<int64_t> targetsToTest()
{
    std::vector<int64_t> targets;
    const int64_t supported = hwy::SupportedTargets();
    for (const int64_t target : {HWY_AVX2, HWY_SSE4, HWY_SSSE3, HWY_SCALAR})
        if ((supported & target) != 0 || target == HWY_SCALAR) // one lane at a time runs anywhere
            targets.push_back(target);
    return targets;
}

class ForcedTarget
{
public:
    explicit ForcedTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
    ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};
} // namespace simd
