#pragma once

/** The exit code of a start whose metadata is damaged: the installer must be downloaded again. */
constexpr int damagedInstallerExitCode = 2005;

/** Sets the process exit code and asks the application to quit; returns at once.
    Call it on the message thread. A later call overwrites the code of an earlier one. */
void quitWithExitCode (int code);

/** Asks the application to quit and leaves the exit code as it is. */
void quitApplication();

/** True once the program has been asked to end, by any of the calls above, the window's close
    button or the system. Work that would outlive the request (a folder search, the start-up
    scan, a pause) checks it and stops, so the program ends promptly. */
bool isQuitRequested();
