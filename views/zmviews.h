// The view modules of the dispatcher: each fills its kind's record of entry points.
#pragma once

// Installs every view module there is; the start-up calls it before the first main window.
void xPluginViewsInstall();
