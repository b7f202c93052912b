// Resource ids of the main window of the WLAN edition.
#pragma once

#define IDI_MAIN_ZW 1003
#define IDM_MAIN_ZW 1003
