#include "QuillomaticEditor.h"

void QuillomaticEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFF0D0818));
}

void QuillomaticEditor::paintOverChildren(juce::Graphics&) {}
