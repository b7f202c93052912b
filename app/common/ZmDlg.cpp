// Device dialogs shared by both editions: the write-access prompt and its helpers.
#include "app/common/ZmDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/ZmCore_res.h"
#include "app/common/ZmDlg_res.h"
#include "snmp/snmpmsg.h"
#include "source/zmobjdev.h"
#include "util/CWndBase.h"
#include "util/CmdLineParam.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/uwindow.h"

namespace {

struct CredentialsRecord {
    const char* title;
    ObjWriteLogin* login;
    bool switchVariant;
    bool hideStore;
    bool confirm;
};

class CCredentialsDlg : public CDlgBase {
public:
    explicit CCredentialsDlg(CredentialsRecord* record) : m_record(record) {}

private:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
        }
        return FALSE;
    }

    INT_PTR OnMsg_WM_INITDIALOG()
    {
        HWND dialog = Hwnd();
        xUtilCenterWindow(dialog, GetParent(dialog));
        // the template's caption is the format of the title
        char format[128], caption[400];
        GetWindowTextA(dialog, format, sizeof format);
        std::snprintf(caption, sizeof caption, format, m_record->title ? m_record->title : "");
        SetWindowTextA(dialog, caption);

        const ObjWriteLogin* login = m_record->login;
        int text = !login->password[0] ? IDC_CRED_TEXT_NONE
                   : m_record->confirm ? IDC_CRED_TEXT_CONFIRM
                                       : IDC_CRED_TEXT_USED;
        for (int id : {IDC_CRED_TEXT_NONE, IDC_CRED_TEXT_USED, IDC_CRED_TEXT_CONFIRM})
            ShowWindow(GetDlgItem(dialog, id), id == text ? SW_SHOW : SW_HIDE);
        if (m_record->hideStore)
            ShowWindow(GetDlgItem(dialog, IDC_CRED_STORE), SW_HIDE);
        CheckDlgButton(dialog, IDC_CRED_STORE, login->storeMode == 2 ? BST_CHECKED : BST_UNCHECKED);

        char shown[LOGIN_PASSWORD_SIZE];
        SendDlgItemMessageA(dialog, IDC_CRED_ADMIN, EM_LIMITTEXT, LOGIN_USER_SIZE - 1, 0);
        SendDlgItemMessageA(dialog, IDC_CRED_PASSWORD, EM_LIMITTEXT, LOGIN_PASSWORD_SIZE - 1, 0);
        SetDlgItemTextA(dialog, IDC_CRED_ADMIN, login->administrator);
        OemToCharBuffA(login->password, shown, static_cast<DWORD>(std::strlen(login->password) + 1));
        SetDlgItemTextA(dialog, IDC_CRED_PASSWORD, shown);
        return TRUE;
    }

    INT_PTR OnMsg_WM_COMMAND(WORD id)
    {
        if (id == IDOK)
            return OnMsg_IDOK();
        if (id == IDCANCEL)
            EndDialog(Hwnd(), IDCANCEL);
        return FALSE;
    }

    INT_PTR OnMsg_IDOK()
    {
        HWND dialog = Hwnd();
        ObjWriteLogin* login = m_record->login;
        char typed[LOGIN_PASSWORD_SIZE] = "";
        login->administrator[0] = 0;
        if (!m_record->switchVariant)
            GetDlgItemTextA(dialog, IDC_CRED_ADMIN, login->administrator, LOGIN_USER_SIZE);
        GetDlgItemTextA(dialog, IDC_CRED_PASSWORD, typed, sizeof typed);
        CharToOemBuffA(typed, login->password, static_cast<DWORD>(std::strlen(typed) + 1));
        SecureZeroMemory(typed, sizeof typed);
        if (m_record->confirm)
            login->storeMode = 0;
        else
            login->storeMode = IsDlgButtonChecked(dialog, IDC_CRED_STORE) == BST_CHECKED ? 2 : 1;
        EndDialog(dialog, IDOK);
        return TRUE;
    }

    CredentialsRecord* m_record;
};

}  // namespace

bool xDlgCredentials(HWND parent, const char* title, ObjWriteLogin* login, bool switchVariant, bool hideStore,
                     bool confirm)
{
    if (!login)
        return false;
    CredentialsRecord record = {title, login, switchVariant, hideStore, confirm};
    CCredentialsDlg dialog(&record);
    INT_PTR result = dialog.DoModal(GetModuleHandleA(nullptr),
                                    MAKEINTRESOURCEA(switchVariant ? IDD_CREDENTIALS_SWITCH : IDD_CREDENTIALS), parent);
    return result == IDOK && login->password[0] != 0;
}

bool xDlgGetLogin(HWND parent, HWND disable, const char* title, ObjWriteLogin* login, bool switchVariant,
                  char* joined, int* adminLength)
{
    if (!login || !joined)
        return false;
    if (!login->password[0]) {
        if (disable)
            EnableWindow(disable, FALSE);
        bool confirmed = xDlgCredentials(parent, title, login, switchVariant, true, true);
        if (disable)
            EnableWindow(disable, TRUE);
        if (!confirmed)
            return false;
    }
    return xDlgJoinAdminPassword(login->administrator, login->password, joined, adminLength);
}

bool xDlgIsSwitchType(const char* typeText)
{
    return typeText && (std::strncmp(typeText, "Movaru KP", 9) == 0 || std::strncmp(typeText, "Movaru KR", 9) == 0);
}

void xDlgSnmpErrorBox(HWND parent, const char* text, int status)
{
    char caption[64] = "";
    xUtilLoadString(GetModuleHandleA(nullptr), IDS_PRODUCT_NAME, caption, sizeof caption);
    std::string shown = text ? text : "";
    if (status != 0)
        shown += std::string("\r\r") + xSnmpStatusText(status);
    MessageBoxA(parent, shown.c_str(), caption, MB_OK | MB_ICONERROR);
}
