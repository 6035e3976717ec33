#include "support/JuceAssertions.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// Turns every JUCE assertion into a failure: during a test it fails that test,
// after the tests (the leak detector reports at static destruction) it ends the
// process with an error.
class AssertionFailingLogger final : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        std::cerr << message << std::endl;

        const juce::String prefix("JUCE Assertion failure in ");
        if (!message.startsWith(prefix) || isTolerated(message.substring(prefix.length())))
            return;

        if (testsRunning.load())
            ADD_FAILURE() << message;
        else
            std::_Exit(EXIT_FAILURE);
    }

    void tolerate(const juce::String& location)
    {
        const std::scoped_lock lock(mutex);
        tolerated.push_back(location);
    }

    std::atomic<bool> testsRunning{false};

private:
    bool isTolerated(const juce::String& location)
    {
        const std::scoped_lock lock(mutex);
        return std::find(tolerated.begin(), tolerated.end(), location) != tolerated.end();
    }

    std::mutex mutex;
    std::vector<juce::String> tolerated; // not a StringArray: the leak detector would count it
};

// The logger must outlive every static object, since JUCE's leak detector reports
// while they are destroyed: it is built in static storage and never destroyed.
AssertionFailingLogger& theLogger()
{
    alignas(AssertionFailingLogger) static unsigned char storage[sizeof(AssertionFailingLogger)];
    static auto* logger = new (storage) AssertionFailingLogger();
    return *logger;
}

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

void tolerateJuceAssertionAt(const juce::String& fileAndLine)
{
    theLogger().tolerate(fileAndLine);
}

int main(int argc, char** argv)
{
    // A non-null factory marks the process as an application, so that JUCE installs
    // its own X error handlers instead of Xlib's, which end the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    auto& logger = theLogger();
    juce::Logger::setCurrentLogger(&logger);

    ::testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        logger.testsRunning = true;
        result = RUN_ALL_TESTS();
        logger.testsRunning = false;
    }
    return result;
}
