// Runs the unit tests of one category (or all) and returns the number of failures.
// usage: CorvaneTests [category]

#include "tests/TestHelpers.h"

using namespace juce;

/** Prints the runner's messages to the console (the framework sends them to the debugger). */
struct ConsoleRunner : public UnitTestRunner
{
    void logMessage (const String& message) override
    {
        if (verbose || message.contains ("FAILED") || message.startsWith ("!!!") || message.contains ("Starting"))
            std::cout << message << std::endl;
    }

    bool verbose = false;
};

int main (int argc, char* argv[])
{
    ScopedJuceInitialiser_GUI juce;
    Desktop::getInstance().setDefaultLookAndFeel (&getTestLookAndFeel());
    Environment::use (&getTestEnvironment());

    ConsoleRunner runner;
    runner.setAssertOnFailure (false);

    // A second argument picks the tests of the category whose name begins with it.
    if (argc > 2)
    {
        Array<UnitTest*> picked;

        for (auto* test : UnitTest::getTestsInCategory (argv[1]))
            if (test->getName().startsWith (argv[2]))
                picked.add (test);

        runner.runTests (picked);
    }
    else if (argc > 1)
    {
        runner.runTestsInCategory (argv[1]);
    }
    else
    {
        runner.runAllTests();
    }

    int passes = 0, failures = 0;

    for (int i = 0; i < runner.getNumResults(); ++i)
    {
        passes += runner.getResult (i)->passes;
        failures += runner.getResult (i)->failures;
    }

    std::cout << passes << " checks passed, " << failures << " failed" << std::endl;
    Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    Environment::use (nullptr);
    return failures > 0 ? 1 : 0;
}
