#include "support/ReferenceRenders.h"

#include <juce_events/juce_events.h>

#include <fftw3.h>

#include <cstring>
#include <filesystem>
#include <iostream>

namespace
{
// What another plug-in in the host might do before ours plans: measure FFTW plans of the
// sizes the engine transforms, which leaves their wisdom in the shared planner.
void measureTransformsAsAnotherPlugInWould()
{
    constexpr int n = quillomatic::frameSize;
    float* const samples = fftwf_alloc_real(n);
    fftwf_complex* const bins = fftwf_alloc_complex(n);
    const fftwf_plan plans[] = {
        fftwf_plan_dft_r2c_1d(n, samples, bins, FFTW_MEASURE),
        fftwf_plan_dft_c2r_1d(n, bins, samples, FFTW_MEASURE),
        fftwf_plan_dft_1d(n / 2, reinterpret_cast<fftwf_complex*>(samples), bins, FFTW_FORWARD, FFTW_MEASURE),
        fftwf_plan_dft_1d(n / 2, bins, reinterpret_cast<fftwf_complex*>(samples), FFTW_BACKWARD,
                          FFTW_MEASURE),
    };
    for (const auto plan : plans)
        fftwf_destroy_plan(plan);
    fftwf_free(bins);
    fftwf_free(samples);
}
} // namespace

// Renders the engine's reference scenes into the given directory. Run it on the fixture
// directory only when the engine's sound is meant to change: the engine tests compare
// against its files. With --after-measured-plans it first plans FFTW's transforms as
// another plug-in in the same host might.
int main(int argc, char** argv)
{
    const bool afterMeasuredPlans = argc == 3 && std::strcmp(argv[1], "--after-measured-plans") == 0;
    if (argc != 2 && !afterMeasuredPlans)
    {
        std::cerr << "usage: " << argv[0] << " [--after-measured-plans] <directory>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File directory(juce::File::getCurrentWorkingDirectory().getChildFile(argv[argc - 1]));
    // The tests run two renderers at once into folders of one parent that neither may find:
    // std::filesystem takes a folder that the other made meanwhile as made, where
    // juce::File::createDirectory fails.
    std::error_code error;
    std::filesystem::create_directories(directory.getFullPathName().toStdString(), error);
    if (error)
    {
        std::cerr << "cannot make " << directory.getFullPathName() << ": " << error.message() << "\n";
        return 1;
    }
    if (afterMeasuredPlans)
        measureTransformsAsAnotherPlugInWould();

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
