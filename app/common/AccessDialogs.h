// Access-data dialogs: the "Protocols & Logins" page of the device-properties sheet with
// its protocol and login dialogs, and the prompt for login data a device lacks.
#pragma once
#include <windows.h>
#include <prsht.h>

#include <cstdint>
#include <vector>

#include "util/CWndBase.h"
#include "util/CmdLineParam.h"

// Page kinds.
enum : uint16_t {
    PL_KIND_SNMP = 1,    // this program's SNMP access
    PL_KIND_CONFIG = 2,  // the configuration program's access
};

// What the sheet hands the page: changed only on PSN_APPLY.
struct ProtocolsLoginsPageData {
    uint16_t kind;
    CListLoginData* logins;
    DeviceParamPorts* ports;
    DeviceParamProtocols* protocols;
};

// Heap copy (free with xUtilFree) of the page's template in the current language.
void* ProtocolsLoginsPageTemplate(HINSTANCE instance);

// The page; it edits a working copy of the login data sets.
class CProtocolsLoginsPage : public CDlgBase {
public:
    CProtocolsLoginsPage(HINSTANCE instance, ProtocolsLoginsPageData* data);
    ~CProtocolsLoginsPage() override;
    // Fills the sheet's page record (template, procedure, this object); false without
    // template.
    bool InitPage(PROPSHEETPAGEA* page);

    const CListLoginData& WorkingCopy() const { return m_copy; }

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR OnMsg_WM_INITDIALOG();
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code);
    INT_PTR OnMsg_WM_NOTIFY(const NMHDR* header);

    // protocols half
    void ProtocolsInit();
    void ProtocolEdit();
    void ProtocolsApply();
    // logins half
    void LoginsInit();
    void LoginsFill();
    void LoginsButtons();
    void LoginEdit(bool create);
    void LoginDelete();
    void LoginsApply();
    CLoginData* SelectedSet() const;

    HINSTANCE m_instance;
    ProtocolsLoginsPageData* m_data;
    void* m_template = nullptr;
    CListLoginData m_copy;
    HWND m_protocolList = nullptr;
    HWND m_loginList = nullptr;
};

// The page procedure of the page record (binds the page object of the record).
INT_PTR CALLBACK ProtocolsLoginsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// Prompt for the login data of one usage: 0 confirmed with "Save login data" ticked,
// 1 confirmed without it, IDCANCEL cancelled. *out is null at first and, after a
// confirmation, a new set the caller deletes.
INT_PTR xDlgMissingLoginData(HINSTANCE instance, HWND owner, const char* deviceName, CLoginData** out,
                             uint16_t usage, bool communityOnly);
