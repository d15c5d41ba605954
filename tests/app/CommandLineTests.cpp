/*
 * Checks CommandLineOptions::parse by reducing each parsed result to one text with describe and
 * comparing it with an expected text. It then checks that a failing line still keeps its silent
 * flag and names the bad option, and that the usage text names every option, every exit code and
 * every row name. The static instance at the end registers the test in the "app" category, which
 * is how the test runner finds it.
 */
#include "tests/TestHelpers.h"

#include "app/CommandLineOptions.h"

using namespace juce;

class CommandLineTests : public UnitTest
{
public:
    CommandLineTests() : UnitTest ("Command-line options", "app") {}

    /** What a line asks for, as one comparable text. */
    static String describe (const CommandLineOptions& o)
    {
        // Any error replaces the whole description, so a case that expects "error" passes whatever
        // else the parser filled in.
        if (o.error.isNotEmpty())
            return "error";

        StringArray parts;
        if (o.silent) parts.add ("silent");
        if (o.uninstall) parts.add ("uninstall");
        if (o.showUsage) parts.add ("usage");
        // componentsGiven separates "/components=" (given but empty, described as "components=")
        // from a line with no component option at all.
        if (o.componentsGiven) parts.add ("components=" + o.components.joinIntoString (","));
        // Folder entries are described in the order the map returns its keys; the case expecting
        // "vst3-64=… library=…" depends on that order matching the order on the line.
        for (auto& key : o.folders.getAllKeys())
            parts.add (key + "=" + o.folders[key]);
        if (o.logFile.isNotEmpty()) parts.add ("log=" + o.logFile);
        return parts.joinIntoString (" ");
    }

    void runTest() override
    {
        beginTest ("Options in Windows' conventions: either prefix, any case, quoted values");
        {
            struct Case { const char* line; const char* expected; };
            // The expected texts show the rules: option names are lower-cased, repeated and empty
            // components are dropped ("vst3-64,vst3-64," gives "vst3-64"), and quotes are removed
            // while a trailing backslash is kept.
            const Case cases[] = {
                { "", "" },
                { "/S", "silent" },
                { "-s", "silent" },
                { "/uninstall /S", "silent uninstall" },
                { "-UNINSTALL", "uninstall" },
                { "/?", "usage" },
                { "/S /components=VST3-64,aax", "silent components=vst3-64,aax" },
                { "/components=vst3-64,vst3-64,", "components=vst3-64" },
                { "/components=", "components=" },
                { "/log=\"C:\\My Logs\\setup.log\" /S", "silent log=C:\\My Logs\\setup.log" },
                { "\"/vst3-64=C:\\Program Files\\VST3\\\" /library=D:\\Sounds", "vst3-64=C:\\Program Files\\VST3\\ library=D:\\Sounds" },
                { "  /S\t/Vst2-32=E:\\x  ", "silent vst2-32=E:\\x" },
                // Everything the program cannot read is a bad command line, never a guess.
                { "/bogus", "error" },
                { "/S /bogus", "error" },
                { "setup", "error" },
                { "/components=vst4-64", "error" },
                { "/components", "error" },
                { "/log", "error" },
                { "/log=", "error" },
                { "/vst3-64=", "error" },
                { "/S=1", "error" },
                { "/", "error" },
            };

            // The input line is passed as the failure message, so a failing case names its own
            // line.
            for (auto& c : cases)
                expectEquals (describe (CommandLineOptions::parse (c.line)), String (c.expected), c.line);
        }

        beginTest ("A bad line still says whether it was meant to run silently; only options count as options");
        {
            // "/S /bogus" must fail and still set silent, and its error must name the option that
            // was not understood.
            auto bad = CommandLineOptions::parse ("/S /bogus");
            expect (bad.silent && bad.error.contains ("/bogus"));
            // An empty line has no options; a log option on its own counts as one.
            expect (! CommandLineOptions::parse ("").hasOptions());
            expect (CommandLineOptions::parse ("/log=C:\\x.log").hasOptions());
        }

        beginTest ("The usage names every option, every row and every exit code");
        {
            auto usage = CommandLineOptions::getUsageText();

            for (auto* text : { "/S", "/uninstall", "/components=", "/log=", "/?", "licence", "87", "1602", "1603", "1618" })
                expect (usage.contains (text), text);

            // Every row name the program knows must appear in the usage text, so adding a row
            // without documenting it fails here.
            for (auto& row : CommandLineOptions::getRowNames())
                expect (usage.contains (row), row);
        }
    }
};

static CommandLineTests commandLineTests;
