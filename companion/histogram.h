// The histogram control of the companion DLL: its window class lives as long as the DLL.
#pragma once
#include <windows.h>

// Takes the class back before the DLL's code goes (DLL_PROCESS_DETACH).
void HistogramClassUnregister(HINSTANCE module);
