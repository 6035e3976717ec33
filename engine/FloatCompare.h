#pragma once

#include <functional>

namespace quillomatic
{
// True when two values are the same number. For the places where an exact match is
// meant (a gain of exactly 1, a value that was never touched), so that the warning on
// float equality still catches the accidental ones. JUCE 8 has juce::exactlyEqual;
// JUCE 7 has no such helper.
template <typename Type>
constexpr bool exactlyEqual(Type a, Type b) noexcept
{
    return std::equal_to<Type>{}(a, b);
}
} // namespace quillomatic
