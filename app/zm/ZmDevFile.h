// Device file of a main window of the main edition ("LANDevices.xml"), the older
// semicolon list it replaced, the deferred save, and the readers and writers of one
// "Device" element.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/zmobjdev.h"

class CXMLWriter;
class CXMLNode;

constexpr UINT_PTR ZM_TIMER_STORE_DEVICES = 3035;
constexpr UINT ZM_STORE_DELAY_MS = 58000;
#define ZM_DEVFILE_VERSION "8.84"

// A "Device" element kept as read: leaves and child elements by name.
struct ZmKeptElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> leaves;
    std::vector<ZmKeptElement> children;
    size_t position = 0;  // devices of the list written before it
};

// The device file of one window. The window owns the devices (a chain over
// ObjDevice::next starting at *devices) and receives the save timer.
class CDeviceFile {
public:
    CDeviceFile(HWND window, ObjDevice** devices, const char* xmlPath, const char* lstPath, bool temporary);
    CDeviceFile(const CDeviceFile&) = delete;
    CDeviceFile& operator=(const CDeviceFile&) = delete;

    void SetWindow(HWND window) { m_window = window; }

    // now: writes the file at once (true when written). Otherwise arms the save timer
    // once per burst; false. Temporary windows: false, nothing done.
    bool StoreInfoDevices(bool now);
    // The timer's arrival: writes now.
    void OnSaveTimer();
    // True when the file gave at least one element; the devices read are appended.
    bool RestoreInfoDevicesXML();
    // True when at least one device of the semicolon list was made.
    bool RestoreInfoDevicesLst();

    // The whole file as it would be written now.
    std::string Format() const;
    bool IsTimerArmed() const { return m_timerArmed; }
    unsigned GetWriteCount() const { return m_writes; }
    size_t GetKeptCount() const { return m_kept.size(); }
    // The name the file of another version was kept under; empty while none.
    const std::string& GetBackupPath() const { return m_backupPath; }

private:
    bool Write();
    bool KeepForeignFile();
    void Append(ObjDevice* device);

    HWND m_window;
    ObjDevice** m_devices;
    std::string m_xmlPath;
    std::string m_lstPath;
    bool m_temporary;
    bool m_timerArmed = false;
    unsigned m_writes = 0;
    bool m_foreign = false;       // the file on disk was not understood: kept before the first write
    std::string m_backupPath;
    std::vector<ZmKeptElement> m_kept;
};

// New device of the element (added to the SNMP layer), or null: missing address or an
// ident without description.
ObjDevice* RestoreInfoDeviceXML(const CXMLNode* element, HWND window);
bool StoreInfoDeviceXML(const ObjDevice* device, CXMLWriter& writer);
bool StoreCredentialSetXML(const CLoginData& set, CXMLWriter& writer);
