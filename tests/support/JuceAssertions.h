#pragma once

#include <juce_core/juce_core.h>

// Every JUCE assertion fails the test that raises it, except one at a location
// ("juce_File.cpp:123") that a test declares as expected, with its reason beside the call.
void tolerateJuceAssertionAt(const juce::String& fileAndLine);
