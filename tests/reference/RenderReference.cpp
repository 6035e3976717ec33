#include "support/ReferenceRenders.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Renders the engine's reference scenes into the given fixture directory. Run it only
// when the engine's sound is meant to change: the engine tests compare against its files.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <fixture directory>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File directory(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    for (const auto& info : reference::scenes)
    {
        QuillomaticProcessor processor;
        const auto output = reference::render(info.scene, processor);
        const auto file = directory.getChildFile(info.fileName);
        if (!reference::write(file, output))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << info.name << ": " << output.size() << " samples -> " << file.getFullPathName() << "\n";
    }
    return 0;
}
