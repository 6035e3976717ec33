#include "ui/EditorScreens.h"

#include <iostream>

// Draws the README's picture of the editor: the window at its design size, its display
// fed by the engine playing a tone sweep. Usage: quillomatic_editor_screenshot <file.png>
namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <file.png>\n";
        return 2;
    }

    // A non-null factory lets JUCE install its own X error handlers instead of Xlib's.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;

    namespace id = quillomatic::ParamIDs;
    uitest::EditorOnScreen on;
    on.set(id::haunt, 0.3f);
    on.set(id::whisper, 0.4f);
    on.set(id::drift, 0.25f);
    uitest::playTestSignal(on.processor, on.access, 2.0);

    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(on.snapshot(), out))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << file.getFullPathName() << "\n";
    return 0;
}
