// Measures the setup log, the search for earlier installations and an installation, under Wine.
// usage: CorvaneBench [log|search|install]

#include "tests/TestHelpers.h"
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFiles.h"
#include "wizard/ProgressComponent.h"

#include <iostream>

using namespace juce;

void installTestQuitHandler();

namespace
{
double nowMs() { return Time::getMillisecondCounterHiRes(); }

/** Adds 20,000 lines and prints the time per line for the first and the last thousand, with the
    log window hidden and shown. The line repeats, so the 50 ms progress pause never runs. */
void benchmarkSetupLog()
{
    constexpr int numLines = 20000, window = 1000;
    const String line ("Create File: C:\\Program Files\\Common Files\\VST3\\Velmora\\Aurelex.vst3");

    for (auto revealed : { false, true })
    {
        ProgramUnderTest::Embedded program;
        program->setSize (800, 600);

        if (revealed)
            program->mouseDown (makeMouseDown (*program.content, ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::altModifier)));

        double first = 0, last = 0;

        for (int i = 0; i < numLines; ++i)
        {
            auto start = nowMs();
            program->addLogLine (line);
            auto elapsed = nowMs() - start;

            if (i < window)
                first += elapsed;
            else if (i >= numLines - window)
                last += elapsed;
        }

        std::cout << "setup log, window " << (revealed ? "shown " : "hidden") << ": "
                  << String (first * 1000.0 / window, 1) << " us/line for lines 1-1000, "
                  << String (last * 1000.0 / window, 1) << " us/line for lines 19001-20000, "
                  << program->setupLogEditor.getTotalNumChars() << " characters in the editor" << std::endl;

        program->setupLogWindow.setVisible (false);
    }
}

/** Searches a tree of 10,000 files in 1,000 folders for one name, as the finders do. */
void benchmarkSearch()
{
    TempFolder temp;
    auto root = temp.folder.getChildFile ("tree");

    for (int f = 0; f < 1000; ++f)
    {
        auto folder = root.getChildFile ("group" + String (f / 100)).getChildFile ("folder" + String (f));
        folder.createDirectory();

        for (int i = 0; i < 10; ++i)
            folder.getChildFile ("file" + String (i) + ".tvx3").create();
    }

    for (int run = 0; run < 3; ++run)
    {
        Array<File> results;
        auto start = nowMs();
        auto outcome = searchFiles (results, File::findFiles, root, true, "*.tvx3;*.txt");
        auto seconds = (nowMs() - start) / 1000.0;
        std::cout << "search, run " << run + 1 << ": " << outcome.numFound << " files found in "
                  << String (seconds, 3) << " s, " << String (11010 / seconds, 0) << " entries/s" << std::endl;
    }
}
/** Installs the embedded demo product with the default rows (AAX unticked) into a temporary
    folder and prints the run's time from the confirmation to the end box, and how much of it
    the prescribed 50 ms message-loop pauses took. */
void benchmarkInstall()
{
    for (int run = 0; run < 3; ++run)
    {
        TempFolder temp;
        ProgramUnderTest::Embedded program;

        for (auto* row : program->installers)
        {
            row->folderChooser.setCurrentFile (temp / row->getKindKey(), false, dontSendNotification);
            row->installToggle.setToggleState (row->getKindKey() != "AAX_64", dontSendNotification);
        }

        double confirmedAt = 0, endedAt = 0, pausesAtConfirmation = 0, pausesAtEnd = 0;
        DialogAnswerer answerer (getTestLookAndFeel());
        answerer.then ("Install Now!").then ("OK");
        answerer.onShown = [&] (const DialogAnswerer::ShownBox& box)
        {
            auto& paused = MainContentComponent::ProgressComponent::pausedMilliseconds;

            if (box.title == "Please confirm the installation settings:")
            {
                confirmedAt = nowMs();
                pausesAtConfirmation = paused;
            }
            else if (box.title == "Installation has finished!")
            {
                endedAt = nowMs();
                pausesAtEnd = paused;
            }
        };

        program->buttonClicked (&program->installButton);
        takeQuitRequests();

        auto total = endedAt - confirmedAt, pauses = pausesAtEnd - pausesAtConfirmation;
        std::cout << "install, run " << run + 1 << ": " << String (total, 0) << " ms from the confirmation to the end box, "
                  << String (pauses, 0) << " ms of it in the 50 ms pauses, " << String (total - pauses, 0)
                  << " ms without them" << std::endl;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    ScopedJuceInitialiser_GUI juce;
    Desktop::getInstance().setDefaultLookAndFeel (&getTestLookAndFeel());
    installTestQuitHandler();

    const String which (argc > 1 ? argv[1] : "");

    if (which.isEmpty() || which == "log")
        benchmarkSetupLog();

    if (which.isEmpty() || which == "search")
        benchmarkSearch();

    if (which.isEmpty() || which == "install")
        benchmarkInstall();

    Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    return 0;
}
