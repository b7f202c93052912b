// Access-data dialogs: protocol ports and switches, login data sets, missing login data.
#include "app/common/AccessDialogs.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/AccessDialogs_res.h"
#include "app/common/DlgControls.h"
#include "app/common/PropDev_res.h"
#include "util/CTreePropSheet.h"
#include "util/uresource.h"
#include "util/umisc.h"
#include "util/uwindow.h"

namespace {

using namespace NsDlgControls;

// Lets the user see and change how devices are reached: a property page lists protocol ports and
// login sets, modal dialogs edit one entry, and a separate prompt asks for a login that a device
// lacks. The page holds protocol edits as text in its list view and login edits in m_copy; both go
// to the caller's data only on PSN_APPLY, so a cancelled sheet changes nothing. ProtocolRow tables
// tie a list row to a port slot and a switch bit, and kUsages ties a usage bit to its text and
// checkbox. The prompt works without the page and returns a new set.
const int kTextSize = 32;  // port and switch texts of a protocol row

// The default port is kept as text because ProtocolsApply compares it with the text of the port
// cell; a stored port of 0 stands for it.
struct ProtocolRow {
    const char* name;
    int port;        // slot in DeviceParamPorts
    uint16_t bit;    // bit in DeviceParamProtocols
    const char* defaultPort;
};
// Table order is also list order: ProtocolsInit inserts row i from entry i and ProtocolsApply
// reads it back by the same index.
const ProtocolRow kSnmpRows[] = {
    {"SNMP", DEVPORT_SNMP, DEVPROTO_SNMP, "161"},
    {"TELNET", DEVPORT_TELNET, DEVPROTO_TELNET, "23"},
    {"TELNETS", DEVPORT_TELNETS, DEVPROTO_TELNETS, "992"},
};
// TELNET and TELNETS use the same slots and bits here as in kSnmpRows, so a change to one table
// usually needs the same change in the other.
const ProtocolRow kConfigRows[] = {
    {"HTTPS", DEVPORT_HTTPS, DEVPROTO_HTTPS, "443"}, {"HTTP", DEVPORT_HTTP, DEVPROTO_HTTP, "80"},
    {"SSH", DEVPORT_SSH, DEVPROTO_SSH, "22"},        {"TFTP", DEVPORT_TFTP, DEVPROTO_TFTP, "69"},
    {"TELNET", DEVPORT_TELNET, DEVPROTO_TELNET, "23"}, {"TELNETS", DEVPORT_TELNETS, DEVPROTO_TELNETS, "992"},
};

// An unknown kind yields null with a count of 0, so the loops of the callers run zero times and
// never touch the pointer.
const ProtocolRow* Rows(uint16_t kind, size_t* count)
{
    if (kind == PL_KIND_SNMP) {
        *count = sizeof kSnmpRows / sizeof kSnmpRows[0];
        return kSnmpRows;
    }
    if (kind == PL_KIND_CONFIG) {
        *count = sizeof kConfigRows / sizeof kConfigRows[0];
        return kConfigRows;
    }
    *count = 0;
    return nullptr;
}

// The position of an entry in kUsages also indexes CLoginInfoDlg::m_usable, which is why the loops
// there compute &u - kUsages.
struct UsageBox {
    uint16_t usage;
    unsigned text;
    int box;
};
// In the order the usage texts are joined.
const UsageBox kUsages[] = {
    {LOGIN_USAGE_CONFIG, IDS_ACCESS_USAGE_CONFIG, IDC_LOGIN_USE_CONFIG},
    {LOGIN_USAGE_SNMPV3, IDS_ACCESS_USAGE_V3, IDC_LOGIN_USE_V3},
    {LOGIN_USAGE_SNMP_READ, IDS_ACCESS_USAGE_READ, IDC_LOGIN_USE_READ},
    {LOGIN_USAGE_SNMP_WRITE, IDS_ACCESS_USAGE_WRITE, IDC_LOGIN_USE_WRITE},
    {LOGIN_USAGE_TRACE, IDS_ACCESS_USAGE_TRACE, IDC_LOGIN_USE_TRACE},
    {LOGIN_USAGE_BROWSER, IDS_ACCESS_USAGE_BROWSER, IDC_LOGIN_USE_BROWSER},
};

// A set counts for a usage when its mask equals it, is 0, or has its bit.
bool CountsFor(const CLoginData& set, uint16_t usage)
{
    return set.usage == usage || set.usage == 0 || (set.usage & usage);
}

// Decides by exclusion: the SNMP page hides sets that count for configuration, another kind hides
// those that count for an SNMP usage. A set with only the trace or browser bit is therefore listed
// on both. A mask of 0 counts for every usage, so such a set is listed on neither, yet it stays in
// m_copy and LoginsApply still writes it back.
bool ListedOnKind(const CLoginData& set, uint16_t kind)
{
    if (kind == PL_KIND_SNMP)
        return !CountsFor(set, LOGIN_USAGE_CONFIG);
    return !CountsFor(set, LOGIN_USAGE_SNMPV3) && !CountsFor(set, LOGIN_USAGE_SNMP_READ) &&
           !CountsFor(set, LOGIN_USAGE_SNMP_WRITE);
}

void HintBox(HWND dialog, HINSTANCE instance, unsigned text)
{
    xUtilMessageBox(dialog, LoadText(instance, text).c_str(), LoadText(instance, IDS_ACCESS_HINT).c_str(), 0,
                    IDI_WARNING);
}

// ---------------------------------------------------------------- modal dialogs

// A modal dialog of this module: centred over its owner, its initialisation and commands
// dispatched to the two handlers.
class CAccessDlg : public CDlgBase {
protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
        }
        // FALSE leaves the message to the default dialog handling.
        return FALSE;
    }
    virtual INT_PTR OnMsg_WM_INITDIALOG() = 0;
    virtual INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code) = 0;
};

// ---------------------------------------------------------------- dialog 32001

struct ProtocolEditRecord {
    // Carries one list row into CProtocolDlg and back; the dialog writes to it only when OK is
    // accepted, so after a cancel it still holds the old values.
    std::string name;
    std::string port;
    bool on;
};

class CProtocolDlg : public CAccessDlg {
public:
    CProtocolDlg(HINSTANCE instance, ProtocolEditRecord* record) : m_instance(instance), m_record(record) {}

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        xUtilCenterWindow(Hwnd(), GetParent(Hwnd()));
        // Five digits still allow values up to 99999, so the range is checked again when the field
        // loses the focus and on OK.
        SendDlgItemMessageA(Hwnd(), IDC_PROTO_PORT, EM_LIMITTEXT, 5, 0);
        char text[128];
        // The localised text is a format that takes the protocol name; snprintf cuts the result to
        // the 127 characters that fit.
        snprintf(text, sizeof text, LoadText(m_instance, IDS_ACCESS_PROTOCOL_ENABLED).c_str(), m_record->name.c_str());
        SetDlgItemTextA(Hwnd(), IDC_PROTO_ENABLE, text);
        SetDlgItemTextA(Hwnd(), IDC_PROTO_PORT, m_record->port.c_str());
        CheckDlgButton(Hwnd(), IDC_PROTO_ENABLE, m_record->on ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code) override
    {
        // Leaving the field corrects the value silently: 70000 becomes 65535. An empty field
        // converts to 0 and passes.
        if (id == IDC_PROTO_PORT && code == EN_KILLFOCUS) {
            if (std::strtoul(ItemText(Hwnd(), IDC_PROTO_PORT, kTextSize).c_str(), nullptr, 10) > 65535)
                SetDlgItemTextA(Hwnd(), IDC_PROTO_PORT, "65535");
        } else if (id == IDOK) {
            // Enter in the field comes here without the field's focus check
            if (std::strtoul(ItemText(Hwnd(), IDC_PROTO_PORT, kTextSize).c_str(), nullptr, 10) > 65535) {
                MessageBeep(MB_ICONEXCLAMATION);
                xUtilMessageBox(Hwnd(), LoadText(m_instance, IDS_PORT_OUT_OF_RANGE).c_str(),
                                LoadText(m_instance, IDS_WARNING).c_str(), 0, IDI_WARNING);
                SetFocus(GetDlgItem(Hwnd(), IDC_PROTO_PORT));
                // Returning without EndDialog keeps the dialog open and the record unchanged, so
                // the user can correct the port.
                return TRUE;
            }
            m_record->port = ItemText(Hwnd(), IDC_PROTO_PORT, kTextSize - 1);
            m_record->on = Checked(Hwnd(), IDC_PROTO_ENABLE);
            EndDialog(Hwnd(), IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(Hwnd(), IDCANCEL);
        }
        return TRUE;
    }

    HINSTANCE m_instance;
    ProtocolEditRecord* m_record;
};

// ---------------------------------------------------------------- dialogs 32002, 32003

class CLoginInfoDlg : public CAccessDlg {
public:
    // A null edited means that OK adds a new set to the list. Otherwise it must point to an entry
    // of that same list, because the dialog recognises the set by comparing its address with what
    // FindByUsage returns.
    CLoginInfoDlg(HINSTANCE instance, CListLoginData* list, CLoginData* edited)
        : m_instance(instance), m_list(list), m_edited(edited)
    {
    }

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        xUtilCenterWindow(Hwnd(), GetParent(Hwnd()));
        SendDlgItemMessageA(Hwnd(), IDC_LOGIN_USER, EM_LIMITTEXT, 32, 0);
        SendDlgItemMessageA(Hwnd(), IDC_LOGIN_PASSWORD, EM_LIMITTEXT, 32, 0);
        for (const UsageBox& u : kUsages) {
            // One class serves two templates, which need not contain each usage box; a missing box
            // keeps its m_usable entry at false.
            if (!GetDlgItem(Hwnd(), u.box))
                continue;
            const CLoginData* found = m_list->FindByUsage(u.usage, 0);
            // A usage can be chosen if no set covers it yet or if the edited set itself does. This
            // keeps two sets from being given the same usage here.
            bool usable = !found || found == m_edited;
            m_usable[&u - kUsages] = usable;
            EnableWindow(GetDlgItem(Hwnd(), u.box), usable);
            // Ticks come from the lookup and not from the mask of the edited set, so a box is
            // ticked just where FindByUsage returns this very set.
            if (m_edited && found == m_edited)
                CheckDlgButton(Hwnd(), u.box, BST_CHECKED);
        }
        if (m_edited) {
            SetDlgItemTextA(Hwnd(), IDC_LOGIN_USER, m_edited->user);
            SetDlgItemTextA(Hwnd(), IDC_LOGIN_PASSWORD, m_edited->password);
            // Has to follow the ticks above, since it reads the boxes to decide which of them stay
            // enabled.
            BringIntoLine();
        }
        return TRUE;
    }
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD) override
    {
        if (id == IDOK)
            OnOk();
        else if (id == IDCANCEL)
            EndDialog(Hwnd(), IDCANCEL);
        else if (id >= IDC_LOGIN_USE_CONFIG && id <= IDC_LOGIN_USE_BROWSER)
            BringIntoLine();
        return TRUE;
    }

    // Gives the state found at initialisation, so that BringIntoLine does not enable a box whose
    // usage belongs to another set.
    bool Usable(int box) const
    {
        for (const UsageBox& u : kUsages)
            if (u.box == box)
                return m_usable[&u - kUsages];
        return false;
    }
    // Read access excludes the other SNMP and program usages.
    void BringIntoLine()
    {
        bool read = Checked(Hwnd(), IDC_LOGIN_USE_READ);
        bool others = Checked(Hwnd(), IDC_LOGIN_USE_V3) || Checked(Hwnd(), IDC_LOGIN_USE_WRITE) ||
                      Checked(Hwnd(), IDC_LOGIN_USE_TRACE) || Checked(Hwnd(), IDC_LOGIN_USE_BROWSER);
        Enable(Hwnd(), IDC_LOGIN_USE_READ, !others && Usable(IDC_LOGIN_USE_READ));
        for (int box : {IDC_LOGIN_USE_V3, IDC_LOGIN_USE_WRITE, IDC_LOGIN_USE_TRACE, IDC_LOGIN_USE_BROWSER})
            Enable(Hwnd(), box, !read && Usable(box));
        // Where the template has a community label, it takes the place of the password label while
        // read is ticked; the input field stays the same.
        if (GetDlgItem(Hwnd(), IDC_LOGIN_COMMUNITY_LABEL)) {
            Show(Hwnd(), IDC_LOGIN_COMMUNITY_LABEL, read);
            Show(Hwnd(), IDC_LOGIN_PASSWORD_LABEL, !read);
        }
    }
    // Builds the usage mask from the ticked boxes and writes straight into the list given to the
    // constructor. A mask of 0 is refused, because CountsFor would take it as valid for every
    // usage. The user name may stay empty, the password may not.
    void OnOk()
    {
        uint16_t usage = 0;
        for (const UsageBox& u : kUsages)
            if (GetDlgItem(Hwnd(), u.box) && Checked(Hwnd(), u.box))
                usage = static_cast<uint16_t>(usage | u.usage);
        std::string user = ItemText(Hwnd(), IDC_LOGIN_USER, LOGIN_USER_SIZE - 1);
        std::string password = ItemText(Hwnd(), IDC_LOGIN_PASSWORD, LOGIN_PASSWORD_SIZE - 1);
        if (usage && !password.empty()) {
            if (m_edited)
                m_edited->Assign(CLoginData(password.c_str(), user.c_str(), usage));
            else
                m_list->AddNew(password.c_str(), user.c_str(), usage);
            // Wipes the text before the string releases its buffer, which would otherwise leave
            // the password in freed memory. It must come after the set has been written, as
            // c_str() points into this buffer.
            SecureZeroMemory(&password[0], password.size());
            EndDialog(Hwnd(), IDOK);
            return;
        }
        // With both inputs missing the password is asked for first; the usage hint appears once a
        // password is there.
        HintBox(Hwnd(), m_instance, password.empty() ? IDS_ACCESS_ENTER_PASSWORD : IDS_ACCESS_SELECT_USAGE);
        SetFocus(GetDlgItem(Hwnd(), password.empty() ? IDC_LOGIN_PASSWORD : IDC_LOGIN_USE_BROWSER));
    }

    HINSTANCE m_instance;
    CListLoginData* m_list;
    CLoginData* m_edited;
    bool m_usable[sizeof kUsages / sizeof kUsages[0]] = {};
};

// ---------------------------------------------------------------- dialogs 32004 to 32007

class CMissingLoginDlg : public CAccessDlg {
public:
    // A null device name becomes an empty string, as std::string must not be built from null.
    CMissingLoginDlg(HINSTANCE instance, const char* name, uint16_t usage)
        : m_instance(instance), m_name(name ? name : ""), m_usage(usage)
    {
    }
    // Null until OnOk accepts the input. The dialog does not delete it; xDlgMissingLoginData
    // passes it on or frees it.
    CLoginData* result = nullptr;

private:
    INT_PTR OnMsg_WM_INITDIALOG() override
    {
        xUtilCenterWindow(Hwnd(), GetParent(Hwnd()));
        SendDlgItemMessageA(Hwnd(), IDC_ML_ICON, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_QUESTION)), 0);
        // The browser text is the fallback for each usage not tested below, LOGIN_USAGE_SNMP_WRITE
        // among them.
        int text = IDC_ML_TEXT_BROWSER;
        if (m_usage == LOGIN_USAGE_SNMP_READ || m_usage == LOGIN_USAGE_SNMPV3)
            text = IDC_ML_TEXT_MONITOR;
        else if (m_usage == LOGIN_USAGE_TRACE)
            text = IDC_ML_TEXT_TRACE;
        else if (m_usage == LOGIN_USAGE_CONFIG)
            text = IDC_ML_TEXT_CONFIG;
        char format[512], line[1024];
        // The text control holds the format for its own message: it is read, filled with the
        // device name and written back before the control is shown.
        GetDlgItemTextA(Hwnd(), text, format, sizeof format);
        snprintf(line, sizeof line, format, m_name.substr(0, 255).c_str());
        SetDlgItemTextA(Hwnd(), text, line);
        Show(Hwnd(), text, true);
        CheckDlgButton(Hwnd(), IDC_ML_SAVE, BST_UNCHECKED);
        if (m_usage == LOGIN_USAGE_SNMPV3) {
            Show(Hwnd(), IDC_ML_PROTOCOL_LABEL, true);
            Show(Hwnd(), IDC_ML_V3, true);
            Show(Hwnd(), IDC_ML_V1, true);
            // The SNMPv3 radio has to be checked before ProtocolChoice runs, because that method
            // derives the visible fields from it.
            CheckRadioButton(Hwnd(), IDC_ML_V3, IDC_ML_V1, IDC_ML_V3);
            CheckDlgButton(Hwnd(), IDC_ML_V1_COMMUNITY, BST_CHECKED);
            ProtocolChoice();
            SetCue(Hwnd(), IDC_ML_V1_PASSWORD, L"public");
        } else if (m_usage == LOGIN_USAGE_SNMP_READ && GetDlgItem(Hwnd(), IDC_ML_COMMUNITY)) {
            xUtilShiftControls(GetDlgItem(Hwnd(), IDC_ML_ADMIN_LABEL), 0, 22);
            Show(Hwnd(), IDC_ML_COMMUNITY, true);
            Show(Hwnd(), IDC_ML_ADMIN, true);
            // Must precede ReadChoice, which reads the radio state, and follow the Show calls,
            // because CommunityChosen takes a hidden radio button as chosen.
            CheckRadioButton(Hwnd(), IDC_ML_COMMUNITY, IDC_ML_ADMIN, IDC_ML_COMMUNITY);
            ReadChoice(IDC_ML_COMMUNITY, IDC_ML_ADMIN_LABEL, IDC_ML_ADMIN_EDIT, IDC_ML_COMMUNITY_LABEL,
                       IDC_ML_PASSWORD_LABEL, IDC_ML_PASSWORD);
        } else if (m_usage == LOGIN_USAGE_SNMP_READ) {
            SetCue(Hwnd(), IDC_ML_PASSWORD, L"public");
        }
        return TRUE;
    }
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code) override
    {
        switch (id) {
        case IDC_ML_V3:
        case IDC_ML_V1: ProtocolChoice(); break;
        case IDC_ML_V1_COMMUNITY:
        case IDC_ML_V1_ADMIN:
            // Switching to the community drops an administrator name typed earlier, so it does not
            // come back when the user switches again.
            if (id == IDC_ML_V1_COMMUNITY)
                SetDlgItemTextA(Hwnd(), IDC_ML_V1_ADMIN_EDIT, "");
            ReadChoice(IDC_ML_V1_COMMUNITY, IDC_ML_V1_ADMIN_LABEL, IDC_ML_V1_ADMIN_EDIT, IDC_ML_V1_COMMUNITY_LABEL,
                       IDC_ML_V1_PASSWORD_LABEL, IDC_ML_V1_PASSWORD);
            break;
        case IDC_ML_COMMUNITY:
        case IDC_ML_ADMIN:
            if (id == IDC_ML_COMMUNITY)
                SetDlgItemTextA(Hwnd(), IDC_ML_ADMIN_EDIT, "");
            ReadChoice(IDC_ML_COMMUNITY, IDC_ML_ADMIN_LABEL, IDC_ML_ADMIN_EDIT, IDC_ML_COMMUNITY_LABEL,
                       IDC_ML_PASSWORD_LABEL, IDC_ML_PASSWORD);
            break;
        case IDC_ML_V1_ADMIN_EDIT:
        case IDC_ML_V1_PASSWORD:
        case IDC_ML_ADMIN_EDIT:
        case IDC_ML_PASSWORD:
            // Edit controls send other codes here too, such as focus changes; only a changed text
            // can alter the state of OK.
            if (code == EN_CHANGE)
                UpdateOk();
            break;
        case IDOK: OnOk(); break;
        case IDCANCEL: EndDialog(Hwnd(), IDCANCEL); break;
        }
        return TRUE;
    }

    // The version 1 password field tells the SNMPv3 templates from the plain ones, so UpdateOk can
    // pick the matching ids.
    bool V1Fields() const { return GetDlgItem(Hwnd(), IDC_ML_V1_PASSWORD) != nullptr; }
    // Without the radio buttons the community is the only read access.
    bool CommunityChosen(int radio) const
    {
        HWND button = GetDlgItem(Hwnd(), radio);
        // Tests the style bit of the button itself. IsWindowVisible would also look at the dialog,
        // which is normally not on screen yet during WM_INITDIALOG, and would report each radio
        // button as hidden.
        return !button || !(GetWindowLongPtrA(button, GWL_STYLE) & WS_VISIBLE) || Checked(Hwnd(), radio);
    }
    void ProtocolChoice()
    {
        bool v3 = Checked(Hwnd(), IDC_ML_V3);
        // Both loops rely on consecutive control ids; a control inserted into one of these ranges
        // is shown or hidden with the rest.
        for (int id = IDC_ML_V3_USER_LABEL; id <= IDC_ML_V3_PASSWORD; ++id)
            Show(Hwnd(), id, v3);
        for (int id = IDC_ML_V1_WARNING; id <= IDC_ML_V1_PASSWORD; ++id)
            Show(Hwnd(), id, false);
        // All version 1 controls were hidden above, so only those that do not depend on the access
        // type are shown here. ReadChoice then adds the community label or the administrator
        // fields.
        if (!v3) {
            for (int id : {IDC_ML_V1_WARNING, IDC_ML_V1_HEADING, IDC_ML_V1_COMMUNITY, IDC_ML_V1_ADMIN,
                           IDC_ML_V1_PASSWORD})
                Show(Hwnd(), id, true);
            ReadChoice(IDC_ML_V1_COMMUNITY, IDC_ML_V1_ADMIN_LABEL, IDC_ML_V1_ADMIN_EDIT, IDC_ML_V1_COMMUNITY_LABEL,
                       IDC_ML_V1_PASSWORD_LABEL, IDC_ML_V1_PASSWORD);
        }
        // Needed for the SNMPv3 case, where ReadChoice is not called and OK could stay disabled
        // from the version 1 input.
        UpdateOk();
    }
    // Takes the control ids as parameters because the version 1 group and the plain read group
    // have separate controls but the same rule. The community needs one field; administrator
    // access also shows a name field and the password label.
    void ReadChoice(int communityRadio, int adminLabel, int adminEdit, int communityLabel, int passwordLabel,
                    int passwordEdit)
    {
        bool community = CommunityChosen(communityRadio);
        Show(Hwnd(), adminLabel, !community);
        Show(Hwnd(), adminEdit, !community);
        Show(Hwnd(), passwordLabel, !community);
        Show(Hwnd(), communityLabel, community);
        SetCue(Hwnd(), passwordEdit, community ? L"public" : L"");
        UpdateOk();
    }
    // Disables OK in a single case: an administrator name without a password while no community is
    // chosen. For example, "admin" with an empty password blocks OK, while two empty fields do
    // not.
    void UpdateOk()
    {
        bool v1 = V1Fields();
        // SNMPv3 input is not judged here; OnOk checks its password and shows a hint if it is
        // empty.
        if (v1 && Checked(Hwnd(), IDC_ML_V3)) {
            Enable(Hwnd(), IDOK, true);
            return;
        }
        int adminEdit = v1 ? IDC_ML_V1_ADMIN_EDIT : IDC_ML_ADMIN_EDIT;
        int passwordEdit = v1 ? IDC_ML_V1_PASSWORD : IDC_ML_PASSWORD;
        // CommunityChosen is also true when the radio button is absent or hidden, as for a trace
        // login. The usage test keeps such a login from being taken for a community.
        bool community = CommunityChosen(v1 ? IDC_ML_V1_COMMUNITY : IDC_ML_COMMUNITY) &&
                         (v1 || m_usage == LOGIN_USAGE_SNMP_READ);
        bool blocked = !ItemText(Hwnd(), adminEdit, LOGIN_USER_SIZE - 1).empty() &&
                       ItemText(Hwnd(), passwordEdit, LOGIN_PASSWORD_SIZE - 1).empty() && !community;
        Enable(Hwnd(), IDOK, !blocked);
    }
    // Collects the input by the kind of access, creates the result set and ends the dialog with 0
    // if saving is ticked, else 1. Only the SNMPv3 branch can refuse the input and leave the
    // dialog open.
    void OnOk()
    {
        std::string user, password;
        uint16_t usage = m_usage;
        if (m_usage == LOGIN_USAGE_SNMPV3 && Checked(Hwnd(), IDC_ML_V3)) {
            user = ItemText(Hwnd(), IDC_ML_V3_USER, LOGIN_USER_SIZE - 1);
            password = ItemText(Hwnd(), IDC_ML_V3_PASSWORD, LOGIN_PASSWORD_SIZE - 1);
            if (password.empty()) {
                HintBox(Hwnd(), m_instance, IDS_ACCESS_ENTER_PASSWORD);
                SetFocus(GetDlgItem(Hwnd(), IDC_ML_V3_PASSWORD));
                return;
            }
        } else if (m_usage == LOGIN_USAGE_SNMPV3) {
            // Choosing version 1 in an SNMPv3 prompt changes the usage, so the caller has to read
            // it from the returned set and not assume the one it asked for.
            usage = LOGIN_USAGE_SNMP_READ;
            password = ItemText(Hwnd(), IDC_ML_V1_PASSWORD, LOGIN_PASSWORD_SIZE - 1);
            if (!CommunityChosen(IDC_ML_V1_COMMUNITY))
                user = ItemText(Hwnd(), IDC_ML_V1_ADMIN_EDIT, LOGIN_USER_SIZE - 1);
        } else {
            // As in UpdateOk, the usage has to be tested too, because a missing or hidden radio
            // button counts as chosen.
            bool community = m_usage == LOGIN_USAGE_SNMP_READ && CommunityChosen(IDC_ML_COMMUNITY);
            password = ItemText(Hwnd(), IDC_ML_PASSWORD, LOGIN_PASSWORD_SIZE - 1);
            if (!community)
                user = ItemText(Hwnd(), IDC_ML_ADMIN_EDIT, LOGIN_USER_SIZE - 1);
            // An empty community field stands for the value its cue text shows.
            if (community && password.empty())
                password = "public";
        }
        result = new CLoginData(password.c_str(), user.c_str(), usage);
        SecureZeroMemory(&password[0], password.size());
        // These values are the return codes of xDlgMissingLoginData; they stay clear of IDCANCEL,
        // which is 2.
        EndDialog(Hwnd(), Checked(Hwnd(), IDC_ML_SAVE) ? 0 : 1);
    }

    HINSTANCE m_instance;
    std::string m_name;
    uint16_t m_usage;
};

}  // namespace

// ---------------------------------------------------------------- the page

void* ProtocolsLoginsPageTemplate(HINSTANCE instance)
{
    return xUtilCopyDialogTemplate(instance, MAKEINTRESOURCEA(IDD_PROTOCOLS_LOGINS));
}

CProtocolsLoginsPage::CProtocolsLoginsPage(HINSTANCE instance, ProtocolsLoginsPageData* data)
    : m_instance(instance), m_data(data)
{
}

// The sheet reads the template from this memory (PSP_DLGINDIRECT), so the page object must outlive
// the creation of its page.
CProtocolsLoginsPage::~CProtocolsLoginsPage()
{
    if (m_template)
        xUtilFree(m_template);
}

// Can be called again: the template is loaded once and reused. On failure the caller's record is
// left untouched.
bool CProtocolsLoginsPage::InitPage(PROPSHEETPAGEA* page)
{
    if (!m_template)
        m_template = ProtocolsLoginsPageTemplate(m_instance);
    if (!m_template)
        return false;
    std::memset(page, 0, sizeof *page);
    page->dwSize = sizeof *page;
    page->dwFlags = PSP_DLGINDIRECT;
    page->hInstance = m_instance;
    page->pResource = static_cast<LPCDLGTEMPLATEA>(m_template);
    page->pfnDlgProc = ProtocolsLoginsPageProc;
    // The page procedure gets from this the object that its messages go to, so the object must
    // also exist as long as the page window.
    page->lParam = reinterpret_cast<LPARAM>(this);
    return true;
}

INT_PTR CALLBACK ProtocolsLoginsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CDlgBase::PageProc(page, msg, wParam, lParam);
}

INT_PTR CProtocolsLoginsPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<const NMHDR*>(lParam));
    }
    return FALSE;
}

INT_PTR CProtocolsLoginsPage::OnMsg_WM_INITDIALOG()
{
    ProtocolsInit();
    LoginsInit();
    // in a tree property sheet the page joins the sheet's tree, which takes the focus
    if (CTreePropSheet* sheet = CTreePropSheet::FromSheet(GetParent(Hwnd()))) {
        sheet->AddPage(Hwnd(), nullptr, 0, true);
        SetFocus(sheet->GetTree());
        // FALSE tells the dialog manager that the focus is already set; TRUE would move it from
        // the tree to a control of the page.
        return FALSE;
    }
    return TRUE;
}

INT_PTR CProtocolsLoginsPage::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    switch (id) {
    case IDC_PL_PROTOCOL_EDIT: ProtocolEdit(); return TRUE;
    case IDC_PL_LOGIN_NEW: LoginEdit(true); return TRUE;
    case IDC_PL_LOGIN_EDIT: LoginEdit(false); return TRUE;
    case IDC_PL_LOGIN_DELETE: LoginDelete(); return TRUE;
    }
    return FALSE;
}

INT_PTR CProtocolsLoginsPage::OnMsg_WM_NOTIFY(const NMHDR* header)
{
    // The only place where edits leave the page. A property sheet reads the answer from
    // DWLP_MSGRESULT, and TRUE says that it has been set.
    if (header->code == PSN_APPLY) {
        ProtocolsApply();
        LoginsApply();
        SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    if (header->hwndFrom == m_protocolList) {
        // The notification also comes when a row loses its selection, so the button goes grey
        // again. The selection test for double clicks covers a click below the last row.
        if (header->code == LVN_ITEMCHANGED)
            Enable(Hwnd(), IDC_PL_PROTOCOL_EDIT, Selected(m_protocolList) >= 0);
        else if (header->code == NM_DBLCLK && Selected(m_protocolList) >= 0)
            ProtocolEdit();
    } else if (header->hwndFrom == m_loginList) {
        if (header->code == LVN_ITEMCHANGED)
            LoginsButtons();
        else if (header->code == NM_DBLCLK && Selected(m_loginList) >= 0)
            LoginEdit(false);
    }
    return FALSE;
}

void CProtocolsLoginsPage::ProtocolsInit()
{
    m_protocolList = GetDlgItem(Hwnd(), IDC_PL_PROTOCOLS);
    SendMessageA(m_protocolList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(m_protocolList, 0, LoadText(m_instance, IDS_ACCESS_COLUMN_PROTOCOL), 80);
    AddColumn(m_protocolList, 1, LoadText(m_instance, IDS_ACCESS_COLUMN_PORT), 80);
    AddColumn(m_protocolList, 2, LoadText(m_instance, IDS_ACCESS_COLUMN_ENABLE), 190);
    size_t count;
    const ProtocolRow* rows = Rows(m_data->kind, &count);
    for (size_t i = 0; i < count; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(rows[i].name);
        int row = static_cast<int>(SendMessageA(m_protocolList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        uint16_t port = m_data->ports->ports[rows[i].port];
        // A stored 0 is shown as the default: SNMP with 0 reads "161", with 1161 it reads "1161".
        std::string portText = port ? std::to_string(port) : rows[i].defaultPort;
        SetCell(m_protocolList, row, 1, portText.c_str());
        bool on = (m_data->protocols->enabled & rows[i].bit) != 0;
        SetCell(m_protocolList, row, 2, LoadText(m_instance, on ? IDS_ACCESS_SWITCH_ON : IDS_ACCESS_SWITCH_OFF).c_str());
    }
}

void CProtocolsLoginsPage::ProtocolEdit()
{
    int row = Selected(m_protocolList);
    if (row < 0)
        return;
    // The list view is the only store for unsaved protocol edits, so the switch is recovered by
    // comparing the cell with the localised "on" text. ProtocolsInit, this method and
    // ProtocolsApply must all use the same string.
    ProtocolEditRecord record = {Cell(m_protocolList, row, 0, kTextSize), Cell(m_protocolList, row, 1, kTextSize),
                                 Cell(m_protocolList, row, 2, kTextSize) == LoadText(m_instance, IDS_ACCESS_SWITCH_ON)};
    CProtocolDlg dialog(m_instance, &record);
    if (dialog.DoModal(m_instance, MAKEINTRESOURCEA(IDD_PROTOCOL), Hwnd()) != IDOK)
        return;
    SetCell(m_protocolList, row, 1, record.port.c_str());
    SetCell(m_protocolList, row, 2, LoadText(m_instance, record.on ? IDS_ACCESS_SWITCH_ON : IDS_ACCESS_SWITCH_OFF).c_str());
}

void CProtocolsLoginsPage::ProtocolsApply()
{
    size_t count;
    const ProtocolRow* rows = Rows(m_data->kind, &count);
    std::string on = LoadText(m_instance, IDS_ACCESS_SWITCH_ON);
    // Expects list row i to be table entry i still; sorting the list would write ports to the
    // wrong slots.
    for (size_t i = count; i-- > 0;) {
        int row = static_cast<int>(i);
        std::string port = Cell(m_protocolList, row, 1, kTextSize);
        // A port equal to the default is stored as 0, so "443" for HTTPS gives 0 and "8443" gives
        // 8443. The cast loses nothing, as CProtocolDlg accepts no more than 65535.
        m_data->ports->ports[rows[i].port] =
            port == rows[i].defaultPort ? 0 : static_cast<uint16_t>(std::atoi(port.c_str()));
        // Sets or clears only the bits of this kind's rows; other bits in the mask keep their
        // value.
        if (Cell(m_protocolList, row, 2, kTextSize) == on)
            m_data->protocols->enabled = static_cast<uint16_t>(m_data->protocols->enabled | rows[i].bit);
        else
            m_data->protocols->enabled = static_cast<uint16_t>(m_data->protocols->enabled & ~rows[i].bit);
    }
}

void CProtocolsLoginsPage::LoginsInit()
{
    // The copy has to be filled before LoginsFill and LoginsButtons, which read only m_copy.
    m_copy.Assign(*m_data->logins);
    m_loginList = GetDlgItem(Hwnd(), IDC_PL_LOGINS);
    SendMessageA(m_loginList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(m_loginList, 0, LoadText(m_instance, IDS_ACCESS_COLUMN_USER), 100);
    AddColumn(m_loginList, 1, LoadText(m_instance, IDS_ACCESS_COLUMN_USAGE), 250);
    LoginsFill();
    LoginsButtons();
}

// Rebuilds the whole list from m_copy. Each item keeps the address of its set, so this must run
// after every change to m_copy, before SelectedSet is used again.
void CProtocolsLoginsPage::LoginsFill()
{
    SendMessageA(m_loginList, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (CLoginData* set = m_copy.GetNext(nullptr); set; set = m_copy.GetNext(set)) {
        if (!ListedOnKind(*set, m_data->kind))
            continue;
        std::string usages;
        for (const UsageBox& u : kUsages) {
            if (!CountsFor(*set, u.usage))
                continue;
            // Separates the texts without a leading comma: a set for trace and browser shows both
            // names with ", " between them.
            if (!usages.empty())
                usages += ", ";
            usages += LoadText(m_instance, u.text);
        }
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        // The row number advances only for listed sets, so skipped ones leave no gaps.
        item.iItem = row++;
        item.pszText = set->user;
        item.lParam = reinterpret_cast<LPARAM>(set);
        int index = static_cast<int>(SendMessageA(m_loginList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        SetCell(m_loginList, index, 1, usages.c_str());
    }
}

// New is enabled while at least one usage of this page's kind has no set. The search covers all of
// m_copy, so a set that is not listed here can also occupy a usage.
void CProtocolsLoginsPage::LoginsButtons()
{
    static const uint16_t kSnmp[] = {LOGIN_USAGE_SNMPV3, LOGIN_USAGE_SNMP_READ, LOGIN_USAGE_SNMP_WRITE,
                                     LOGIN_USAGE_TRACE, LOGIN_USAGE_BROWSER};
    static const uint16_t kConfig[] = {LOGIN_USAGE_CONFIG, LOGIN_USAGE_TRACE, LOGIN_USAGE_BROWSER};
    bool free = false;
    if (m_data->kind == PL_KIND_SNMP)
        for (uint16_t u : kSnmp)
            free = free || !m_copy.FindByUsage(u, 0);
    else
        for (uint16_t u : kConfig)
            free = free || !m_copy.FindByUsage(u, 0);
    Enable(Hwnd(), IDC_PL_LOGIN_NEW, free);
    bool selected = Selected(m_loginList) >= 0;
    Enable(Hwnd(), IDC_PL_LOGIN_EDIT, selected);
    Enable(Hwnd(), IDC_PL_LOGIN_DELETE, selected);
}

// Returns a pointer into m_copy, not a copy, and null without a selection. It is valid only until
// that set is removed.
CLoginData* CProtocolsLoginsPage::SelectedSet() const
{
    int row = Selected(m_loginList);
    if (row < 0)
        return nullptr;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(m_loginList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return reinterpret_cast<CLoginData*>(item.lParam);
}

void CProtocolsLoginsPage::LoginEdit(bool create)
{
    CLoginData* edited = create ? nullptr : SelectedSet();
    if (!create && !edited)
        return;
    CLoginInfoDlg dialog(m_instance, &m_copy, edited);
    int id = m_data->kind == PL_KIND_SNMP ? IDD_LOGIN_SNMP : IDD_LOGIN_CONFIG;
    if (dialog.DoModal(m_instance, MAKEINTRESOURCEA(id), Hwnd()) != IDOK)
        return;
    // CLoginInfoDlg has already changed m_copy when it returns IDOK; what remains is to refresh
    // the list and then the buttons, since the rebuild clears the selection and the free usages
    // may differ.
    LoginsFill();
    LoginsButtons();
}

void CProtocolsLoginsPage::LoginDelete()
{
    CLoginData* set = SelectedSet();
    if (!set)
        return;
    // Remove gets a separate copy, so its argument does not refer to the entry being taken out.
    // The copy holds the password and is wiped afterwards.
    CLoginData removed;
    removed.Assign(*set);
    m_copy.Remove(removed);
    SecureZeroMemory(&removed, sizeof removed);
    LoginsFill();
    LoginsButtons();
}

// Replaces the caller's sets with those in m_copy, including the ones this page does not list.
// AddNew takes the password before the user name; both are plain texts, so the compiler would not
// notice a swap.
void CProtocolsLoginsPage::LoginsApply()
{
    m_data->logins->Clear();
    for (const CLoginData* set = m_copy.GetNext(nullptr); set; set = m_copy.GetNext(set))
        m_data->logins->AddNew(set->password, set->user, set->usage);
}

// ---------------------------------------------------------------- missing login data

INT_PTR xDlgMissingLoginData(HINSTANCE instance, HWND owner, const char* deviceName, CLoginData** out,
                             uint16_t usage, bool communityOnly)
{
    *out = nullptr;
    // The usage picks the SNMPv3 or the plain template, and communityOnly picks the community
    // variant of either.
    int id = usage == LOGIN_USAGE_SNMPV3 ? (communityOnly ? IDD_MISSING_COMMUNITY_V3 : IDD_MISSING_LOGIN_V3)
                                         : (communityOnly ? IDD_MISSING_COMMUNITY : IDD_MISSING_LOGIN);
    CMissingLoginDlg dialog(instance, deviceName, usage);
    INT_PTR result = dialog.DoModal(instance, MAKEINTRESOURCEA(id), owner);
    // a missing template also ends with 0, but without a set
    if (dialog.result && (result == 0 || result == 1)) {
        *out = dialog.result;
        return result;
    }
    // Reached after a cancel or a failed start; result is normally null then, and deleting null
    // does nothing.
    delete dialog.result;
    return IDCANCEL;
}
