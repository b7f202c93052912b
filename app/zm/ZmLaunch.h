// Starting other programs for a device: the trace analysis program, the configuration
// program and this program again, each with the device's access data as a device string.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/zm/ZmCWndZm_res.h"
#include "source/zmobjdev.h"

// True when the caller may go on: the device has a set for the usage (*out null), or the
// user entered one (*out the entered set, the caller's to delete, or null when it was
// saved with the device). False when the prompt was cancelled.
bool GetLoginDataForUsage(HWND window, ObjDevice* device, CLoginData** out, uint16_t usage);

// 0 when started (or when the program's name is missing), 1 when the start failed.
int StartTraceAnalysis(HWND window, const char* traceText, ObjDevice* device);
// As above; nothing starts (0) when the login prompt was cancelled.
int StartConfigProgram(HWND window, ObjDevice* device);

// The device's sets, the read access of its stored login text ("public" when that gives
// no password and sets exist) and its stored write login, each added with Add.
void AppendDeviceAccessSets(CListLoginData& list, const ObjDevice* device);
// The parameters of this program started again by a command IDM_START_MAIN to
// IDM_START_WLAN_TEMP_DEVICE, for the selected device (may be null).
std::string MonitorParameters(unsigned command, const ObjDevice* selected);
// Starts this program again; false (traced) when the start failed.
bool StartMonitor(HWND window, unsigned command, const ObjDevice* selected);
