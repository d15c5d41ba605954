#pragma once

#include "tests/TestHelpers.h"

#include "targets/PluginLocationInstaller.h"

#include <windows.h>

//==============================================================================
/** The payload of the engine tests: four rows (content library, VST2 32-bit, VST3 64-bit, AAX). */
inline TestZip enginePayload()
{
    return TestZip::product()
        .folder ("ContentLibrary/")
        .folder ("ContentLibrary/Presets/")
        .file ("ContentLibrary/Presets/Bass.tvx3", "bass")
        .file ("ContentLibrary/Readme.txt", "readme")
        .file ("VST 32bit/Aurelex.dll", "vst2-32 binary")
        .folder ("AAX/Aurelex.aaxplugin/Contents/Resources/")
        .file ("AAX/Aurelex.aaxplugin/Contents/Resources/empty.dat", "");
}

/** A program whose rows all point below one temporary folder, with no settings stored. */
struct EngineFixture
{
    using Row = MainContentComponent::PluginLocationInstaller;

    explicit EngineFixture (const TestZip& zip = enginePayload()) : program (zip)
    {
        CorvaneProperties::getSettingsFile().deleteFile();

        // Commands run only on prepared rows: the start-up scan comes first, as after "I Agree".
        program->handleCommandMessage (1);

        for (auto* row : program->installers)
        {
            row->folderChooser.setCurrentFile (temp / row->getKindKey(), false, juce::dontSendNotification);
            row->installToggle.setToggleState (true, juce::dontSendNotification);
        }

        takeQuitRequests();
    }

    ~EngineFixture()
    {
        if (program->setupLogWindow.isVisible())
            program->setupLogWindow.closeButtonPressed();

        CorvaneProperties::getSettingsFile().deleteFile();
    }

    Row* row (const juce::String& kindKey)
    {
        for (auto* r : program->installers)
            if (r->getKindKey() == kindKey)
                return r;
        return nullptr;
    }

    void only (const juce::StringArray& kindKeys)
    {
        for (auto* r : program->installers)
            r->installToggle.setToggleState (kindKeys.contains (r->getKindKey()), juce::dontSendNotification);
    }

    void install() { program->buttonClicked (&program->installButton); }
    void uninstall() { program->buttonClicked (&program->uninstallButton); }

    /** The row's target item, below the row's own folder. */
    juce::File item (const juce::String& kindKey) { return row (kindKey)->getTargetFile(); }

    /** What the program remembers for the row under its two keys, joined with "|". */
    juce::String storedFolders (const juce::String& kindKey)
    {
        juce::StringArray values;

        for (auto& key : row (kindKey)->getSettingsKeys())
            values.add (program->properties.getValue (key, {}));

        return values.joinIntoString ("|");
    }

    /** Reveals the setup log the way a user does, so that the lines that follow can be read. */
    void revealSetupLog()
    {
        program->mouseDown (makeMouseDown (*program.content, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier
                                                                                  | juce::ModifierKeys::altModifier
                                                                                  | juce::ModifierKeys::leftButtonModifier)));
        logStart = program->setupLogEditor.getText().length();
    }

    /** The setup-log lines added since the last reveal, empty ones included. */
    juce::StringArray setupLogLines()
    {
        program->setupLogAppender.flush();
        auto text = program->setupLogEditor.getText().substring (logStart);
        return juce::StringArray::fromLines (text.endsWith ("\n") ? text.dropLastCharacters (1) : text);
    }

    TempFolder temp;
    DialogAnswerer answerer { getTestLookAndFeel() };
    ProgramUnderTest program;
    int logStart = 0;
};

/** Holds a file open without sharing, as another program would, until released. */
struct HeldFile
{
    explicit HeldFile (const juce::File& file)
        : handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }

    ~HeldFile() { release(); }

    bool isHeld() const { return handle != INVALID_HANDLE_VALUE; }

    void release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);

        handle = INVALID_HANDLE_VALUE;
    }

    HANDLE handle;
};
