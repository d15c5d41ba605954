#include "app/CorvaneApplication.h"

// The kept uninstaller is this program built with CORVANE_KEPT_UNINSTALLER=1.
#ifndef CORVANE_KEPT_UNINSTALLER
 #define CORVANE_KEPT_UNINSTALLER 0
#endif

extern "C" const int corvaneIsKeptUninstaller = CORVANE_KEPT_UNINSTALLER;

START_JUCE_APPLICATION (CorvaneApplication)
