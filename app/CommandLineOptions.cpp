/*
 * Turns a raw command line into a CommandLineOptions. splitArguments first cuts the line into
 * words, honouring double quotes. parse then reads each word as /name or /name=value and sets the
 * flags, the component list and the folders of the rows. getRowNames is the one list of row names:
 * it decides which /NAME=PATH options exist, checks the entries of /components=, and is quoted in
 * error messages and in the usage text. Every fault goes through one lambda that keeps only the
 * first message, so parsing runs to the end but error names the earliest problem.
 */
#include "app/CommandLineOptions.h"

using namespace juce;

namespace
{
    /** Splits a Windows command line into its arguments: spaces and tabs separate them except
        inside double quotes, which are removed. Backslashes are kept as they are, so a quoted
        folder may end in one. */
    StringArray splitArguments (const String& commandLine)
    {
        StringArray arguments;
        String current;
        bool inQuotes = false, inArgument = false;

        for (auto c : commandLine)
        {
            // A quote flips the quoting and also counts as the start of an argument, so "" on its
            // own yields an empty argument; /log="C:\My Logs\a.txt" yields the single argument
            // /log=C:\My Logs\a.txt.
            if (c == '"')
            {
                inQuotes = ! inQuotes;
                inArgument = true;
            }
            else if (! inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
            {
                // Only a started argument is added, so runs of separators produce no empty
                // arguments.
                if (inArgument)
                    arguments.add (current);

                current.clear();
                inArgument = false;
            }
            else
            {
                current += c;
                inArgument = true;
            }
        }

        // The last argument has no separator after it; an unclosed quote takes the rest of the
        // line into it.
        if (inArgument)
            arguments.add (current);

        return arguments;
    }
}

//==============================================================================
const StringArray& CommandLineOptions::getRowNames()
{
    // Built once on first use; this order is the one shown in the /components hint and the usage
    // text.
    static const StringArray names { "vst2-32", "vst2-64", "vst3-32", "vst3-64", "aax", "library" };
    return names;
}

bool CommandLineOptions::hasOptions() const
{
    // componentsGiven rather than components is checked, so an empty /components= still counts; a
    // parse error counts as an option too.
    return silent || uninstall || showUsage || componentsGiven || folders.size() > 0 || logFile.isNotEmpty()
           || error.isNotEmpty();
}

CommandLineOptions CommandLineOptions::parse (const String& commandLine)
{
    CommandLineOptions options;

    auto fail = [&options] (const String& problem)
    {
        // Later faults are dropped, so error always describes the first bad argument.
        if (options.error.isEmpty())
            options.error = problem;
    };

    for (auto& argument : splitArguments (commandLine))
    {
        // A lone "/" or "-" is rejected as well, by the length check.
        if (! (argument.startsWithChar ('/') || argument.startsWithChar ('-')) || argument.length() < 2)
        {
            fail ("Not an option: " + argument);
            continue;
        }

        auto body = argument.substring (1);
        auto hasValue = body.containsChar ('=');
        // Only the name is lowercased; the value keeps its case and is trimmed, and it is empty
        // when there is no "=". For example, /VST3-64= D:\Plugins gives the name vst3-64 and the
        // value D:\Plugins.
        auto name = (hasValue ? body.upToFirstOccurrenceOf ("=", false, false) : body).toLowerCase();
        auto value = body.fromFirstOccurrenceOf ("=", false, false).trim();

        // The flag is set even when a value was wrongly given; the fault is recorded through fail.
        auto needsNoValue = [&] (bool& flag)
        {
            if (hasValue)
                fail ("The option /" + name + " takes no value");

            flag = true;
        };

        // Both /log and /log= fail here; the result tells the caller whether the value may be
        // stored.
        auto needsValue = [&]
        {
            if (value.isEmpty())
                fail ("The option /" + name + " needs a value: /" + name + "=...");

            return value.isNotEmpty();
        };

        if (name == "s" || name == "silent")
        {
            needsNoValue (options.silent);
        }
        else if (name == "uninstall")
        {
            needsNoValue (options.uninstall);
        }
        else if (name == "?" || name == "h" || name == "help")
        {
            needsNoValue (options.showUsage);
        }
        else if (name == "log")
        {
            if (needsValue())
                options.logFile = value;
        }
        else if (name == "components")
        {
            // Without "=" this is a fault, yet componentsGiven is still set; /components= with
            // nothing after it is accepted as an empty list.
            if (! hasValue)
                fail ("The option /components needs a list: /components=" + getRowNames().joinIntoString (","));

            options.componentsGiven = true;

            for (auto& row : StringArray::fromTokens (value, ",", {}))
            {
                // row refers into the token array, so it is normalised in place: " VST3-64"
                // matches vst3-64.
                row = row.trim().toLowerCase();

                if (row.isEmpty())
                    continue;

                // Unknown names become a fault; a repeated known name is kept only once.
                if (! getRowNames().contains (row))
                    fail ("Unknown component: " + row + " (known: " + getRowNames().joinIntoString (",") + ")");
                else
                    options.components.addIfNotAlreadyThere (row);
            }
        }
        else if (getRowNames().contains (name))
        {
            // A row name used as an option stores its folder; repeating the option replaces the
            // earlier folder.
            if (needsValue())
                options.folders.set (name, value);
        }
        else
        {
            // The message quotes the whole argument, with its prefix and any value.
            fail ("Unknown option: " + argument);
        }
    }

    return options;
}

String CommandLineOptions::getUsageText()
{
    // The row list in this text comes from getRowNames, so it matches what parse accepts.
    return "Options (\"/\" or \"-\", any case):\n"
           "\n"
           "/S   Install without any window or box. Starting with /S\n"
           "      counts as accepting the licence agreement.\n"
           "/uninstall   Uninstall what is installed (with /S: without a window).\n"
           "/components=" + getRowNames().joinIntoString (",") + "\n"
           "      Install (or uninstall) only these rows.\n"
           "/vst2-64=FOLDER   The folder of a row (likewise /vst2-32, /vst3-32,\n"
           "      /vst3-64, /aax, /library); it also picks the row.\n"
           "/log=FILE   Write the setup log to FILE as the run goes\n"
           "      (/S alone writes %TEMP%\\<product>Setup.log).\n"
           "/?   Show this text.\n"
           "\n"
           "Exit codes of /S: 0 done, 1602 cancelled, 1603 failed,\n"
           "1618 another installation is running, 87 bad command line.\n"
           "\n"
           "Example: Setup.exe /S /components=vst3-64,aax /log=C:\\Logs\\setup.log";
}
