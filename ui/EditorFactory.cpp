#include "QuillomaticEditor.h"

// The processor's editor is made here, on the UI side, so that the engine never
// includes the UI.
juce::AudioProcessorEditor* QuillomaticProcessor::createEditor()
{
    return new QuillomaticEditor(*this);
}
