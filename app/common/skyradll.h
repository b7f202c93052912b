// The companion DLL "skyra.dll": one module handle for the whole process, loaded at
// the first use and freed when its last user lets it go.
#pragma once
#include <windows.h>

// The module with one more use counted; null (nothing counted) when it cannot be loaded.
HMODULE xSkyraDllAcquire();
// One use less; the module is freed when none is left.
void xSkyraDllRelease();
// Uses counted now (0 while the module is not loaded).
int xSkyraDllUseCount();
