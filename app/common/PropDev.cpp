// Device-properties sheet: its pages over one CDevParams record, built by mode, device
// and window.
#include "app/common/PropDev.h"

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/common/AccessDialogs.h"
#include "app/common/DlgControls.h"
#include "app/common/PropDev_res.h"
#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCWindow.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmDlg.h"
#include "app/common/ZmProcess.h"
#include "source/zmvalue.h"
#include "util/CIPAddress.h"
#include "util/CWndBase.h"
#include "util/ulist.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "util/uwindow.h"

// Builds a modal property sheet over one device record and brings the edits back into it. Dialog
// fills a SheetContext from the record, hands the pages a pointer to it and runs PropertySheetA;
// the pages defined here read the record when they are created and write it on PSN_APPLY. Ports,
// protocols and the login sets other than the SNMPv3 one travel as copies in the context, and
// Dialog moves them back once the sheet has closed. The General page decides through
// context.applied whether the result counts. SetLoggingPageProc must run before Dialog for the
// logging page to appear.
UTIL_TRACE_MODULE("PropDev.cpp", "Zm.PropDev");

namespace {

using namespace NsDlgControls;

DLGPROC gLoggingPageProc = nullptr;

const char kHistorySection[] = "Options";
const char kHistoryKey[] = "DeviceAddressMRU";
const char kFirstSnmpV3Firmware[] = "9.20";
// Stands in for a port of 0 when shown, and for an empty or zero port field.
const uint16_t kDefaultPort = 161;

// What every page of one sheet shares.
struct SheetContext {
    CDevParams* record;
    int mode;
    const char* iniFile;
    bool newDevice;
    bool temporary;
    std::string name;           // the device's name in the caption
    CListLoginData others;      // the sets not for SNMPv3, edited on the protocols page
    DeviceParamPorts ports;
    DeviceParamProtocols protocols;
    // Since the logging page gets the address of this field, the context must stay in place while
    // the sheet is open.
    CDevParams* loggingRecord;  // its address is the logging page's lParam
    // Set on PSN_APPLY and cleared on PSN_RESET by the General page. As the first page it is
    // created when the sheet opens, so it gets both even if the user never visits another page.
    bool applied = false;
};

// A page of the sheet from a copy of its template in the user-interface language.
class CSheetPage : public CDlgBase {
public:
    CSheetPage(SheetContext* context, unsigned templateId) : m_context(context), m_templateId(templateId) {}
    ~CSheetPage() override
    {
        if (m_template)
            xUtilFree(m_template);
    }
    // False when the template is missing.
    bool InitPage(PROPSHEETPAGEA* page)
    {
        m_template = xUtilCopyDialogTemplate(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId));
        if (!m_template)
            return false;
        std::memset(page, 0, sizeof *page);
        page->dwSize = sizeof *page;
        // With PSP_DLGINDIRECT the sheet reads the template from this object's memory instead of
        // the resources, so the object must live until the sheet has closed.
        page->dwFlags = PSP_DLGINDIRECT;
        page->hInstance = GetModuleHandleA(nullptr);
        page->pResource = static_cast<LPCDLGTEMPLATEA>(m_template);
        page->pfnDlgProc = CDlgBase::PageProc;
        // WM_INITDIALOG of a page brings a pointer to its PROPSHEETPAGE, so this field is the way
        // from the window back to the object.
        page->lParam = reinterpret_cast<LPARAM>(this);
        return true;
    }

protected:
    // Spreads the messages over virtual handlers with neutral defaults, so a page overrides just
    // those it needs. FALSE leaves a message to the default handling.
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
        case WM_DESTROY: return OnMsg_WM_DESTROY();
        }
        return FALSE;
    }
    virtual INT_PTR OnMsg_WM_INITDIALOG() { return TRUE; }
    virtual INT_PTR OnMsg_WM_COMMAND(WORD, WORD) { return FALSE; }
    virtual INT_PTR OnMsg_WM_NOTIFY(NMHDR*) { return FALSE; }
    virtual INT_PTR OnMsg_WM_DESTROY() { return FALSE; }

    // The answer of a notification.
    INT_PTR Answer(LONG_PTR result)
    {
        // The return value of a dialog procedure only says that the message was handled; the
        // result for the sender has to go into DWLP_MSGRESULT.
        SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, result);
        return TRUE;
    }

    SheetContext* m_context;

private:
    unsigned m_templateId;
    void* m_template = nullptr;
};

}  // namespace

namespace PropDev {

// "General": address, port and the SNMP access of the record.
class PageGeneral : public CSheetPage {
public:
    using CSheetPage::CSheetPage;
    // Takes the page into the record; false keeps the sheet open.
    bool Proc_Apply();

private:
    INT_PTR OnMsg_WM_INITDIALOG() override;
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code) override;
    INT_PTR OnMsg_WM_NOTIFY(NMHDR* header) override;

    void ShowAddress();
    void ShowAccess();
    void UpdateControls();
    void UpdateCue();
    // The port field as a number; 0 when it is outside 1 to 65535.
    uint16_t FieldPort();
    // An empty or zero field becomes 161; a value out of range is told with the box.
    bool CheckPort(bool tell);
    bool Validate();
    void Warn(unsigned text, int focus);

    // True after an edit of the port that has not been checked yet, so leaving an untouched field
    // raises no box.
    bool m_portChanged = false;
};

}  // namespace PropDev

namespace {

// A port of 0 means that none is set and is shown as 161.
void SetPortText(HWND dialog, uint16_t port)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", port ? port : kDefaultPort);
    SetDlgItemTextA(dialog, IDC_PD_PORT, text);
}

CLoginData* SnmpV3Set(const CListLoginData& logins)
{
    return logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1);
}

// Removes by a copy, since the set found is itself an entry of the list being changed. It stops
// when Remove fails, as the same set would otherwise be found again without end.
void RemoveSnmpV3Sets(CListLoginData& logins)
{
    while (CLoginData* set = SnmpV3Set(logins)) {
        CLoginData copy;
        copy.Assign(*set);
        if (!logins.Remove(copy))
            break;
    }
}

}  // namespace

INT_PTR PropDev::PageGeneral::OnMsg_WM_INITDIALOG()
{
    HWND page = Hwnd();
    // The address control is a combo box for a new device and an edit otherwise, and the two take
    // different limit messages. The limits here leave one place for the terminating zero.
    SendDlgItemMessageA(page, IDC_PD_ADDRESS, m_context->newDevice ? CB_LIMITTEXT : EM_LIMITTEXT,
                        DEVPARAMS_TEXT_SIZE - 1, 0);
    SendDlgItemMessageA(page, IDC_PD_PORT, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(page, IDC_PD_USER, EM_LIMITTEXT, LOGIN_USER_SIZE - 1, 0);
    SendDlgItemMessageA(page, IDC_PD_V3_PASSWORD, EM_LIMITTEXT, LOGIN_PASSWORD_SIZE - 1, 0);
    SendDlgItemMessageA(page, IDC_PD_ADMIN, EM_LIMITTEXT, LOGIN_USER_SIZE - 1, 0);
    SendDlgItemMessageA(page, IDC_PD_READ_PASSWORD, EM_LIMITTEXT, LOGIN_PASSWORD_SIZE - 1, 0);
    ShowAddress();
    ShowAccess();
    UpdateControls();
    // Filling the port field has raised EN_CHANGE and so set the flag. Without this line the first
    // loss of focus would check a port that nobody typed.
    m_portChanged = false;
    return TRUE;
}

void PropDev::PageGeneral::ShowAddress()
{
    HWND page = Hwnd();
    const CDevParams* record = m_context->record;
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    if (record->address.GetFamily() != 0)
        record->address.ToString(address, 0, false);
    std::string shown;
    if (record->hostName[0] && address[0])
        shown = std::string(record->hostName) + " (" + address + ")";
    else
        shown = record->hostName[0] ? record->hostName : address;
    if (m_context->newDevice) {
        HWND combo = GetDlgItem(page, IDC_PD_ADDRESS);
        if (m_context->iniFile)
            xUtilComboHistoryLoad(combo, m_context->iniFile, kHistorySection, kHistoryKey, shown.empty() ? 1 : 0);
        // Proc_Apply parses the text of the combo, so it gets the bare host name or address and
        // not the combined form.
        if (!shown.empty())
            SetWindowTextA(combo, record->hostName[0] ? record->hostName : address);
    } else {
        SetDlgItemTextA(page, IDC_PD_ADDRESS, shown.c_str());
    }
    SetPortText(page, record->address.GetPort());
}

void PropDev::PageGeneral::ShowAccess()
{
    HWND page = Hwnd();
    const CDevParams* record = m_context->record;
    const CLoginData* v3 = SnmpV3Set(record->logins);
    // An existing SNMPv3 set decides first; without one, SNMPv3 is still preselected for a new
    // device, unknown firmware or firmware from 9.20 on. A known device with 9.10 and no such set
    // starts on plain SNMP.
    bool useV3 = v3 || m_context->newDevice || !record->firmware[0] ||
                 xVersionCompare(record->firmware, kFirstSnmpV3Firmware) >= 0;
    CheckRadioButton(page, IDC_PD_SNMPV3, IDC_PD_SNMP, useV3 ? IDC_PD_SNMPV3 : IDC_PD_SNMP);
    if (v3) {
        SetDlgItemTextA(page, IDC_PD_USER, std::strcmp(v3->user, "root") == 0 ? "" : v3->user);
        SetDlgItemTextA(page, IDC_PD_V3_PASSWORD, v3->password);
    }
    // A stored password marks access by administrator name; without one the same field shows the
    // community. Proc_Apply keeps to this by never filling both.
    bool admin = record->password[0] != 0;
    CheckRadioButton(page, IDC_PD_COMMUNITY, IDC_PD_ADMINISTRATOR, admin ? IDC_PD_ADMINISTRATOR : IDC_PD_COMMUNITY);
    if (admin) {
        SetDlgItemTextA(page, IDC_PD_ADMIN, record->administrator);
        SetDlgItemTextA(page, IDC_PD_READ_PASSWORD, record->password);
    } else {
        SetDlgItemTextA(page, IDC_PD_READ_PASSWORD, record->community);
    }
}

void PropDev::PageGeneral::UpdateControls()
{
    HWND page = Hwnd();
    bool v3 = Checked(page, IDC_PD_SNMPV3);
    // This loop and the next run over ranges of ids, so the ids of each group must stay
    // consecutive in the resource header.
    for (int id = IDC_PD_USER_LABEL; id <= IDC_PD_V3_PASSWORD; ++id)
        Show(page, id, v3);
    for (int id = IDC_PD_CLEAR_WARNING; id <= IDC_PD_WRITE_ACCESS; ++id)
        Show(page, id, !v3);
    // Comes after the loops, which treat a group as a whole; the administrator choice then has the
    // last word on these labels and fields.
    if (!v3) {
        bool admin = Checked(page, IDC_PD_ADMINISTRATOR);
        Show(page, IDC_PD_ADMIN_LABEL, admin);
        Show(page, IDC_PD_ADMIN, admin);
        Show(page, IDC_PD_PASSWORD_LABEL, admin);
        Show(page, IDC_PD_COMMUNITY_LABEL, !admin);
    }
    UpdateCue();
}

// Without an administrator name an empty read field stands for the community "public", and the cue
// says so. With a name the field is a password and gets no cue. The text of the name field
// decides, not the radio button.
void PropDev::PageGeneral::UpdateCue()
{
    bool adminEmpty = GetWindowTextLengthA(GetDlgItem(Hwnd(), IDC_PD_ADMIN)) == 0;
    SetCue(Hwnd(), IDC_PD_READ_PASSWORD, adminEmpty ? L"public" : L"");
}

INT_PTR PropDev::PageGeneral::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    HWND page = Hwnd();
    switch (id) {
    case IDC_PD_SNMPV3:
    case IDC_PD_SNMP:
    case IDC_PD_ADMINISTRATOR:
        if (code == BN_CLICKED)
            UpdateControls();
        return TRUE;
    case IDC_PD_COMMUNITY:
        if (code == BN_CLICKED) {
            // A name left in the hidden field would keep UpdateCue from showing "public".
            SetDlgItemTextA(page, IDC_PD_ADMIN, "");
            UpdateControls();
        }
        return TRUE;
    case IDC_PD_ADMIN:
        if (code == EN_CHANGE)
            UpdateCue();
        return TRUE;
    case IDC_PD_PORT:
        // The check waits until the field is left, because a number may be incomplete while it is
        // typed.
        if (code == EN_CHANGE)
            m_portChanged = true;
        else if (code == EN_KILLFOCUS && m_portChanged)
            CheckPort(true);
        return TRUE;
    case IDC_PD_WRITE_ACCESS: {
        CDevParams* record = m_context->record;
        xDlgCredentials(page, m_context->name.c_str(), &record->writeLogin, xDlgIsSwitchType(record->typeText),
                        m_context->temporary, false);
        return TRUE;
    }
    }
    return FALSE;
}

// The whole text has to be a number: "161x" stops strtoul before the end and "70000" is above
// 65535, so both give 0.
uint16_t PropDev::PageGeneral::FieldPort()
{
    std::string text = ItemText(Hwnd(), IDC_PD_PORT, 16);
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 1 || value > 65535)
        return 0;
    return static_cast<uint16_t>(value);
}

bool PropDev::PageGeneral::CheckPort(bool tell)
{
    // Cleared before a box can open, so leaving the field again without an edit does not bring the
    // same warning twice.
    m_portChanged = false;
    std::string text = ItemText(Hwnd(), IDC_PD_PORT, 16);
    // strtoul also gives 0 for text that does not start with a number, so "abc" becomes 161 too,
    // while "70000" goes on to the range check.
    if (text.empty() || std::strtoul(text.c_str(), nullptr, 10) == 0) {
        SetPortText(Hwnd(), kDefaultPort);
        return true;
    }
    if (FieldPort())
        return true;
    // Validate asks without the box, and then only the focus shows where the input is refused.
    if (tell)
        Warn(IDS_PORT_OUT_OF_RANGE, IDC_PD_PORT);
    else
        SetFocus(GetDlgItem(Hwnd(), IDC_PD_PORT));
    return false;
}

void PropDev::PageGeneral::Warn(unsigned text, int focus)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    MessageBeep(MB_ICONWARNING);
    xUtilMessageBox(Hwnd(), LoadText(instance, text).c_str(), LoadText(instance, IDS_WARNING).c_str(), 0,
                    IDI_WARNING);
    SetFocus(GetDlgItem(Hwnd(), focus));
}

// Stops at the first field that is refused and puts the focus there, so the user meets one message
// at a time. The record is not touched here.
bool PropDev::PageGeneral::Validate()
{
    HWND page = Hwnd();
    std::string address = ItemText(page, IDC_PD_ADDRESS, DEVPARAMS_TEXT_SIZE);
    // The trimming works on the characters and cannot update the string's length, so the first
    // character is tested instead of empty().
    xUtilStrTrim(&address[0]);
    if (!address.c_str()[0]) {
        Warn(IDS_ENTER_IP_ADDRESS, IDC_PD_ADDRESS);
        return false;
    }
    if (!CheckPort(false))
        return false;
    // SNMPv3 needs a password, but its user name may be empty. Plain SNMP needs one only with an
    // administrator name; if that name is empty, Proc_Apply takes the read field as a community,
    // which may be empty as well.
    if (Checked(page, IDC_PD_SNMPV3)) {
        if (GetWindowTextLengthA(GetDlgItem(page, IDC_PD_V3_PASSWORD)) == 0) {
            Warn(IDS_ENTER_PASSWORD, IDC_PD_V3_PASSWORD);
            return false;
        }
    } else if (Checked(page, IDC_PD_ADMINISTRATOR) && GetWindowTextLengthA(GetDlgItem(page, IDC_PD_ADMIN)) > 0 &&
               GetWindowTextLengthA(GetDlgItem(page, IDC_PD_READ_PASSWORD)) == 0) {
        Warn(IDS_ENTER_PASSWORD_OR_COMMUNITY, IDC_PD_READ_PASSWORD);
        return false;
    }
    return true;
}

INT_PTR PropDev::PageGeneral::OnMsg_WM_NOTIFY(NMHDR* header)
{
    switch (header->code) {
    // TRUE keeps the page active. The sheet sends this on a change of page and also before
    // PSN_APPLY, so the fields have been checked by the time Proc_Apply runs.
    case PSN_KILLACTIVE: return Answer(Validate() ? FALSE : TRUE);
    case PSN_APPLY: {
        bool taken = Proc_Apply();
        m_context->applied = taken;
        // PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open and leaves the focus where Proc_Apply
        // has put it.
        return Answer(taken ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
    }
    // Cancel can follow an OK that General accepted and another page refused, so the flag from
    // that attempt is taken back.
    case PSN_RESET: m_context->applied = false; return TRUE;
    }
    return FALSE;
}

bool PropDev::PageGeneral::Proc_Apply()
{
    CDevParams* record = m_context->record;
    if (!record) {
        XTRACE("PropDev::PageGeneral::Proc_Apply", "Creating device parameter failed!");
        return true;
    }
    HWND page = Hwnd();
    uint16_t port = FieldPort();
    if (!port) {
        SetFocus(GetDlgItem(page, IDC_PD_PORT));
        return false;
    }
    // an existing device keeps its address and name: the field only shows them
    if (m_context->newDevice) {
        std::string text = ItemText(page, IDC_PD_ADDRESS, DEVPARAMS_TEXT_SIZE);
        xUtilStrTrim(&text[0]);
        // Copies up to the terminating zero and so drops the old length that the trimming left
        // behind.
        std::string typed = text.c_str();
        // The parser gets a writable buffer of its own, and typed stays whole for use as a host
        // name.
        std::vector<char> parsed(typed.begin(), typed.end());
        parsed.push_back(0);
        CIPAddress address;
        uint16_t typedPort = 0;
        // For a new device either the address or the host name is kept: an IP address empties the
        // name, and other text becomes the name and empties the address.
        if (address.FromStringWithPort(parsed.data(), &typedPort) && address.IsIP()) {
            record->address = CIPAddressPort(address, port);
            record->hostName[0] = 0;
        } else {
            record->address = CIPAddressPort();
            std::snprintf(record->hostName, sizeof record->hostName, "%s", typed.c_str());
        }
        // A port typed along with an IP address wins over the port field: 8161 there and 161 in
        // the field give 8161.
        if (typedPort && address.IsIP())
            port = typedPort;
        if (m_context->iniFile)
            xUtilComboHistorySave(GetDlgItem(page, IDC_PD_ADDRESS), m_context->iniFile, kHistorySection, kHistoryKey);
    }
    // Must follow the block above, which may replace the whole address object together with its
    // port.
    record->address.SetPort(port);

    bool v3 = Checked(page, IDC_PD_SNMPV3);
    record->usm = v3;
    // The old set goes in both cases. With SNMPv3 a new one replaces it; with plain SNMP a
    // leftover would make ShowAccess preselect SNMPv3 the next time.
    RemoveSnmpV3Sets(record->logins);
    if (v3) {
        // The plain SNMP access is emptied, so the record describes one kind of access; a password
        // left here would read as administrator access in ShowAccess.
        SecureZeroMemory(record->community, sizeof record->community);
        SecureZeroMemory(record->password, sizeof record->password);
        record->administrator[0] = 0;
        std::string user = ItemText(page, IDC_PD_USER, LOGIN_USER_SIZE);
        std::string password = ItemText(page, IDC_PD_V3_PASSWORD, LOGIN_PASSWORD_SIZE);
        record->logins.AddNew(password.c_str(), user.c_str(), LOGIN_USAGE_SNMPV3);
        SecureZeroMemory(&password[0], password.size());
        return true;
    }
    std::string field = ItemText(page, IDC_PD_READ_PASSWORD, LOGIN_PASSWORD_SIZE);
    // Empty unless the administrator button is checked, so a name standing in a hidden field does
    // not count.
    std::string admin = Checked(page, IDC_PD_ADMINISTRATOR) ? ItemText(page, IDC_PD_ADMIN, LOGIN_USER_SIZE) : "";
    SecureZeroMemory(record->community, sizeof record->community);
    SecureZeroMemory(record->password, sizeof record->password);
    record->administrator[0] = 0;
    // With an administrator name the read field is a password, without one a community. "public"
    // is the default and is kept as an empty community, which the page later shows as the cue.
    if (!admin.empty()) {
        std::snprintf(record->administrator, sizeof record->administrator, "%s", admin.c_str());
        std::snprintf(record->password, sizeof record->password, "%s", field.c_str());
    } else if (field != "public") {
        std::snprintf(record->community, sizeof record->community, "%s", field.c_str());
    }
    SecureZeroMemory(&field[0], field.size());
    return true;
}

namespace {

// "View": the tool-tip switch.
class CPageView : public CSheetPage {
public:
    using CSheetPage::CSheetPage;

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        CheckDlgButton(Hwnd(), IDC_PD_HIDE_TIPS, m_context->record->hideToolTips ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    INT_PTR OnMsg_WM_NOTIFY(NMHDR* header) override
    {
        if (header->code != PSN_APPLY)
            return FALSE;
        // A page that was never opened gets no PSN_APPLY, and the record then keeps its value.
        m_context->record->hideToolTips = Checked(Hwnd(), IDC_PD_HIDE_TIPS);
        return Answer(PSNRET_NOERROR);
    }
};

// "Information": type and vendor of the device.
class CPageInformation : public CSheetPage {
public:
    using CSheetPage::CSheetPage;

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        HWND list = GetDlgItem(Hwnd(), IDC_PD_INFO_LIST);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT area;
        GetClientRect(list, &area);
        // One third for the label and two thirds for the value: a list 300 pixels wide gives 100
        // and 200.
        AddColumn(list, 0, "", (area.right - area.left) / 3);
        AddColumn(list, 1, "", (area.right - area.left) * 2 / 3);
        HINSTANCE instance = GetModuleHandleA(nullptr);
        const CDevParams* record = m_context->record;
        const struct {
            unsigned label;
            const char* value;
        } rows[] = {{IDS_INFO_DEVICE, record->typeText}, {IDS_INFO_VENDOR, record->vendorText}};
        // Counts only rows really inserted, so with an empty type the vendor stands in row 0 and
        // no blank line appears.
        int row = 0;
        for (const auto& r : rows) {
            if (!r.value[0])
                continue;
            std::string label = LoadText(instance, r.label);
            LVITEMA item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = const_cast<char*>(label.c_str());
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            // The value is subitem 1 of the row, so it can be set only once the label has been
            // inserted as the item.
            SetCell(list, row++, 1, r.value);
        }
        return TRUE;
    }
};

// "Advanced": the device options in the settings tree.
class CPageAdvanced : public CSheetPage {
public:
    using CSheetPage::CSheetPage;

private:
    // Names the device in the option store, by host name if there is one. Filling and storing get
    // the same key, since this page exists only for known devices and Proc_Apply leaves their name
    // and address alone.
    std::string DeviceKey() const
    {
        const CDevParams* record = m_context->record;
        if (record->hostName[0])
            return record->hostName;
        char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
        record->address.ToString(text, 0, false);
        return text;
    }
    HWND Tree() const { return GetDlgItem(Hwnd(), IDC_PD_SETTINGS_TREE); }

    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        xDlgSettingsTreeFill(Tree(), DeviceKey().c_str(), m_context->record->options, m_context->iniFile);
        return TRUE;
    }
    INT_PTR OnMsg_WM_NOTIFY(NMHDR* header) override
    {
        // Notifications of the tree are told apart by the control id before the codes of the sheet
        // are looked at.
        if (header->idFrom == IDC_PD_SETTINGS_TREE)
            return OnTreeNotify(header);
        if (header->code != PSN_APPLY)
            return FALSE;
        xDlgSettingsTreeStore(Tree(), DeviceKey().c_str(), m_context->record->options, m_context->iniFile);
        return Answer(PSNRET_NOERROR);
    }
    INT_PTR OnTreeNotify(NMHDR* header)
    {
        // A result of TRUE for a handled space key keeps it out of the tree's incremental search.
        return xDlgSettingsTreeNotify(Tree(), header) ? Answer(TRUE) : FALSE;
    }
    INT_PTR OnMsg_WM_DESTROY() override
    {
        // The tree still exists at this point, because a parent gets WM_DESTROY before its
        // children are destroyed.
        xDlgSettingsTreeFree(Tree());
        return FALSE;
    }
};

// The window's main window says whether it is temporary; other owners count as normal.
bool TemporaryOwner(HWND parent)
{
    CWndCommon* main = CWndCommon::FromOwned(parent);
    return main && main->IsTemporary();
}

std::string Caption(const SheetContext& context)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (context.newDevice)
        return LoadText(instance, IDS_NEW_DEVICE);
    std::string format = LoadText(instance, IDS_PROPERTIES_TITLE);
    char caption[DEVPARAMS_TEXT_SIZE + 128];
    // The loaded text is itself the format, so in each language it must take exactly one string,
    // the name. A caption longer than the buffer is cut.
    std::snprintf(caption, sizeof caption, format.c_str(), context.name.c_str());
    return caption;
}

}  // namespace

// A record made here belongs to made until the very end, so a return after Cancel or an error
// deletes it, while a record passed in is left to the caller. Such a new record always counts as a
// new device.
CDevParams* PropDev::Dialog(HWND parent, const char* iniFile, int mode, CDevParams* record, bool newDevice)
{
    std::unique_ptr<CDevParams> made;
    if (!record) {
        made.reset(new (std::nothrow) CDevParams());
        if (!made) {
            XTRACE("PropDev::Dialog", "Missing parameter!");
            return nullptr;
        }
        record = made.get();
        newDevice = true;
    }
    // Declared ahead of the pages, which keep pointers to it, so that it is destroyed after them.
    SheetContext context;
    context.record = record;
    context.mode = mode;
    context.iniFile = iniFile;
    context.newDevice = newDevice;
    context.temporary = TemporaryOwner(parent);
    context.name = record->title[0] ? record->title : record->typeText;
    context.loggingRecord = record;
    // Ports and protocols are edited as copies, and the record gets them back only after OK.
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        context.ports.ports[i] = record->ports[i];
    context.protocols.known = record->allowedProtocols;
    context.protocols.enabled = record->protocolMask;
    // the sheet sees only the SNMPv3 set; the protocols page edits the others
    for (CLoginData* set = record->logins.GetNext(nullptr); set; set = record->logins.GetNext(set))
        if (set != SnmpV3Set(record->logins))
            context.others.Add(*set);
    // Removing goes over the copies in a second loop, because the first one is still walking the
    // record's own list.
    for (CLoginData* set = context.others.GetNext(nullptr); set; set = context.others.GetNext(set))
        record->logins.Remove(*set);

    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Owns the page objects until the sheet has closed; records holds only the structures for
    // Windows, which point into them.
    std::vector<std::unique_ptr<CSheetPage>> pages;
    std::vector<PROPSHEETPAGEA> records;
    PROPSHEETPAGEA page;
    unsigned general = newDevice                           ? IDD_PROPDEV_GENERAL_NEW
                       : xDlgIsSwitchType(record->typeText) ? IDD_PROPDEV_GENERAL_SWITCH
                                                            : IDD_PROPDEV_GENERAL;
    // The page is owned before it is set up, so one without a template stays out of the sheet but
    // is still deleted. The order of these calls is the order of the tabs.
    auto add = [&](CSheetPage* made) {
        pages.emplace_back(made);
        if (made->InitPage(&page))
            records.push_back(page);
    };
    add(new PropDev::PageGeneral(&context, general));
    ProtocolsLoginsPageData protocolsData = {PL_KIND_CONFIG, &context.others, &context.ports, &context.protocols};
    CProtocolsLoginsPage protocolsPage(instance, &protocolsData);
    void* loggingTemplate = nullptr;
    if (mode == MODE_FULL) {
        if (protocolsPage.InitPage(&page))
            records.push_back(page);
        add(new CPageView(&context, IDD_PROPDEV_VIEW));
        if (!context.temporary && gLoggingPageProc)
            loggingTemplate = xUtilCopyDialogTemplate(instance, MAKEINTRESOURCEA(IDD_PROPDEV_LOGGING));
        if (loggingTemplate) {
            std::memset(&page, 0, sizeof page);
            page.dwSize = sizeof page;
            page.dwFlags = PSP_DLGINDIRECT;
            page.hInstance = instance;
            page.pResource = static_cast<LPCDLGTEMPLATEA>(loggingTemplate);
            page.pfnDlgProc = gLoggingPageProc;
            page.lParam = reinterpret_cast<LPARAM>(&context.loggingRecord);
            records.push_back(page);
        }
    }
    if (!newDevice)
        add(new CPageInformation(&context, IDD_PROPDEV_INFORMATION));
    if (mode == MODE_FULL && !newDevice)
        add(new CPageAdvanced(&context, IDD_PROPDEV_ADVANCED));

    std::string caption = Caption(context);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp is an array of structures and not of handles. Without an
    // Apply button the pages are applied by OK alone.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header.pfnCallback = xSkyraHelpSheetCallback;
    header.hwndParent = parent;
    header.hInstance = instance;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(records.size());
    header.ppsp = records.data();
    // With no page at all the sheet is not tried, and the result is the -1 that PropertySheetA
    // gives for an error.
    INT_PTR shown = records.empty() ? -1 : PropertySheetA(&header);
    // Has to wait for the sheet to close, since the template is read in place.
    if (loggingTemplate)
        xUtilFree(loggingTemplate);
    if (shown < 0)
        XTRACE("PropDev::Dialog", "Could not create propertysheet!");

    bool ok = shown >= 0 && context.applied;
    // Stands before the test of ok, because the sets were taken out of the record above and must
    // return after Cancel or an error as well.
    for (CLoginData* set = context.others.GetNext(nullptr); set; set = context.others.GetNext(set))
        record->logins.Add(*set);
    if (!ok)
        return nullptr;
    for (int i = 0; i < DEVPORT_COUNT; ++i)
        record->ports[i] = context.ports.ports[i];
    record->protocolMask = context.protocols.enabled;
    // Hands a record made here over to the caller; for a record passed in, made is empty and this
    // does nothing.
    made.release();
    return record;
}

void PropDev::SetLoggingPageProc(DLGPROC proc)
{
    gLoggingPageProc = proc;
}
