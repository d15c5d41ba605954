#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What the program was asked to do on its command line, in Windows' conventions: options
    begin with "/" or "-", names are case-insensitive, a value follows "=" and may be quoted.

    Started without options, the program is the wizard it always was. The options let an
    administrator install or uninstall without a window (/S), pick rows and their folders,
    and keep the setup log in a file.
*/
struct CommandLineOptions
{
    /** Reads a command line (without the program's own path). A line that cannot be read
        leaves a description of its fault in error. */
    static CommandLineOptions parse (const juce::String& commandLine);

    /** The names of the rows for /components= and /NAME=PATH, in the order they are offered. */
    static const juce::StringArray& getRowNames();

    /** The text of the usage box (/?). */
    static juce::String getUsageText();

    /** True if any option asks for something the wizard does not do by itself. */
    bool hasOptions() const;

    //==============================================================================
    bool silent = false;            // /S: no window, no box
    bool uninstall = false;         // /uninstall
    bool showUsage = false;         // /?
    bool componentsGiven = false;   // /components= was given (possibly empty)
    juce::StringArray components;   // row names, lower case, each once
    juce::StringPairArray folders;  // row name -> folder path
    juce::String logFile;           // /log=FILE
    juce::String error;             // not empty: the line could not be read

    /** Exit codes of an unattended run, those of Windows Installer that deployment tools read. */
    enum ExitCode
    {
        succeeded          = 0,
        badCommandLine     = 87,
        cancelled          = 1602,
        failed             = 1603,
        anotherCopyRunning = 1618
    };
};
