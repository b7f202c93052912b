// Option sheets of both editions (see ZmOptions.h).
#include "app/common/ZmOptions.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/common/ZmCWindow.h"
#include "app/common/ZmDevParams.h"
#include "app/common/ZmOptions_res.h"
#include "app/common/ZmProcess.h"
#include "source/zmsnmp.h"
#include "util/CTreePropSheet.h"
#include "util/CWinHelp.h"
#include "util/CWndBase.h"
#include "util/umisc.h"
#include "util/ulist.h"
#include "util/usystem.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "util/uwindow.h"

// Runs the modal option sheets and moves their settings between controls and the "Options" section
// of the ini file. Each sheet function fills a SheetContext on its stack, makes the pages in
// display order and hands both to RunSheet, which blocks until the sheet closes. COptionsPage
// receives the dialog messages and passes them on to the derived pages as OnInit, OnCommand,
// OnLeave and OnApply. The ini file is written from OnApply, except that a bad trap port is
// replaced and stored as soon as its page is made.
UTIL_TRACE_MODULE("ZmOptions.cpp", "Skyra")

namespace {

const char kSection[] = "Options";
const int kDefaultTrapPort = 162;
const UINT kHelpContext = 15;
// Counted without the terminator: the edit field is limited to this many characters and the
// buffers hold one more.
const int kMaxRecipients = 512;
const int kMaxDeadlineDigits = 3;

// Help topics of the main edition's pages.
const DWORD kTopicGeneral = '<' | ('^' << 8);
// Two characters packed low byte first: 'D' (0x44) and '^' (0x5E) give 0x5E44.
const DWORD kTopicCommunication = 'D' | ('^' << 8);
const DWORD kTopicApplication = 'B' | ('^' << 8);

// Filled by InitContext and shared by the pages of one sheet through a plain pointer. It must
// outlive them, so the sheet functions declare it before the page vector, which is therefore
// destroyed first.
struct SheetContext {
    HINSTANCE instance;
    HWND owner;
    std::string ini;
    unsigned productNameId;
    bool wlan;
};

std::string LoadText(HINSTANCE instance, unsigned id)
{
    char text[512];
    xUtilLoadString(instance, id, text, sizeof text);
    return text;
}

// Gives an empty string for a null window and cuts a longer caption at 255 characters.
std::string WindowText(HWND window)
{
    char text[256] = "";
    if (window)
        GetWindowTextA(window, text, sizeof text);
    return text;
}

void WriteFlag(const char* key, bool on, const char* ini)
{
    WritePrivateProfileStringA(kSection, key, on ? "1" : "0", ini);
}

bool Checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void SetCheck(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The sheet's owner: a main window of one of the editions, or null.
CWndCommon* OwnerWindow(HWND sheet)
{
    // The owner is the hwndParent that RunSheet gave the sheet, so callers pass the sheet's
    // handle, not a page's.
    return CWndBase::From<CWndCommon>(GetWindow(sheet, GW_OWNER));
}

// One page: its template in the user-interface language, the sheet set up by the first
// page, context help with the page's topic, and its keys read on creation and written on OK.
class COptionsPage : public CDlgBase {
public:
    COptionsPage(SheetContext* context, unsigned dialogId, DWORD helpTopic)
        : m_context(context), m_dialogId(dialogId), m_helpTopic(helpTopic)
    {
    }
    ~COptionsPage() override
    {
        // The sheet builds the page from this memory, so it is released only with the page object,
        // after PropertySheet has returned.
        if (m_template)
            xUtilFree(m_template);
    }

    // Fills the record that the sheet creates this page from. Called once per page by RunSheet
    // before the sheet exists; a second call would lose the template copy made by the first.
    void InitPage(PROPSHEETPAGEA* page, bool first)
    {
        m_first = first;
        std::memset(page, 0, sizeof *page);
        page->dwSize = sizeof *page;
        // The dialog is created together with the sheet instead of on the first visit, so OnInit
        // has filled its controls before OK leads to OnApply, even on a page the user never
        // opened.
        page->dwFlags = PSP_PREMATURE;
        page->hInstance = m_context->instance;
        m_template = xUtilCopyDialogTemplate(m_context->instance, MAKEINTRESOURCEA(m_dialogId));
        // With a copy, the sheet reads the template from memory; without one it loads the module's
        // resource by id, so a failed copy still gives a usable page.
        if (m_template) {
            page->dwFlags |= PSP_DLGINDIRECT;
            page->pResource = static_cast<LPCDLGTEMPLATEA>(m_template);
        } else {
            page->pszTemplate = MAKEINTRESOURCEA(m_dialogId);
        }
        page->pfnDlgProc = CDlgBase::PageProc;
        // Carries the object to CDlgBase::PageProc, which is a static procedure shared by the
        // pages.
        page->lParam = reinterpret_cast<LPARAM>(this);
    }

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<const NMHDR*>(lParam));
        // F1 and a right click both end in the same topic, whichever control they came from.
        case WM_HELP:
        case WM_CONTEXTMENU: return OnMsg_WM_HELP();
        default: return FALSE;
        }
    }

    virtual void OnInit() = 0;
    virtual void OnCommand(WORD, WORD) {}
    // False keeps the page.
    virtual bool OnLeave() { return true; }
    // False keeps the sheet open on this page.
    virtual bool OnApply() = 0;

    const char* Ini() const { return m_context->ini.c_str(); }
    HWND Sheet() const { return GetParent(Hwnd()); }
    SheetContext* m_context;

private:
    // Attaches the page to the sheet's tree before OnInit fills its controls.
    INT_PTR OnMsg_WM_INITDIALOG()
    {
        HWND sheet = Sheet();
        CTreePropSheet* tree = CTreePropSheet::FromSheet(sheet);
        // Only the first page may build the tree, and only while the sheet has none; the pages
        // after it find that tree through FromSheet. Centering sits here too, so it happens once
        // per sheet.
        if (!tree && m_first) {
            xUtilCenterWindow(sheet, m_context->owner);
            tree = CTreePropSheet::Create(sheet);
        }
        // Without a tree the page is simply not added to one and is still initialised below.
        if (tree)
            tree->AddPage(Hwnd(), nullptr, 0, m_first);
        OnInit();
        return TRUE;
    }
    INT_PTR OnMsg_WM_COMMAND(WORD id, WORD code)
    {
        OnCommand(id, code);
        return FALSE;
    }
    // Answers the two sheet notifications that can be refused. The answer goes into DWLP_MSGRESULT
    // and TRUE is returned, because a dialog procedure's own return value only says that the
    // message was handled.
    INT_PTR OnMsg_WM_NOTIFY(const NMHDR* header)
    {
        if (header->code == static_cast<UINT>(PSN_KILLACTIVE)) {
            // The result is inverted: TRUE in DWLP_MSGRESULT forbids leaving the page, while
            // OnLeave returns true to allow it.
            SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, OnLeave() ? FALSE : TRUE);
            return TRUE;
        }
        if (header->code == static_cast<UINT>(PSN_APPLY)) {
            SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        return FALSE;
    }
    INT_PTR OnMsg_WM_HELP()
    {
        // Pages made with topic 0 show nothing, but the request still counts as handled and goes
        // no further.
        if (m_helpTopic)
            xSkyraHelp().Show(Hwnd(), kHelpContext, m_helpTopic);
        return TRUE;
    }

    unsigned m_dialogId;
    DWORD m_helpTopic;
    bool m_first = false;
    void* m_template = nullptr;
};

// ---------------------------------------------------------------- main edition

// A check box and its key.
struct CheckKey {
    int id;
    const char* key;
};
// The keys say "don't ask" while the boxes say "ask", so this page inverts the value both ways: a
// checked box is stored as 0, and a missing key reads as 0 and shows a checked box.
const CheckKey kConfirmations[] = {
    {IDC_OPT_ASK_EXIT, "DontAskForExit"},
    {IDC_OPT_ASK_DELETE, "DontAskForDeviceDelete"},
    {IDC_OPT_ASK_WAN, "DontAskForWAN"},
};
// Unlike the confirmations, these are stored as shown: a checked box is 1, and a missing key
// leaves the box clear.
const CheckKey kAlarms[] = {
    {IDC_OPT_ALARM_EMAIL, "AlarmRAPDEmail"},
    {IDC_OPT_ALARM_DIALOG, "AlarmRAPDDialog"},
    {IDC_OPT_ALARM_TOOLTIP, "AlarmRAPDTooltip"},
};

class CConfirmationsPage : public COptionsPage {
public:
    explicit CConfirmationsPage(SheetContext* c) : COptionsPage(c, IDD_OPTIONS_GENERAL, kTopicGeneral) {}

protected:
    void OnInit() override
    {
        for (const CheckKey& b : kConfirmations)
            SetCheck(Hwnd(), b.id, GetPrivateProfileIntA(kSection, b.key, 0, Ini()) == 0);
    }
    bool OnApply() override
    {
        for (const CheckKey& b : kConfirmations)
            WriteFlag(b.key, !Checked(Hwnd(), b.id), Ini());
        return true;
    }

};

// The trap port: both SNMP sessions move to a changed port on OK.
class CTrapPortPage : public COptionsPage {
public:
    explicit CTrapPortPage(SheetContext* c) : COptionsPage(c, IDD_OPTIONS_COMMUNICATION, kTopicCommunication) {}

protected:
    // Shows the port the SNMP layer uses now, not the one in the ini file. A port of 0 or above
    // 65535 is first replaced by 162, both in the ini file and in the running sessions.
    void OnInit() override
    {
        int port = xSnmpGetTrapPort();
        if (port != kDefaultTrapPort && (port == 0 || port > 65535)) {
            if (port == 0)
                XTRACE("OptionsCommunicationZmProc", "SNMP trap port is 0!");
            else
                XTRACE("OptionsCommunicationZmProc", "SNMP trap port out of range!");
            port = kDefaultTrapPort;
            xUtilWriteProfileInt(kSection, "SNMPPortTrap", port, Ini());
            xSnmpSetTrapPort(port);
        }
        // Five digits are enough for 65535 but also admit 99999, so FieldPort still has to check
        // the range.
        SendDlgItemMessageA(Hwnd(), IDC_OPT_TRAP_PORT, EM_LIMITTEXT, 5, 0);
        SetDlgItemInt(Hwnd(), IDC_OPT_TRAP_PORT, static_cast<UINT>(port), FALSE);
        // Setting the text above sends EN_CHANGE, which sets the flag through OnCommand; clearing
        // it has to come last.
        m_changed = false;
    }
    void OnCommand(WORD id, WORD code) override
    {
        if (id == IDC_OPT_TRAP_PORT && code == EN_CHANGE)
            m_changed = true;
    }
    // An untouched field is not examined. After an edit, FieldPort either returns a usable port or
    // warns and keeps the user on this page.
    bool OnLeave() override { return !m_changed || FieldPort() > 0; }
    // Reads the field again, and does nothing more when the port is already in use. Otherwise the
    // sessions are switched first and the ini file follows only on success, so a port that could
    // not be opened is never stored here.
    bool OnApply() override
    {
        int port = FieldPort();
        if (port <= 0)
            return false;
        int current = xSnmpGetTrapPort();
        if (port == current)
            return true;
        if (xSnmpSetTrapPort(port)) {
            xUtilWriteProfileInt(kSection, "SNMPPortTrap", port, Ini());
            m_changed = false;
            return true;
        }
        // the old port stays the one that receives traps
        xSnmpSetTrapPort(current);
        char format[256], text[320];
        xUtilLoadString(m_context->instance, IDS_PORT_IN_USE, format, sizeof format);
        snprintf(text, sizeof text, format, port);
        // The box takes the sheet's own caption, so it matches whichever title the sheet was
        // given.
        std::string caption = WindowText(Sheet());
        xUtilMessageBox(Sheet(), text, caption.c_str(), MB_OK, IDI_ERROR);
        SetFocus(GetDlgItem(Hwnd(), IDC_OPT_TRAP_PORT));
        return false;
    }

private:
    // The field's port: an empty field or 0 becomes 162; -1 (with the warning) outside 1 to 65535.
    int FieldPort()
    {
        char text[16] = "";
        GetDlgItemTextA(Hwnd(), IDC_OPT_TRAP_PORT, text, sizeof text);
        char* end = nullptr;
        unsigned long value = strtoul(text, &end, 10);
        // "0" and "000" count as no entry just like an empty field; the field is rewritten so that
        // the user sees the 162 that will be used.
        if (text[0] == 0 || (*end == 0 && value == 0)) {
            SetDlgItemInt(Hwnd(), IDC_OPT_TRAP_PORT, kDefaultTrapPort, FALSE);
            return kDefaultTrapPort;
        }
        // The whole text must be a number: "8162" is returned as 8162, while "70000" fails the
        // range and "16x" leaves end on the x, and both fall through to the warning.
        if (*end == 0 && value <= 65535)
            return static_cast<int>(value);
        MessageBeep(MB_ICONWARNING);
        xUtilMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_PORT_OUT_OF_RANGE), MAKEINTRESOURCEA(IDS_WARNING), MB_OK,
                        IDI_WARNING);
        SetFocus(GetDlgItem(Hwnd(), IDC_OPT_TRAP_PORT));
        return -1;
    }
    bool m_changed = false;
};

// Start-up and language; the main edition's page 24014 and the WLAN edition's 14005.
class CApplicationPage : public COptionsPage {
public:
    CApplicationPage(SheetContext* c, unsigned dialogId, DWORD topic) : COptionsPage(c, dialogId, topic) {}

protected:
    // Offers the language list where it applies and otherwise hides it with its label, then fills
    // the start-up choices, which both editions have.
    void OnInit() override
    {
        HWND combo = GetDlgItem(Hwnd(), IDC_OPT_LANGUAGE);
        DWORD version = GetVersion();
        // GetVersion keeps the major version in the lowest byte: 5 for Windows XP, 6 for Vista.
        bool vistaOrLater = LOBYTE(LOWORD(version)) > 5;
        // The order matters: the combo is filled only when it exists and the WLAN edition is not
        // running on Vista or later. The result also tells OnApply whether there is a choice to
        // save.
        m_language = combo && !(m_context->wlan && vistaOrLater) && xUtilFillLanguageCombo(combo);
        if (!m_language) {
            ShowWindow(GetDlgItem(Hwnd(), IDC_OPT_LANGUAGE), SW_HIDE);
            ShowWindow(GetDlgItem(Hwnd(), IDC_OPT_LANGUAGE_LABEL), SW_HIDE);
        }
        DlgInitAutostart(Hwnd(), Ini(), m_context->productNameId);
    }
    bool OnApply() override
    {
        // A hidden or unfilled combo is never saved, since its selection would mean nothing.
        if (m_language && xUtilSaveLanguageCombo(GetDlgItem(Hwnd(), IDC_OPT_LANGUAGE), false)) {
            std::string caption = WindowText(Sheet());
            xUtilMessageBox(Sheet(), MAKEINTRESOURCEA(IDS_LANGUAGE_CHANGED), caption.c_str(), MB_OK,
                            IDI_INFORMATION);
        }
        DlgApplyAutostart(Hwnd(), Ini());
        return true;
    }

private:
    bool m_language = false;
};

// ---------------------------------------------------------------- WLAN edition

class CEMailPage : public COptionsPage {
public:
    explicit CEMailPage(SheetContext* c) : COptionsPage(c, IDD_OPTIONS_ZW_EMAIL, 0) {}

protected:
    void OnInit() override
    {
        // Buffer and edit limit agree on 512 characters, so a list the user can type is read back
        // whole by OnApply and SendTestMail.
        char text[kMaxRecipients + 1] = "";
        GetPrivateProfileStringA(kSection, "RxEmailAddr", "", text, sizeof text, Ini());
        SendDlgItemMessageA(Hwnd(), IDC_OPT_RECIPIENTS, EM_LIMITTEXT, kMaxRecipients, 0);
        SetDlgItemTextA(Hwnd(), IDC_OPT_RECIPIENTS, text);
    }
    void OnCommand(WORD id, WORD code) override
    {
        if (id == IDC_OPT_TEST_MAIL && code == BN_CLICKED)
            SendTestMail();
    }
    bool OnApply() override
    {
        char text[kMaxRecipients + 1] = "";
        GetDlgItemTextA(Hwnd(), IDC_OPT_RECIPIENTS, text, sizeof text);
        WritePrivateProfileStringA(kSection, "RxEmailAddr", text, Ini());
        return true;
    }

private:
    void SendTestMail();
};

// "date time" of now; the date alone when the user's date format is too long.
std::string MailTime()
{
    char date[64] = "", time[64] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
    // The length limit applies to the user's short date: "12/31/2024" has 10 characters and gets
    // the time appended, while one of 15 is returned alone.
    if (std::strlen(date) > 14) {
        XTRACE("OptionsEMailProc", "The date format is too long!");
        return date;
    }
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
    return std::string(date) + " " + time;
}

// Uses the recipients as they stand in the field, so an address can be tried before OK stores it.
// The mail itself is left to the owner window; this method only builds the request.
void CEMailPage::SendTestMail()
{
    char recipients[kMaxRecipients + 1] = "";
    GetDlgItemTextA(Hwnd(), IDC_OPT_RECIPIENTS, recipients, sizeof recipients);
    if (!recipients[0]) {
        std::string caption = WindowText(m_context->owner);
        xUtilMessageBox(Hwnd(), MAKEINTRESOURCEA(IDS_MAIL_NO_RECIPIENT), caption.c_str(), MB_OK, IDI_INFORMATION);
        return;
    }
    char host[256] = "";
    DWORD size = sizeof host;
    // A missing host name does not stop the test mail; the body then carries an empty one.
    if (!GetComputerNameExA(ComputerNameDnsHostname, host, &size)) {
        XTRACE("OptionsEMailProc", "Failed to get host name!");
        host[0] = 0;
    }
    std::string format = LoadText(m_context->instance, IDS_MAIL_TEST_BODY);
    std::string when = MailTime();
    // Large enough as long as the format uses each text once: the placeholders it replaces are
    // counted as well, and the extra byte holds the terminator.
    std::vector<char> body(format.size() + when.size() + std::strlen(host) + 1);
    snprintf(body.data(), body.size(), format.c_str(), when.c_str(), host);
    // On the heap because the receiving window takes it over; it must not be touched or deleted
    // here after the message is sent.
    auto* mail = new CMailRecord;
    mail->recipients = recipients;
    mail->subject = LoadText(m_context->instance, IDS_MAIL_TEST_SUBJECT);
    mail->body = body.data();
    SendMessageA(m_context->owner, WM_APP_SENDEMAIL, reinterpret_cast<WPARAM>(mail), 0);
}

// Rogue access point (14006) or rogue client (14007) detection.
struct RogueKeys {
    unsigned dialogId;
    int activeId;
    const char* active;
    const char* remove;
    const char* deadline;
    // Set for the access point page alone, whose template has the three alarm boxes of kAlarms.
    bool alarms;
};
const RogueKeys kRogueAP = {IDD_OPTIONS_ZW_RAPD, IDC_OPT_RAPD_ACTIVE, "ActivatedRAPD", "RemoveOldEntriesRAPD",
                            "RemoveOldEntriesRAPDDeadline", true};
const RogueKeys kRogueClient = {IDD_OPTIONS_ZW_RCD, IDC_OPT_RCD_ACTIVE, "ActivatedRCD", "RemoveOldEntriesRCD",
                                "RemoveOldEntriesRCDDeadline", false};

// Serves both detection pages; the RogueKeys given at construction select the dialog, the ini keys
// and whether the alarm boxes are handled. The remove box and the deadline field have the same
// control ids in both.
class CRoguePage : public COptionsPage {
public:
    CRoguePage(SheetContext* c, const RogueKeys& keys) : COptionsPage(c, keys.dialogId, 0), m_keys(keys) {}

protected:
    void OnInit() override
    {
        // Detection and removal default to 1, so both are on until the user has stored something
        // else.
        SetCheck(Hwnd(), m_keys.activeId, GetPrivateProfileIntA(kSection, m_keys.active, 1, Ini()) != 0);
        SetCheck(Hwnd(), IDC_OPT_REMOVE_OLD, GetPrivateProfileIntA(kSection, m_keys.remove, 1, Ini()) != 0);
        char deadline[16] = "";
        // The size passed is three digits plus terminator, not the whole buffer: a stored "1234"
        // arrives as "123", the same limit the edit field gets below. A missing key gives "30".
        GetPrivateProfileStringA(kSection, m_keys.deadline, "30", deadline, kMaxDeadlineDigits + 1, Ini());
        SendDlgItemMessageA(Hwnd(), IDC_OPT_DEADLINE, EM_LIMITTEXT, kMaxDeadlineDigits, 0);
        // A value without a leading number, or 0, is not shown; the field then keeps what the
        // template put there.
        if (atoi(deadline) != 0)
            SetDlgItemTextA(Hwnd(), IDC_OPT_DEADLINE, deadline);
        if (m_keys.alarms) {
            for (const CheckKey& a : kAlarms)
                SetCheck(Hwnd(), a.id, GetPrivateProfileIntA(kSection, a.key, 0, Ini()) != 0);
        }
        // Has to follow the check box set-up, since it takes the state from the box.
        EnableDeadline();
    }
    void OnCommand(WORD id, WORD code) override
    {
        if (id == IDC_OPT_REMOVE_OLD && code == BN_CLICKED)
            EnableDeadline();
    }
    // Writes the deadline even while its field is disabled, so the number is still there when
    // removal is switched on again.
    bool OnApply() override
    {
        WriteFlag(m_keys.active, Checked(Hwnd(), m_keys.activeId), Ini());
        WriteFlag(m_keys.remove, Checked(Hwnd(), IDC_OPT_REMOVE_OLD), Ini());
        char deadline[16] = "";
        GetDlgItemTextA(Hwnd(), IDC_OPT_DEADLINE, deadline, kMaxDeadlineDigits + 1);
        WritePrivateProfileStringA(kSection, m_keys.deadline, deadline, Ini());
        if (m_keys.alarms) {
            for (const CheckKey& a : kAlarms)
                WriteFlag(a.key, Checked(Hwnd(), a.id), Ini());
        }
        return true;
    }

private:
    void EnableDeadline()
    {
        EnableWindow(GetDlgItem(Hwnd(), IDC_OPT_DEADLINE), Checked(Hwnd(), IDC_OPT_REMOVE_OLD));
    }
    RogueKeys m_keys;
};

// ---------------------------------------------------------------- the sheets

INT_PTR RunSheet(SheetContext* context, const std::vector<std::unique_ptr<COptionsPage>>& pages)
{
    // Sized once up front, because the sheet gets a pointer to the array and InitPage a pointer
    // into it.
    std::vector<PROPSHEETPAGEA> records(pages.size());
    // Index 0 becomes the first page, the one that centers the sheet and builds the tree.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i]->InitPage(&records[i], i == 0);
    std::string caption = LoadText(context->instance, IDS_OPTIONS_CAPTION);
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    // Without an Apply button, PSN_APPLY comes only from OK. The callback flag makes the sheet
    // call pfnCallback, which hooks the sheet up to the context help.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header.hwndParent = context->owner;
    header.hInstance = context->instance;
    // Points into the local string, which lives until the modal call below has returned.
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(records.size());
    header.ppsp = records.data();
    header.pfnCallback = xSkyraHelpSheetCallback;
    INT_PTR result = PropertySheetA(&header);
    if (result < 0)
        XTRACE("xDlgOptionsSheet", "PropertySheet() failed (%lu)!", GetLastError());
    return result;
}

// Copies what the pages need out of the main window. It fails when parent has no CWndCommon
// object, and the sheet functions then return -1 without making a page.
bool InitContext(SheetContext* context, HWND parent, bool wlan)
{
    CWndCommon* window = CWndBase::From<CWndCommon>(parent);
    if (!window) {
        XTRACE("xDlgOptionsSheet", "Missing main window!");
        return false;
    }
    context->instance = window->m_instance;
    context->owner = parent;
    context->ini = window->m_iniPath;
    context->productNameId = wlan ? IDS_PRODUCT_NAME_WLAN_SHORT : IDS_PRODUCT_NAME;
    context->wlan = wlan;
    return true;
}

}  // namespace

INT_PTR xDlgOptionsSheet(HWND parent)
{
    SheetContext context;
    if (!InitContext(&context, parent, false))
        return -1;
    // The order here is the order in the sheet. The vector owns the pages and must stay alive
    // until RunSheet returns, because the sheet keeps raw pointers to them.
    std::vector<std::unique_ptr<COptionsPage>> pages;
    pages.emplace_back(new CConfirmationsPage(&context));
    pages.emplace_back(new CTrapPortPage(&context));
    pages.emplace_back(new CApplicationPage(&context, IDD_OPTIONS_APPLICATION, kTopicApplication));
    return RunSheet(&context, pages);
}

INT_PTR xDlgOptionsSheetZw(HWND parent)
{
    SheetContext context;
    if (!InitContext(&context, parent, true))
        return -1;
    std::vector<std::unique_ptr<COptionsPage>> pages;
    // Topic 0 switches context help off for this page, as the other WLAN pages do in their
    // constructors.
    pages.emplace_back(new CApplicationPage(&context, IDD_OPTIONS_ZW_GENERAL, 0));
    pages.emplace_back(new CEMailPage(&context));
    pages.emplace_back(new CRoguePage(&context, kRogueAP));
    pages.emplace_back(new CRoguePage(&context, kRogueClient));
    return RunSheet(&context, pages);
}

bool DlgInitAutostart(HWND page, const char* iniFile, unsigned productNameId)
{
    HWND combo = GetDlgItem(page, IDC_OPT_AUTOSTART);
    if (!combo)
        return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(page, GWLP_HINSTANCE));
    std::string product = LoadText(instance, productNameId);
    // The position in this list is the number stored as "Autostart" and the case taken in
    // DlgApplyAutostart, so the three must keep the same order: 0 never, 1 always, 2 like before.
    for (unsigned id : {IDS_AUTOSTART_NEVER, IDS_AUTOSTART_ALWAYS, IDS_AUTOSTART_LIKE_BEFORE}) {
        std::string format = LoadText(instance, id);
        // Each format takes the product name once, so the two lengths plus a terminator are
        // enough.
        std::vector<char> text(format.size() + product.size() + 1);
        snprintf(text.data(), text.size(), format.c_str(), product.c_str());
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
    }
    UINT value = GetPrivateProfileIntA(kSection, "Autostart", 0, iniFile);
    // Keeps the selection within the three entries: a stored 3 is traced and shown as choice 0.
    if (value > 2) {
        XTRACE("DlgInitAutostart", "Destructive parameter from ini file!");
        value = 0;
    }
    SendMessageA(combo, CB_SETCURSEL, value, 0);
    return true;
}

// Stores the choice first and then brings the Windows start-up entry into line with it, so the ini
// value is written even if setting the entry fails.
bool DlgApplyAutostart(HWND page, const char* iniFile)
{
    int position = static_cast<int>(SendDlgItemMessageA(page, IDC_OPT_AUTOSTART, CB_GETCURSEL, 0, 0));
    xUtilWriteProfileInt(kSection, "Autostart", position, iniFile);
    // The start-up entry is handled through the main window, which is two steps up: page to sheet,
    // sheet to owner.
    HWND owner = GetWindow(GetParent(page), GW_OWNER);
    CWndCommon* window = OwnerWindow(GetParent(page));
    bool wlan = window && window->m_edition == START_EDITION_WLAN;
    switch (position) {
    case 0:
        // Removes only an entry that is there; having none already counts as success.
        if (xUtilAutostartQuery(owner))
            xUtilAutostartRemove(owner);
        return true;
    case 1:
    // Both choices register the same command line; just the stored number tells them apart.
    case 2: {
        char parameters[64];
        snprintf(parameters, sizeof parameters, wlan ? "-wlan -%s" : "-%s", "Registry");
        return xUtilAutostartSet(owner, parameters);
    }
    default: XTRACE("DlgApplyAutostart", "Unexpected autostart option!"); return false;
    }
}
