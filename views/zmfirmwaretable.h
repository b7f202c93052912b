// Table windows that read the device's firmware version before their first load: a Get of a
// uses entry whose answer is kept to nine characters, then the kind's first-load command;
// a window without a device goes to that command at once.
#pragma once
#include "views/zmtablewnd.h"

// A window's own copy of its kind's description, which its firmware completes.
struct FirmwareOwnKind {
    TableKind own;
};

class CFirmwareTableWnd : private FirmwareOwnKind, public CTableWnd {
public:
    // Version texts are kept to this many characters.
    static constexpr size_t kFirmwareLength = 9;

    // The window takes the show flag of the Show that makes it.
    CFirmwareTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath, int firmwareEntry,
                      UINT firstLoadCommand);

    // An open window of the device is raised (and its state stored) only with the show flag
    // and returned either way; a new one stays hidden until its first load.
    static HWND Show(const TableKind& kind, const PluginOpenArgs& args);

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnDeferredStart() override;
    // The first-load command arrived (busy cleared; never once a close began).
    virtual void OnFirmwareKnown() = 0;
    // The header field of the window's result files.
    const char* FileHeaderExtra() const override { return m_firmware; }

    // The window's description (the table window reads it at every step).
    TableKind& Own() { return own; }
    const char* Firmware() const { return m_firmware; }
    // Keeps the first nine characters of version.
    void SetFirmware(const char* version);
    BYTE ShowFlag() const { return m_show; }

private:
    // Receive thread: the version text of the Get's answer.
    static void gFwVersionSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gFirmwareDone(HWND window, void* argument, int32_t status);

    const BYTE m_show;
    const int m_firmwareEntry;
    const UINT m_firstLoad;
    char m_firmware[kFirmwareLength + 1] = "";
    bool m_started = false;
};
