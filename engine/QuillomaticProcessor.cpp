/*
 * Sets up the processor: a stereo main input and output, a stereo sidechain input and the
 * parameter tree. Once, at construction, it also stores the pointers to the tree's raw values,
 * each parameter's range and default, the bin each display band reads and the analysis window's
 * table. The rest answers the framework's fixed questions: no MIDI, no tail, an editor, one
 * program, and which bus layouts are accepted.
 */
#include "QuillomaticProcessor.h"

#include <algorithm>

using namespace quillomatic;

QuillomaticProcessor::QuillomaticProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , parameters(*this, nullptr, juce::Identifier("Parameters"), createParameterLayout())
{
    // Cached once, so the audio thread reads each parameter's atomic without looking it up by id.
    hauntParam = parameters.getRawParameterValue(ParamIDs::haunt);
    driftParam = parameters.getRawParameterValue(ParamIDs::drift);
    warpParam = parameters.getRawParameterValue(ParamIDs::warp);
    whisperParam = parameters.getRawParameterValue(ParamIDs::whisper);
    sourceParam = parameters.getRawParameterValue(ParamIDs::source);
    seanceParam = parameters.getRawParameterValue(ParamIDs::seance);
    releaseParam = parameters.getRawParameterValue(ParamIDs::release);
    wobbleShapeParam = parameters.getRawParameterValue(ParamIDs::wobbleShape);
    wobbleModeParam = parameters.getRawParameterValue(ParamIDs::wobbleMode);
    wobbleFreeMsParam = parameters.getRawParameterValue(ParamIDs::wobbleFreeMs);
    inputGainParam = parameters.getRawParameterValue(ParamIDs::inputGain);
    outputGainParam = parameters.getRawParameterValue(ParamIDs::outputGain);
    dryWetParam = parameters.getRawParameterValue(ParamIDs::dryWet);
    scGainParam = parameters.getRawParameterValue(ParamIDs::scGain);

    // Each id must exist in the layout, since the lambda dereferences whatever getParameter
    // returns.
    const auto boundsFor = [this](const char* id) { return boundsOf(*parameters.getParameter(id)); };
    parameterBounds.haunt = boundsFor(ParamIDs::haunt);
    parameterBounds.drift = boundsFor(ParamIDs::drift);
    parameterBounds.warp = boundsFor(ParamIDs::warp);
    parameterBounds.whisper = boundsFor(ParamIDs::whisper);
    parameterBounds.source = boundsFor(ParamIDs::source);
    parameterBounds.seance = boundsFor(ParamIDs::seance);
    parameterBounds.release = boundsFor(ParamIDs::release);
    parameterBounds.wobbleShape = boundsFor(ParamIDs::wobbleShape);
    parameterBounds.wobbleMode = boundsFor(ParamIDs::wobbleMode);
    parameterBounds.wobbleFreeMs = boundsFor(ParamIDs::wobbleFreeMs);
    parameterBounds.inputGain = boundsFor(ParamIDs::inputGain);
    parameterBounds.outputGain = boundsFor(ParamIDs::outputGain);
    parameterBounds.scGain = boundsFor(ParamIDs::scGain);
    parameterBounds.dryWet = boundsFor(ParamIDs::dryWet);

    // Precomputed so the audio thread need not map bands to bins per frame: band 0 reads bin 0 and
    // band 63 reads bin 974.
    for (int band = 0; band < displayBands; ++band)
        displayBandBins[static_cast<size_t>(band)] = displayBandBin(band);

    // The analysis window's values, for the vector loops.
    std::fill_n(windowTable.data(), frameSize, 1.0f);
    // Multiplying a table of ones by the window leaves the window's own values. prepareToPlay's
    // overlap-add gain reads this table, so it has to be filled here first.
    fftWindow.multiplyWithWindowingTable(windowTable.data(), static_cast<size_t>(frameSize));

    // Neither the sample rate nor the block size changes the latency, and a host may read it
    // before it activates the plug-in, once and for good.
    setLatencySamples(engineLatencySamples);
}

QuillomaticProcessor::~QuillomaticProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuillomaticProcessor::createParameterLayout()
{
    return createQuillomaticParameterLayout();
}

const juce::String QuillomaticProcessor::getName() const
{
    return "Quillomatic";
}

void QuillomaticProcessor::releaseResources()
{
    // Buffers stay allocated: processing may resume without a new preparation.
}

double QuillomaticProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QuillomaticProcessor::acceptsMidi() const
{
    return false;
}

bool QuillomaticProcessor::producesMidi() const
{
    return false;
}

bool QuillomaticProcessor::hasEditor() const
{
    return true;
}

// There is one fixed program: its number is always 0, switching and renaming do nothing, and only
// index 0 has a name.
int QuillomaticProcessor::getNumPrograms()
{
    return 1;
}

int QuillomaticProcessor::getCurrentProgram()
{
    return 0;
}

void QuillomaticProcessor::setCurrentProgram(int) {}

// The wrapper lists the one program to hosts, which show and validate its name.
const juce::String QuillomaticProcessor::getProgramName(int index)
{
    return index == 0 ? "Default" : juce::String();
}

void QuillomaticProcessor::changeProgramName(int, const juce::String&) {}

// Accepts a layout whose main output is mono or stereo and whose main input is the same set, so
// mono in with stereo out is refused. The sidechain, the second input bus, may be missing or
// disabled, or else must be mono or stereo. A stereo main with a mono sidechain is accepted, and a
// 5.1 sidechain is refused.
bool QuillomaticProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (!isMonoOrStereo(out) || in != out)
        return false;

    // A layout may list only the main input, so the sidechain is checked only when a second input
    // bus exists.
    if (layouts.inputBuses.size() >= 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference(1);
        if (sidechain.size() > 0 && !isMonoOrStereo(sidechain))
            return false;
    }

    return true;
}
