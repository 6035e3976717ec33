#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>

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

        if (!message.startsWith("JUCE Assertion failure in "))
            return;

        if (testsRunning.load())
            ADD_FAILURE() << message;
        else
            std::_Exit(EXIT_FAILURE);
    }

    std::atomic<bool> testsRunning{false};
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
