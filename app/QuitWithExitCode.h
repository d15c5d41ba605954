#pragma once

#include <functional>

/** Sets the process exit code and asks the application to quit; returns at once.
    Call it on the message thread. A later call overwrites the code of an earlier one. */
void quitWithExitCode (int code);

/** Asks the application to quit and leaves the exit code as it is. */
void quitApplication();

/** Lets a test see quit requests (the code, or -1 for none) instead of ending its message loop. */
void setQuitHandlerForTesting (std::function<void (int)> handler);
