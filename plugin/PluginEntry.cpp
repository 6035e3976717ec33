#include "QuillomaticProcessor.h"

// The framework's factory entry: one new processor per plug-in instance, owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillomaticProcessor();
}
