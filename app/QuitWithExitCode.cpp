/*
 * Forwards quit requests and queries to the current Environment; -1 keeps the exit code.
 */
#include "app/QuitWithExitCode.h"

#include "app/Environment.h"

void quitWithExitCode (int code)
{
    Environment::get().requestQuit (code);
}

void quitApplication()
{
    Environment::get().requestQuit (-1);
}

bool isQuitRequested()
{
    return Environment::get().isQuitRequested();
}
