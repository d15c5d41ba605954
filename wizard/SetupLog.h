#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window of the setup log. Its close button hides it until the next reveal. */
class SetupLogWindow : public juce::DocumentWindow
{
public:
    using DocumentWindow::DocumentWindow;

    void closeButtonPressed() override;
};

/** Adds lines to the end of the setup log's editor in batches: the lines that arrive while the
    message thread is busy go in together the next time it runs. Adding a line therefore costs
    the same however long the log already is; the editor's own work is paid once per batch. */
class SetupLogAppender : private juce::AsyncUpdater
{
public:
    explicit SetupLogAppender (juce::TextEditor& editorToFill);
    ~SetupLogAppender() override;

    /** Queues one line (the line break is added). */
    void addLine (const juce::String& line);

    /** Drops the queued lines: a reveal replaces the editor's whole text. */
    void discardPendingLines();

    /** Adds the queued lines to the editor now. */
    void flush();

private:
    void handleAsyncUpdate() override;

    juce::TextEditor& editor;
    juce::StringArray pendingLines;

    JUCE_DECLARE_NON_COPYABLE (SetupLogAppender)
};

/** A report on the machine: time, system, user, processor, memory and folders, one value a line,
    each line ended with lineSeparator. */
juce::String createSystemReport (const juce::String& lineSeparator);
