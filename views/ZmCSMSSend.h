// The SMS send dialog: the firmware check, the recipient history, the character filter of
// the message and the new outbox row that makes the device send it.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "util/CWndBase.h"
#include "views/zmviewdialog.h"
#include "views/zmwndlist.h"

struct ObjDevice;
struct SnmpLibColumn;
struct VarValue;

enum : UINT {
    WM_APP_SMSSEND_INDEX = WM_APP + 100,     // lParam the first outbox index, 0 for none
    WM_APP_SMSSEND_INDEX_END = WM_APP + 101,
    WM_APP_SMSSEND_SENT = WM_APP + 102,      // wParam 1, lParam the SET's error status
    WM_APP_SMSSEND_FIRMWARE = WM_APP + 103,  // the firmware Get ended
};

// Opens a new send dialog for the device (never an open one); null without a device or when
// it could not be made.
HWND xSMSSendDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show);
// The dialogs of all devices (closed, hidden and shown with the SMS windows).
CListWindow& xSMSSendWindows();
// The beep of a replaced character (tests count it).
extern void (*g_smsSendBeep)(UINT type);

class CCreateWndSMSSend : public CViewDialog {
public:
    CCreateWndSMSSend(const WndCreateInfo& create, const char* title);

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id);
    INT_PTR OnMsg_WM_DESTROY();
    INT_PTR OnMsg_WM_APP_SMSSEND_FIRMWARE();
    INT_PTR OnMsg_WM_APP_SMSSEND_INDEX(LPARAM first);
    INT_PTR OnMsg_WM_APP_SMSSEND_INDEX_END();
    INT_PTR OnMsg_WM_APP_SMSSEND_SENT(LPARAM status);
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Types one character through the filter; true when it was replaced.
    bool TypeFiltered(unsigned char character);

    void FirmwareLoad();
    static void gFirmwareSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gFirmwareDone(HWND window, void* argument, int32_t status);
    void SMSOutboxEntryIdxLoad();
    static void gSMSOutboxEntryIdxSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index);
    static void gSMSOutboxEntryIdxDone(HWND window, void* argument, int32_t status);
    void SMSSend();
    static void gSendDone(HWND window, void* argument, int32_t status);
    void EnableFields(bool enable);
    void HistoryKey(char* key, size_t size) const;

    char m_firmware[256] = "";
    uint32_t m_newIndex = 0;
    char m_recipient[255] = "";
    char m_message[161] = "";
    std::atomic<bool> m_indexFound{false};
    CWndSubclassOf<CCreateWndSMSSend> m_textSubclass;
};
