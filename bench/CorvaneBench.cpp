// Measures the setup log, the search for earlier installations and an installation, under Wine.
// usage: CorvaneBench [log|search|start [PAYLOAD.zip]|install [PAYLOAD.zip]]

#include "tests/TestHelpers.h"
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFiles.h"
#include "wizard/ProgressComponent.h"

#include <iostream>

using namespace juce;


namespace
{
double nowMs() { return Time::getMillisecondCounterHiRes(); }

/** Adds lines to the setup log and prints the time per line for the first and the last
    thousandth part: with the window hidden, shown, and shown with the editor brought up to date
    after every line (as when the message loop runs between lines). The line repeats, so the
    50 ms progress pause never runs. */
void benchmarkSetupLog()
{
    const String line ("Create File: C:\\Program Files\\Common Files\\VST3\\Velmora\\Aurelex.vst3");

    struct Mode { const char* name; bool revealed, flushEveryLine; int numLines; };

    for (auto mode : { Mode { "hidden", false, false, 20000 },
                       Mode { "shown", true, false, 20000 },
                       Mode { "shown, editor updated every line", true, true, 5000 } })
    {
        ProgramUnderTest::Embedded program;
        program->setSize (800, 600);

        if (mode.revealed)
            program->mouseDown (makeMouseDown (*program.content, ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::altModifier)));

        const int window = mode.numLines / 20;
        double first = 0, last = 0;

        for (int i = 0; i < mode.numLines; ++i)
        {
            auto start = nowMs();
            program->addLogLine (line);

            if (mode.flushEveryLine)
                program->setupLogAppender.flush();

            auto elapsed = nowMs() - start;

            if (i < window)
                first += elapsed;
            else if (i >= mode.numLines - window)
                last += elapsed;
        }

        auto flushStart = nowMs();
        program->setupLogAppender.flush();
        auto flushMs = nowMs() - flushStart;

        std::cout << "setup log, " << mode.name << ", " << mode.numLines << " lines: "
                  << String (first * 1000.0 / window, 1) << " us/line for the first " << window << ", "
                  << String (last * 1000.0 / window, 1) << " us/line for the last " << window
                  << "; final update of the editor " << String (flushMs, 1) << " ms, "
                  << program->setupLogEditor.getTotalNumChars() << " characters in it" << std::endl;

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
/** Installs a product (the embedded demo, or the archive given) with the default rows (AAX
    unticked) into a temporary folder and prints the run's time from the confirmation to the end
    box, and how much of it the prescribed 50 ms message-loop pauses took. */
void benchmarkInstall (const File& archive)
{
    MemoryBlock payload;

    if (archive != File() && ! archive.loadFileAsData (payload))
    {
        std::cout << "cannot read " << archive.getFullPathName() << std::endl;
        return;
    }

    for (int run = 0; run < 3; ++run)
    {
        TempFolder temp;
        getTestEnvironment().archive = payload.isEmpty() ? nullptr : &payload;
        auto program = std::make_unique<MainContentComponent> (String(), &getTestLookAndFeel());
        getTestEnvironment().archive = nullptr;
        program->handleCommandMessage (1);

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
            auto& paused = getTestEnvironment().pausedMilliseconds;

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
        std::cout << "install, run " << run + 1 << ": " << roundToInt (total) << " ms from the confirmation to the end box, "
                  << roundToInt (pauses) << " ms of it in the 50 ms pauses, " << roundToInt (total - pauses)
                  << " ms without them" << std::endl;
    }
}
/** Builds the main content component on a product (the embedded demo, or the archive given),
    as the start-up does, and paints it once. */
void benchmarkStart (const File& archive)
{
    MemoryBlock payload;

    if (archive != File() && ! archive.loadFileAsData (payload))
    {
        std::cout << "cannot read " << archive.getFullPathName() << std::endl;
        return;
    }

    for (int run = 0; run < 3; ++run)
    {
        takeQuitRequests();
        auto start = nowMs();
        getTestEnvironment().archive = payload.isEmpty() ? nullptr : &payload;
        auto program = std::make_unique<MainContentComponent> (String(), &getTestLookAndFeel());
        getTestEnvironment().archive = nullptr;
        auto built = nowMs();
        Image image (Image::ARGB, 800, 600, true);
        Graphics g (image);
        program->paintEntireComponent (g, false);
        std::cout << "start, run " << run + 1 << ": main component built in " << roundToInt (built - start)
                  << " ms, first paint " << roundToInt (nowMs() - built) << " ms" << std::endl;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    ScopedJuceInitialiser_GUI juce;
    Desktop::getInstance().setDefaultLookAndFeel (&getTestLookAndFeel());
    Environment::use (&getTestEnvironment());

    const String which (argc > 1 ? argv[1] : "");

    if (which.isEmpty() || which == "log")
        benchmarkSetupLog();

    if (which.isEmpty() || which == "search")
        benchmarkSearch();

    const File archive (argc > 2 ? File (argv[2]) : File());

    if (which.isEmpty() || which == "start")
        benchmarkStart (archive);

    if (which.isEmpty() || which == "install")
        benchmarkInstall (archive);

    Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    Environment::use (nullptr);
    return 0;
}
