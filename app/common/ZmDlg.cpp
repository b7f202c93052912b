// Device dialogs shared by both editions: the write-access prompt and its helpers.
#include "app/common/ZmDlg.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/ZmCore_res.h"
#include "app/common/ZmDlg_res.h"
#include "snmp/snmpmsg.h"
#include "source/zmdevtype.h"
#include "source/zmobjdev.h"
#include "source/zmobjtre.h"
#include "source/zmsnmpdirect.h"
#include "util/CIPAddress.h"
#include "util/utrace.h"
#include "util/CWndBase.h"
#include "util/CmdLineParam.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/uwindow.h"

// Runs two modal dialogs: one edits a write login in place, the other asks a device over SNMP what
// it is. For a probe, xDlgProbeNewDevice opens CProbeDlg, whose Start sends a Get for the
// sysObjectID; the request's callbacks post the value and the final status back to the dialog, and
// the first result to reach End closes it. Report may then turn that result into a message box
// whose answer can change the code returned. The request object is counted, because the dialog can
// close while the Get is still running.
UTIL_TRACE_MODULE("ZmDlg.cpp", "Zm.Dlg");

namespace {

// Parameters of one credentials prompt. The title and login are borrowed from the caller of
// xDlgCredentials and must stay valid while the dialog is open; OK writes straight into the login.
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
        // Without a stored password the "none" text shows, even when confirm is set; confirm
        // matters just for a login that has a password.
        int text = !login->password[0] ? IDC_CRED_TEXT_NONE
                   : m_record->confirm ? IDC_CRED_TEXT_CONFIRM
                                       : IDC_CRED_TEXT_USED;
        for (int id : {IDC_CRED_TEXT_NONE, IDC_CRED_TEXT_USED, IDC_CRED_TEXT_CONFIRM})
            ShowWindow(GetDlgItem(dialog, id), id == text ? SW_SHOW : SW_HIDE);
        if (m_record->hideStore)
            ShowWindow(GetDlgItem(dialog, IDC_CRED_STORE), SW_HIDE);
        CheckDlgButton(dialog, IDC_CRED_STORE, login->storeMode == 2 ? BST_CHECKED : BST_UNCHECKED);

        char shown[LOGIN_PASSWORD_SIZE];
        // Each limit is one below the buffer size, which keeps room for the terminating zero when
        // OK reads the fields back.
        SendDlgItemMessageA(dialog, IDC_CRED_ADMIN, EM_LIMITTEXT, LOGIN_USER_SIZE - 1, 0);
        SendDlgItemMessageA(dialog, IDC_CRED_PASSWORD, EM_LIMITTEXT, LOGIN_PASSWORD_SIZE - 1, 0);
        SetDlgItemTextA(dialog, IDC_CRED_ADMIN, login->administrator);
        // The login keeps its password in OEM characters while the edit field works in ANSI, so it
        // is converted here and back again in OnMsg_IDOK. The count includes the terminating zero.
        OemToCharBuffA(login->password, shown, static_cast<DWORD>(std::strlen(login->password) + 1));
        SetDlgItemTextA(dialog, IDC_CRED_PASSWORD, shown);
        return TRUE;
    }

    INT_PTR OnMsg_WM_COMMAND(WORD id)
    {
        if (id == IDOK)
            return OnMsg_IDOK();
        // Cancel ends the dialog without touching the login.
        if (id == IDCANCEL)
            EndDialog(Hwnd(), IDCANCEL);
        return FALSE;
    }

    INT_PTR OnMsg_IDOK()
    {
        HWND dialog = Hwnd();
        ObjWriteLogin* login = m_record->login;
        char typed[LOGIN_PASSWORD_SIZE] = "";
        // Cleared first because the switch variant does not read an administrator and must not
        // keep an earlier one.
        login->administrator[0] = 0;
        if (!m_record->switchVariant)
            GetDlgItemTextA(dialog, IDC_CRED_ADMIN, login->administrator, LOGIN_USER_SIZE);
        GetDlgItemTextA(dialog, IDC_CRED_PASSWORD, typed, sizeof typed);
        CharToOemBuffA(typed, login->password, static_cast<DWORD>(std::strlen(typed) + 1));
        SecureZeroMemory(typed, sizeof typed);
        // Store modes: 0 after a confirm prompt, where the check box is not consulted, otherwise 2
        // for a checked box and 1 for an unchecked one. The dialog opens with the box checked for
        // mode 2.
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
    // OK with an empty password counts as failure, although the login has been overwritten by
    // then; callers must go by the return value.
    return result == IDOK && login->password[0] != 0;
}

bool xDlgGetLogin(HWND parent, HWND disable, const char* title, const ObjWriteLogin* stored, bool switchVariant,
                  ObjWriteLogin* typed, char* joined, int* adminLength)
{
    if (!stored || !joined)
        return false;
    // A stored password is used as it is, without a prompt; typed is left untouched in that case.
    if (stored->password[0])
        return xDlgJoinAdminPassword(stored->administrator, stored->password, joined, adminLength);
    // The prompt edits a copy, so the stored login stays unchanged and typed receives the entry
    // after success alone.
    ObjWriteLogin entered = *stored;
    if (disable)
        EnableWindow(disable, FALSE);
    bool done = xDlgCredentials(parent, title, &entered, switchVariant, true, true);
    // The window may have been destroyed while the prompt ran its message loop, hence the second
    // check.
    if (disable && IsWindow(disable))
        EnableWindow(disable, TRUE);
    done = done && xDlgJoinAdminPassword(entered.administrator, entered.password, joined, adminLength);
    if (done && typed)
        *typed = entered;
    SecureZeroMemory(&entered, sizeof entered);
    return done;
}

bool xDlgIsSwitchType(const char* typeText)
{
    // Nine characters are compared, so whatever model text follows the prefix still matches. Case
    // matters, and null gives false.
    return typeText && (std::strncmp(typeText, "Movaru KP", 9) == 0 || std::strncmp(typeText, "Movaru KR", 9) == 0);
}

void xDlgSnmpErrorBox(HWND parent, const char* text, int status)
{
    char caption[64] = "";
    xUtilLoadString(GetModuleHandleA(nullptr), IDS_PRODUCT_NAME, caption, sizeof caption);
    std::string shown = text ? text : "";
    // Status 0 stands for no SNMP error and adds nothing; another status follows the text after a
    // blank line.
    if (status != 0)
        shown += std::string("\r\r") + xSnmpStatusText(status);
    MessageBoxA(parent, shown.c_str(), caption, MB_OK | MB_ICONERROR);
}

// ---- probe ------------------------------------------------------------------------------

namespace {

// Posted by gProbeValue with a heap copy of the text in lParam, which the dialog's handler frees.
const UINT WM_APP_PROBE_VALUE = WM_APP + 100;
const UINT WM_APP_PROBE_DONE = WM_APP + 200;
// The final 0 addresses the single instance of a scalar object, as a Get requires.
const char kSysObjectIdOid[] = "1.3.6.1.2.1.1.2.0";

// One probe Get, shared by the dialog and the request until both let go of it.
struct ProbeRequest {
    SnmpLibGetRequest get;
    SnmpLibColumn column = {};
    ObjOid oid;
    // Set to 1 by the dialog's destructor; the request gets its address and gProbeDone reads it
    // before posting.
    std::atomic<uint8_t> cancel{0};
    // Starts at 2, one share for the dialog and one for the request, which gProbeDone gives back.
    std::atomic<int> holders{2};
    // Whoever drops the last share deletes the object, so a caller must not use its pointer
    // afterwards. The count is atomic so that the two sides may let go from different threads.
    void Release()
    {
        if (--holders == 0)
            delete this;
    }
};

// Hands the answer to the dialog as a copy, because the column text lives in the request and may
// be gone when the message is handled. A missing or empty value posts nothing, so the final status
// decides the result. If posting fails, the copy is freed here.
void gProbeValue(void* window, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    if (count < 1 || !columns[0].text[0])
        return;
    char* copy = _strdup(columns[0].text);
    if (copy && !PostMessageA(static_cast<HWND>(window), WM_APP_PROBE_VALUE, 0, reinterpret_cast<LPARAM>(copy)))
        std::free(copy);
}

// Gives back the request's share whether or not it posts. After a cancel no message is sent, since
// the dialog is being torn down or is already gone.
void gProbeDone(HWND window, void* argument, int32_t status)
{
    ProbeRequest* probe = static_cast<ProbeRequest*>(argument);
    if (!probe->cancel)
        PostMessageA(window, WM_APP_PROBE_DONE, static_cast<WPARAM>(status), 0);
    probe->Release();
}

// Input and outcome of one probe, shared by the dialog and Report. The type buffer belongs to the
// caller and is written when a device type is recognised.
struct ProbeRecord {
    const char* hostName;
    CIPAddressPort address;
    CSNMPUser access;
    char* type;
    size_t typeSize;
    int result;
    int kind;
    std::string shownName;  // host name, else address text
};

// Process-wide switch that selects the lookup in Identify.
bool s_probeWlan = false;

class CProbeDlg : public CDlgBase {
public:
    explicit CProbeDlg(ProbeRecord* record) : m_record(record) {}
    ~CProbeDlg() override
    {
        if (m_probe) {
            // The cancel flag has to be set before the share is given back, as Release may delete
            // the request.
            m_probe->cancel = 1;
            m_probe->Release();
        }
    }

private:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
        case WM_APP_PROBE_VALUE: return OnMsg_WM_APP_PROBE_VALUE(reinterpret_cast<char*>(lParam));
        case WM_APP_PROBE_DONE: return OnMsg_WM_APP_PROBE_DONE(static_cast<int32_t>(wParam));
        }
        return FALSE;
    }

    INT_PTR OnMsg_WM_INITDIALOG()
    {
        HWND dialog = Hwnd();
        xUtilCenterWindow(dialog, GetParent(dialog));
        HINSTANCE instance = GetModuleHandleA(nullptr);
        char format[64], kind[64], label[400];
        GetDlgItemTextA(dialog, IDC_PROBE_LABEL, format, sizeof format);
        bool named = m_record->hostName && m_record->hostName[0];
        // The label's own text is a format that takes the kind of name first and then the name or
        // address.
        xUtilLoadString(instance, named ? IDS_NAME_KIND_NAME : IDS_NAME_KIND_ADDRESS, kind, sizeof kind);
        std::snprintf(label, sizeof label, format, kind, m_record->shownName.c_str());
        SetDlgItemTextA(dialog, IDC_PROBE_LABEL, label);
        // When nothing was sent, no message will come to close the dialog, so it is ended here
        // with the result Start left.
        if (!Start())
            End(m_record->result ? m_record->result : PROBE_BUTTON2);
        return TRUE;
    }

    // Resolves a name and sends the Get; false when nothing was sent (the result set).
    bool Start()
    {
        CIPAddressPort target = m_record->address;
        if (m_record->hostName && m_record->hostName[0]) {
            CIPAddress resolved;
            if (!resolved.Resolve(m_record->hostName)) {
                XTRACE("CGetSysObjectId", "Can't resolve hostname: %s", m_record->hostName);
                m_record->result = PROBE_NO_ANSWER;
                return false;
            }
            // Resolving replaces just the address; the port comes from the caller's record.
            target = CIPAddressPort(resolved, m_record->address.GetPort());
        }
        // Port 0 means unspecified and becomes 161, the standard SNMP agent port.
        if (target.GetPort() == 0)
            target.SetPort(161);
        ProbeRequest* probe = new ProbeRequest();
        ObjOidInit(&probe->oid);
        OidFromString(kSysObjectIdOid, &probe->oid);
        SnmpLibGetRequest& get = probe->get;
        get.window = Hwnd();
        get.access = m_record->access;
        get.address = target;
        get.columns = &probe->column;
        get.columnCount = 1;
        get.oids = &probe->oid;
        get.row = gProbeValue;
        get.done = gProbeDone;
        get.doneArgument = probe;
        get.cancel = &probe->cancel;
        get.threadLocale = static_cast<uint16_t>(GetThreadLocale());
        // Kept before the request is sent, so the destructor gives back the dialog's share even
        // when sending fails.
        m_probe = probe;
        if (!xSnmpLibGetRequest(&get)) {
            // completed already: its holder is gone
            m_record->result = PROBE_BUTTON2;
            return false;
        }
        return true;
    }

    INT_PTR OnMsg_WM_COMMAND(WORD id)
    {
        // The cancel button gives PROBE_BUTTON3, while the ignore button and closing with Escape
        // give PROBE_BUTTON2.
        if (id == IDCANCEL || id == IDC_PROBE_CANCEL || id == IDC_PROBE_IGNORE)
            End(id == IDC_PROBE_CANCEL ? PROBE_BUTTON3 : PROBE_BUTTON2);
        return TRUE;
    }

    INT_PTR OnMsg_WM_APP_PROBE_VALUE(char* text)
    {
        // A value that arrives after the end is freed without a lookup, so it cannot change the
        // type buffer.
        if (text && text[0] && !m_ended)
            End(Identify(text));
        std::free(text);
        return TRUE;
    }

    // Reached without a usable value, this decides the result from the status; even status 0 then
    // counts as no answer. If a value has already ended the dialog, End ignores the call.
    INT_PTR OnMsg_WM_APP_PROBE_DONE(int32_t status)
    {
        if (status == -4)
            End(PROBE_REFUSED_V3);
        else if (status == 16)
            End(PROBE_REFUSED);
        else
            End(PROBE_NO_ANSWER);
        return TRUE;
    }

    // The result of a received sysObjectID; the type's ident goes to the buffer.
    int Identify(const char* sysObjectId)
    {
        if (!s_probeWlan) {
            bool found = xObjTreFindDeviceBySysObjectID(sysObjectId, m_record->type, m_record->typeSize);
            return found ? PROBE_FOUND : PROBE_UNSUPPORTED;
        }
        // The access point table is searched first, so an ID listed in both tables counts as an
        // access point.
        for (int table : {DEVTYPE_SUBMODE_AP, DEVTYPE_SUBMODE_CONTROLLER}) {
            if (const CDevType* row = CDevType::gSearchBySysObjectID(sysObjectId, table)) {
                xUtilStrCpySafe(m_record->type, m_record->typeSize, row->ident);
                return table == DEVTYPE_SUBMODE_AP ? PROBE_ACCESS_POINT : PROBE_CONTROLLER;
            }
        }
        return PROBE_UNSUPPORTED;
    }

    // The first result ends the dialog.
    void End(int result)
    {
        // Several events may want to close the dialog, such as a value, the final status and a
        // button; the first one wins.
        if (m_ended)
            return;
        m_ended = true;
        m_record->result = result;
        EndDialog(Hwnd(), result);
    }

    ProbeRecord* m_record;
    ProbeRequest* m_probe = nullptr;
    bool m_ended = false;
};

// The report's answer: a yes/no question or a plain box with the name filled in.
int ProbeBox(HWND parent, unsigned id, const std::string& name, bool question)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    char format[512], text[800], caption[64] = "";
    xUtilLoadString(instance, id, format, sizeof format);
    // The loaded text is a format with one place for the name or address.
    std::snprintf(text, sizeof text, format, name.c_str());
    xUtilLoadString(instance, IDS_PRODUCT_NAME, caption, sizeof caption);
    return MessageBoxA(parent, text, caption, question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONWARNING);
}

// Shows the box that fits the result and returns the code for the caller. In the three question
// cases, yes gives PROBE_NO_ANSWER. No gives PROBE_BUTTON2 after a missing answer, but keeps the
// refusal code after a refusal. The other boxes inform and leave the result as it is.
int Report(HWND parent, const ProbeRecord& record, bool connect)
{
    bool named = record.hostName && record.hostName[0];
    const std::string& name = record.shownName;
    switch (record.result) {
    case PROBE_NO_ANSWER: {
        unsigned id = named ? (connect ? IDS_PROBE_NO_ANSWER_NAME_CONNECT : IDS_PROBE_NO_ANSWER_NAME)
                            : (connect ? IDS_PROBE_NO_ANSWER_ADDRESS_CONNECT : IDS_PROBE_NO_ANSWER_ADDRESS);
        return ProbeBox(parent, id, name, true) == IDYES ? PROBE_NO_ANSWER : PROBE_BUTTON2;
    }
    case PROBE_REFUSED:
        return ProbeBox(parent, named ? IDS_PROBE_REFUSED_NAME : IDS_PROBE_REFUSED_ADDRESS, name, true) == IDYES
                   ? PROBE_NO_ANSWER
                   : PROBE_REFUSED;
    case PROBE_REFUSED_V3:
        return ProbeBox(parent, named ? IDS_PROBE_REFUSED_V3_NAME : IDS_PROBE_REFUSED_V3_ADDRESS, name, true) == IDYES
                   ? PROBE_NO_ANSWER
                   : PROBE_REFUSED_V3;
    case PROBE_UNSUPPORTED:
        ProbeBox(parent, named ? IDS_PROBE_UNSUPPORTED_NAME : IDS_PROBE_UNSUPPORTED_ADDRESS, name, false);
        break;
    case PROBE_ACCESS_POINT:
        // A box appears just when the caller asked for the other kind of device; the result still
        // names what was found.
        if (record.kind == PROBE_KIND_CONTROLLER)
            ProbeBox(parent, named ? IDS_PROBE_IS_AP_NAME : IDS_PROBE_IS_AP_ADDRESS, name, false);
        break;
    case PROBE_CONTROLLER:
        if (record.kind == PROBE_KIND_ACCESS_POINT)
            ProbeBox(parent, named ? IDS_PROBE_IS_CONTROLLER_NAME : IDS_PROBE_IS_CONTROLLER_ADDRESS, name, false);
        break;
    }
    return record.result;
}

}  // namespace

void xDlgProbeSetWlanEdition(bool wlan)
{
    s_probeWlan = wlan;
}

int xDlgProbeNewDevice(HWND parent, const char* hostName, const CIPAddressPort& address, const CSNMPUser& access,
                       char* type, size_t typeSize, bool report, bool connect, int kind, bool refresh)
{
    ProbeRecord record{hostName, address, access, type, typeSize, 0, kind, ""};
    if (hostName && hostName[0]) {
        record.shownName = hostName;
    } else {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        record.shownName = address.ToString(text, 0, false) ? text : "";
    }
    // Refresh takes precedence over connect when both are set.
    int id = refresh ? IDD_PROBE_REFRESH : connect ? IDD_PROBE_CONNECT : IDD_PROBE;
    {
        // The inner block destroys the dialog before Report opens a box, which cancels a request
        // still running and gives back its share.
        CProbeDlg dialog(&record);
        INT_PTR ended = dialog.DoModal(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), parent);
        // A negative return is handled like PROBE_BUTTON2 and skips the report.
        if (ended < 0)
            return PROBE_BUTTON2;
        record.result = static_cast<int>(ended);
    }
    return report ? Report(parent, record, connect) : record.result;
}
