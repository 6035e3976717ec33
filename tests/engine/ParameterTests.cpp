/*
 * Checks the processor's parameter list against a table written in creation order, covering IDs,
 * names, ranges, steps, skew, defaults and choice lists, plus the common flags every parameter
 * must carry. A second test sets plain values through the normalised interface and reads them back
 * from the tree, confirming that each parameter snaps to its step. Adding, removing or reordering
 * a parameter fails the first test until the table matches.
 */
#include "QuillomaticProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// One expected parameter. A float row leaves choices empty, and a choice row leaves the float
// fields at zero; the emptiness of choices is what tells the two kinds apart.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Float parameters: range and default in the parameter's units.
    float start, end, interval, skew, defaultValue;
    // Choice parameters: the choices; empty for a float parameter.
    juce::StringArray choices;
    // The default as the host sees it, on the 0 to 1 scale after skew.
    float normalisedDefault;
};

ParameterRow floatRow(const char* id, const char* name, float start, float end, float interval, float skew,
                      float defaultValue, float normalisedDefault)
{
    return {id, name, start, end, interval, skew, defaultValue, {}, normalisedDefault};
}

ParameterRow choiceRow(const char* id, const char* name, juce::StringArray choices)
{
    return {id, name, 0, 0, 0, 0, 0, std::move(choices), 0.0f};
}

std::vector<ParameterRow> expectedTable()
{
    // JUCE's skew maps a plain value v to ((v - start) / (end - start))^skew, so 250 ms on 1 to
    // 4000 with skew 0.35 gives (249 / 3999)^0.35.
    const float freeRateDefault = std::pow((250.0f - 1.0f) / 3999.0f, 0.35f);
    // 0 dB on the range -24 to 12 sits 24/36 of the way up.
    const float zeroDecibels = 2.0f / 3.0f;
    return {
        floatRow("haunt", "Haunt", 0, 1, 0.01f, 1, 0.5f, 0.5f),
        floatRow("drift", "Drift", 0, 1, 0.01f, 1, 0, 0),
        floatRow("warp", "Warp", 0, 1, 0.01f, 1, 0, 0),
        floatRow("whisper", "Whisper", 0, 1, 0.01f, 1, 0, 0),
        choiceRow("source", "Source", {"Input", "Sidechain"}),
        floatRow("seance", "Freeze", 0, 1, 0.01f, 1, 0, 0),
        floatRow("release", "Wobble", 0, 7, 1, 1, 0, 0),
        choiceRow("wobbleShape", "Wobble Shape", {"Triangle", "Saw Up", "Saw Down"}),
        choiceRow("wobbleMode", "Wobble Mode", {"Sync", "Free"}),
        floatRow("wobbleFreeMs", "Wobble Free Rate", 1, 4000, 0, 0.35f, 250, freeRateDefault),
        floatRow("inputGain", "Input Gain", -24, 12, 0.1f, 1, 0, zeroDecibels),
        floatRow("outputGain", "Output Gain", -24, 12, 0.1f, 1, 0, zeroDecibels),
        floatRow("scGain", "SC Gain", -24, 12, 0.1f, 1, 0, zeroDecibels),
        floatRow("dryWet", "Dry/Wet", 0, 1, 0.01f, 1, 1, 1),
    };
}

TEST(Parameters, MatchTheTableInCreationOrder)
{
    QuillomaticProcessor processor;
    const auto& params = processor.getParameters();
    const auto table = expectedTable();
    ASSERT_EQ(params.size(), static_cast<int>(table.size()));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = table[static_cast<size_t>(i)];
        SCOPED_TRACE(row.id);

        // Every parameter must be ranged, whatever its kind, so the shared checks apply to all of
        // them.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterIndex(), i);
        EXPECT_EQ(ranged->getParameterID(), row.id);
        EXPECT_EQ(ranged->getName(100), row.name);
        EXPECT_EQ(ranged->getLabel(), "");
        EXPECT_EQ(ranged->getVersionHint(), 1);
        EXPECT_EQ(ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
        EXPECT_FALSE(ranged->isOrientationInverted());
        EXPECT_NEAR(ranged->getDefaultValue(), row.normalisedDefault, 1e-6f);
        // The current value is checked as well as the stated default, so a fresh processor must
        // start at its defaults.
        EXPECT_NEAR(ranged->getValue(), row.normalisedDefault, 1e-6f);
        // Looking up the ID in the tree must return the same object as the list entry.
        EXPECT_EQ(processor.parameters.getParameter(row.id), ranged);

        if (row.choices.isEmpty())
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*>(ranged);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->range.start, row.start);
            EXPECT_EQ(p->range.end, row.end);
            EXPECT_EQ(p->range.interval, row.interval);
            EXPECT_EQ(p->range.skew, row.skew);
            EXPECT_FALSE(p->range.symmetricSkew);
            EXPECT_EQ(p->get(), row.defaultValue);
            EXPECT_EQ(processor.parameters.getRawParameterValue(row.id)->load(), row.defaultValue);
        }
        else
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*>(ranged);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->choices, row.choices);
            // Choices start at their first entry, and the raw tree value holds that index as a
            // float.
            EXPECT_EQ(p->getIndex(), 0);
            EXPECT_EQ(processor.parameters.getRawParameterValue(row.id)->load(), 0.0f);
        }
    }
}

TEST(Parameters, SnapToTheirSteps)
{
    QuillomaticProcessor processor;
    auto& tree = processor.parameters;

    const struct
    {
        const char* id;
        float plainRequest;
        float plainResult;
    } cases[] = {
        {"release", 3.4f, 3.0f},
        {"release", 3.6f, 4.0f},
        {"inputGain", 1.234f, 1.2f},
        {"outputGain", -7.77f, -7.8f},
        {"wobbleFreeMs", 123.456f, 123.456f},
        {"wobbleFreeMs", 1.0f, 1.0f},
        {"wobbleFreeMs", 4000.0f, 4000.0f},
    };

    for (const auto& c : cases)
    {
        auto* p = tree.getParameter(c.id);
        // Requests go through convertTo0to1, so snapping must happen when a normalised value is
        // set, as a host would set it.
        p->setValueNotifyingHost(p->convertTo0to1(c.plainRequest));
        // Release has a step of 1 and the gains a step of 0.1, so 3.6 becomes 4 and -7.77 becomes
        // -7.8. wobbleFreeMs has interval 0, so values, including both ends, pass through
        // unchanged.
        EXPECT_NEAR(tree.getRawParameterValue(c.id)->load(), c.plainResult, 1e-3f)
            << c.id << " " << c.plainRequest;
    }
}
} // namespace
