#pragma once

#include "clap/ClapHost.h"
#include "clap/JuceMessages.h"

#include <gtest/gtest.h>

// A host with every extension, the built module, and one instance of its plug-in. Every
// test ends by checking that the plug-in kept the thread rules in its calls to the host
// and that its JUCE reported no failed assertion.
class ClapPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.ok()) << module.error;
        ASSERT_TRUE(instance.ok());
    }

    void TearDown() override
    {
        for (const auto& violation : host.violations())
            ADD_FAILURE() << "called on the wrong thread: " << violation;
        EXPECT_EQ(clapTest::juceReportsSoFar(), juceReportsBefore) << "JUCE's reports on standard error";
    }

    const int juceReportsBefore = clapTest::juceReportsSoFar();

    clapTest::TestHost host;
    clapTest::LoadedModule module{QUILLOMATIC_CLAP_MODULE};
    clapTest::Instance instance{module, host};
};
