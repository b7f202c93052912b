// Flows on whole devices of a main window of the main edition: adding one device or a
// list, editing the properties, identifying a device again, deleting and freeing.
// GUI thread only; window is the CWndZm that holds the devices.
#pragma once
#include <windows.h>

#include "app/zm/ZmAddEntry.h"
#include "source/zmobjdev.h"

class CDevParams;

// Asks (string 2017 unless [Options] "DontAskForDeviceDelete") and deletes the selected
// device with its options; true when deleted.
bool xDeleteSelectedDevice(HWND window, HWND tree);
// Removes the device from window, tree, polling and SNMP layer, drains its messages and
// frees it; its [Logging] keys go in a normal window, its option keys with deleteOptions.
// The device file is saved later.
void xDeleteDevice(HWND window, HWND tree, ObjDevice* device, bool deleteOptions);
// At window destruction: nodes, trap registrations, polling (waited for), SNMP layer, object.
void xFreeDevice(HWND tree, ObjDevice* device);
// xFreeDevice for every device of the list; *first becomes null.
void xFreeAllDevices(HWND tree, ObjDevice** first);

// The properties sheet for an existing device; true when the user applied changes, which
// the device then holds (the [Logging] keys too).
bool xEditDeviceProperties(HWND window, ObjDevice* device);
// xEditDeviceProperties, then the SNMP registration renewed and the device refreshed; true
// when changed. tree may be null (the window's tree is used).
bool xEditDevice(HWND window, HWND tree, ObjDevice* device);

// The "new device" flow (properties sheet, probe 24007, create); true when a device was added.
bool xAddDevice(HWND window, HWND tree, HWND toolbar);
// Adds the entries (probe 24008 with Cancel and Ignore); the number added.
int xAddDevices(HWND window, HWND tree, HWND toolbar, const CDeviceAddList& entries, bool report);

// The properties record of an entry handed over or found: address or host name with the SNMP
// port, read and write logins split into administrator and password, credential sets, ports,
// protocols and firmware.
void xZmParamsOfEntry(const CDeviceAddEntry& entry, CDevParams* params);
// Host name and address a properties record gives: its host name text (which may be a numeric
// address), else its address; fallback is used when it gives neither.
void xZmTargetOf(const CDevParams& params, const char* fallback, char* hostName, size_t size, CIPAddressPort* address);

// The full properties sheet as the flows show it (the sheet of xZmSetPropDevDialog when set).
bool xZmPropDevDialog(HWND parent, const char* iniFile, bool newDevice, CDevParams* params);

// Identifies the device again (probe 24009); a device of another type is replaced and
// *device set to the new object; one the probe calls unsupported stays as it is. *device
// becomes null when the device went during the probe.
void xRescanDevice(HWND window, HWND tree, ObjDevice** device);
// xRescanDevice for every device of the window in order, with the rescan-running flag set.
void xRescanAllDevices(HWND window, ObjDevice* first);

// The matching device of the list from first on, or null. With a host name and without
// matchNameAndAddress (or an address that is neither IPv4 nor IPv6): the same host name.
// With both and the flag: same host name, address and port. Without a host name: a device
// without host name with the same address and port. *last (may be null) gets the device
// before the match, or the list's last device.
ObjDevice* xFindDeviceInList(ObjDevice* first, ObjDevice** last, const CIPAddressPort& address,
                             const char* hostName, bool matchNameAndAddress);

// The device-properties sheet as the flows call it: mode 3 the full sheet; newDevice for
// the new-device form. True after OK, with params holding the user's values.
using ZmPropDevFn = bool (*)(HWND parent, const char* iniFile, int mode, bool newDevice, CDevParams* params);
// Replaces the sheet (tests); null restores the real one.
void xZmSetPropDevDialog(ZmPropDevFn dialog);
// The making of a device object of a type for the add and rescan flows (tests); null
// restores xObjTreDeviceCreate.
using ZmDeviceCreateFn = ObjDevice* (*)(const char* typeIdent);
void xZmSetDeviceCreate(ZmDeviceCreateFn create);
