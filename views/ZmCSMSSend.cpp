// The SMS send dialog: the firmware version read first, then on Send the outbox's first
// index walked and the new row created below it with one SET.
#include "views/ZmCSMSSend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmDlg.h"
#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "util/umisc.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "util/uwindow.h"
#include "views/ZmCSMSSend_res.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"

// Sends one text message by writing a new row into a device's outbox table over SNMP. Opening
// starts a Get of the firmware version, and Send stays disabled until its end message has been
// judged. Send then runs a chain in which each step is started by a message: the walk delivers the
// first index, its end starts the SET, and the SET's end closes the dialog or unlocks the fields.
// The SNMP callbacks run on a receive thread, write only a few members and post the rest to the
// dialog. Typed and pasted text passes a subclass of the edit control that replaces certain
// Latin-1 characters with ASCII.
UTIL_TRACE_MODULE("ZmCSMSSend.cpp", "Skyra")

namespace {

const char kLink[] = "plgnMessages";
const char kHistorySection[] = "SMSSendDialog";
// the firmware that cannot send rows created over SNMP
const char kRefusedFirmware[] = "9.20.0566";
// Positions in the dialog's OID list for Uses; the outbox entry serves both the walk and the SET.
constexpr size_t kOutboxEntry = 1;
constexpr size_t kFirmwareEntry = 4;
// The largest signed 32-bit number, used for the first row of an empty outbox. Later rows count
// down from there.
constexpr uint32_t kNoIndex = 2147483647;
// Includes the terminating null, so the combo box accepts 254 characters.
constexpr int kRecipientSize = 255;
constexpr int kMessageLimit = 160;
constexpr UINT_PTR kTextSubclassId = 18503;

void DefaultBeep(UINT type)
{
    MessageBeep(type);
}

}  // namespace

// Called without a null test, so a replacement must be a valid function.
void (*g_smsSendBeep)(UINT type) = DefaultBeep;

CListWindow& xSMSSendWindows()
{
    // Created on the first call, so the list is ready however early it is asked for.
    static CListWindow s_windows;
    return s_windows;
}

CCreateWndSMSSend::CCreateWndSMSSend(const WndCreateInfo& create, const char* title)
    : CViewDialog(create, title, kLink, xSMSSendWindows()), m_textSubclass(this, &CCreateWndSMSSend::OnTextMessage)
{
}

INT_PTR CCreateWndSMSSend::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_APP_SMSSEND_FIRMWARE: return OnMsg_WM_APP_SMSSEND_FIRMWARE();
    case WM_APP_SMSSEND_INDEX: return OnMsg_WM_APP_SMSSEND_INDEX(lParam);
    case WM_APP_SMSSEND_INDEX_END: return OnMsg_WM_APP_SMSSEND_INDEX_END();
    case WM_APP_SMSSEND_SENT: return OnMsg_WM_APP_SMSSEND_SENT(lParam);
    default: return FALSE;
    }
}

INT_PTR CCreateWndSMSSend::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    InitDialog(IDI_SMS_SEND);
    HWND text = GetDlgItem(dialog, IDC_SMS_SEND_TEXT);
    // The limit counts characters after replacement, because they reach the control as single
    // WM_CHAR messages: one replaced by two uses up two of the 160.
    SendMessageA(text, EM_LIMITTEXT, kMessageLimit, 0);
    m_textSubclass.Attach(text, kTextSubclassId);
    if (!m_info.device) {
        XTRACE("CCreateWndSMSSend::gProc", "Missing device!");
    } else if (!m_info.temporary) {
        // The 16 extra bytes hold "_Recipients", 11 characters, and the terminating null.
        char key[UTIL_IPADDRESS_TEXT_SIZE + 16];
        HistoryKey(key, sizeof key);
        xUtilComboHistoryLoad(GetDlgItem(dialog, IDC_SMS_SEND_RECIPIENT), g_skyra.iniPath, kHistorySection, key, 0);
    }
    SendDlgItemMessageA(dialog, IDC_SMS_SEND_RECIPIENT, CB_LIMITTEXT, kRecipientSize - 1, 0);
    // Enabled again by the firmware handler. Without a device no Get is started and Send stays
    // disabled.
    EnableWindow(GetDlgItem(dialog, IDC_SMS_SEND_SEND), FALSE);
    if (m_info.device)
        FirmwareLoad();
    return TRUE;
}

// Recipients are remembered per device host, as "<host>_Recipients". Needs m_info.device; both
// callers test it first, and load and save must build the same key.
void CCreateWndSMSSend::HistoryKey(char* key, size_t size) const
{
    char host[UTIL_IPADDRESS_TEXT_SIZE];
    std::snprintf(key, size, "%s_%s", xObjGetDeviceHost(m_info.device, host), "Recipients");
}

// The three controls are locked while a message is being sent and unlocked after a failed SET for
// another try.
void CCreateWndSMSSend::EnableFields(bool enable)
{
    for (int id : {IDC_SMS_SEND_RECIPIENT, IDC_SMS_SEND_TEXT, IDC_SMS_SEND_SEND})
        EnableWindow(GetDlgItem(Hwnd(), id), enable ? TRUE : FALSE);
}

// ---- firmware ---------------------------------------------------------------------------

void CCreateWndSMSSend::FirmwareLoad()
{
    // Without the OID the end message is posted here, so the same handler still decides on Send.
    const ObjOid* entry = Uses(kFirmwareEntry);
    if (!entry) {
        XTRACE("CCreateWndSMSSend::gProc", "Missing OIDs!");
        PostMessageA(Hwnd(), WM_APP_SMSSEND_FIRMWARE, 0, 0);
        return;
    }
    StartGet(entry, 0, false, gFirmwareSet, gFirmwareDone);
}

// Receive thread: the text only; the dialog's thread decides once the Get ended.
void CCreateWndSMSSend::gFirmwareSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    // The argument is the window handle, from which the object is looked up. No object or an
    // answer without columns leaves m_firmware unchanged.
    auto* self = CDlgBase::From<CCreateWndSMSSend>(static_cast<HWND>(argument));
    if (self && count > 0)
        xUtilStrCpySafe(self->m_firmware, sizeof self->m_firmware, columns[0].text);
}

void CCreateWndSMSSend::gFirmwareDone(HWND window, void* argument, int32_t)
{
    // The status is not passed on; after a failed Get the handler judges whatever text m_firmware
    // holds.
    EndGet(window, argument, WM_APP_SMSSEND_FIRMWARE, 0, 0);
}

INT_PTR CCreateWndSMSSend::OnMsg_WM_APP_SMSSEND_FIRMWARE()
{
    HWND dialog = Hwnd();
    if (Closing())
        return TRUE;
    // Compares the 9 characters without the terminating null, so "9.20.0566" with any suffix is
    // refused while "9.20.0567" is accepted.
    if (std::strncmp(m_firmware, kRefusedFirmware, sizeof kRefusedFirmware - 1) == 0) {
        xViewMessageBox(dialog, MAKEINTRESOURCEA(IDS_SMS_SEND_FIRMWARE), nullptr, MB_OK, IDI_HAND);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        return TRUE;
    }
    EnableWindow(GetDlgItem(dialog, IDC_SMS_SEND_SEND), TRUE);
    return TRUE;
}

// ---- character filter ---------------------------------------------------------------------

bool CCreateWndSMSSend::TypeFiltered(unsigned char character)
{
    // Control characters such as backspace and return are passed on unchanged, as is a character
    // without a replacement; both return false.
    const char* plain = character > 31 ? xUtilLatin1ToAscii(character) : nullptr;
    if (!plain) {
        m_textSubclass.Default(WM_CHAR, character, 1);
        return false;
    }
    // Default hands the characters to the edit control past OnTextMessage, so they are not
    // filtered a second time. An empty replacement types nothing and still returns true.
    for (const char* p = plain; *p; ++p)
        m_textSubclass.Default(WM_CHAR, static_cast<unsigned char>(*p), 1);
    return true;
}

LRESULT CCreateWndSMSSend::OnTextMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The upper bound guards the cast to one byte: 8364 would be cut to 172 and looked up as a
    // different character.
    if (msg == WM_CHAR && wParam > 31 && wParam < 256 && xUtilLatin1ToAscii(static_cast<int>(wParam))) {
        g_smsSendBeep(MB_OK);
        TypeFiltered(static_cast<unsigned char>(wParam));
        return 0;
    }
    // A paste is typed in character by character, so it obeys the same filter and length limit as
    // the keyboard. However many characters are replaced, it beeps once.
    if (msg == WM_PASTE && IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(m_textSubclass.Hwnd())) {
        HANDLE data = GetClipboardData(CF_TEXT);
        const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
        if (text) {
            bool beeped = false;
            for (const char* p = text; *p; ++p) {
                // The cast matters where char is signed: byte 0xE4 would arrive as -28 instead of
                // 228.
                if (TypeFiltered(static_cast<unsigned char>(*p)) && !beeped) {
                    g_smsSendBeep(MB_OK);
                    beeped = true;
                }
            }
            GlobalUnlock(data);
        }
        // Closed before the fallback below, since the control's own paste has to open the
        // clipboard itself. After the unlock, text is only compared with null and no longer read.
        CloseClipboard();
        if (text)
            return 0;
    }
    return m_textSubclass.Default(msg, wParam, lParam);
}

// ---- send ---------------------------------------------------------------------------------

INT_PTR CCreateWndSMSSend::OnMsg_WM_COMMAND(WORD id)
{
    switch (id) {
    case IDC_SMS_SEND_SEND: {
        char recipient[kRecipientSize] = "";
        GetDlgItemTextA(Hwnd(), IDC_SMS_SEND_RECIPIENT, recipient, sizeof recipient);
        // An empty recipient or a running request makes the click do nothing. The message text is
        // not tested and may be empty.
        if (!recipient[0] || m_busy)
            return TRUE;
        // Recipient and text are read only after the walk, so locking the fields keeps what the
        // user saw when pressing Send.
        EnableFields(false);
        SMSOutboxEntryIdxLoad();
        return TRUE;
    }
    case IDCANCEL: Close(); return TRUE;
    default: return FALSE;
    }
}

void CCreateWndSMSSend::SMSOutboxEntryIdxLoad()
{
    // 0 means that no index has arrived; the end handler relies on it, so every attempt starts by
    // clearing the previous result.
    m_newIndex = 0;
    m_indexFound = false;
    const ObjOid* found = Uses(kOutboxEntry);
    if (!found) {
        XTRACE("CCreateWndSMSSend::SMSOutboxEntryIdxLoad", "Missing OIDs!");
        PostMessageA(Hwnd(), WM_APP_SMSSEND_INDEX_END, 0, 0);
        return;
    }
    ObjOid* entry = const_cast<ObjOid*>(found);
    // Set before StartGet, which is given this same entry.
    entry->fixedLength = entry->length;
    StartGet(entry, 1, true, gSMSOutboxEntryIdxSet, gSMSOutboxEntryIdxDone);
}

// Receive thread: the first row's index stops the walk; the end of an empty table gives 0.
void CCreateWndSMSSend::gSMSOutboxEntryIdxSet(void* argument, SnmpLibColumn* columns, int32_t count,
                                              const VarValue*)
{
    HWND dialog = static_cast<HWND>(argument);
    auto* self = CDlgBase::From<CCreateWndSMSSend>(dialog);
    // Answers that still arrive after the first index are ignored, so one walk posts at most one
    // index message.
    if (!self || self->m_indexFound)
        return;
    if (count < 1) {
        self->m_indexFound = true;
        PostMessageA(dialog, WM_APP_SMSSEND_INDEX, 0, 0);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (columns[i].column != 1) {
            XTRACE("CCreateWndSMSSend::gSMSOutboxEntryIdxSet", "Unknown index: %d!", static_cast<int>(columns[i].column));
            continue;
        }
        self->m_indexFound = true;
        // Asks the walk to stop, as one row is enough. The end handler clears the flag before the
        // SET.
        self->m_cancel = 1;
        // Text that does not start with a number gives 0, the same value as an empty table.
        PostMessageA(dialog, WM_APP_SMSSEND_INDEX, 0,
                     static_cast<LPARAM>(std::strtoul(columns[i].text, nullptr, 10)));
        return;
    }
}

void CCreateWndSMSSend::gSMSOutboxEntryIdxDone(HWND window, void* argument, int32_t)
{
    EndGet(window, argument, WM_APP_SMSSEND_INDEX_END, 0, 0);
}

INT_PTR CCreateWndSMSSend::OnMsg_WM_APP_SMSSEND_INDEX(LPARAM first)
{
    const uint32_t index = static_cast<uint32_t>(first);
    if (Closing())
        return TRUE;
    // The new row goes directly below the first one: a first index of 2147483640 gives 2147483639,
    // an empty table 2147483647.
    m_newIndex = index == 0 ? kNoIndex : index - 1;
    return TRUE;
}

INT_PTR CCreateWndSMSSend::OnMsg_WM_APP_SMSSEND_INDEX_END()
{
    // a Cancel during the walk: nothing is sent
    if (Closing())
        return TRUE;
    // Still 0 when the walk ended without an index message, for instance because of a missing OID;
    // then no SET is made.
    if (m_newIndex == 0) {
        XTRACE("CCreateWndSMSSend::gProc", "Getting first outbox table index failed!");
        return TRUE;
    }
    GetDlgItemTextA(Hwnd(), IDC_SMS_SEND_RECIPIENT, m_recipient, sizeof m_recipient);
    GetDlgItemTextA(Hwnd(), IDC_SMS_SEND_TEXT, m_message, sizeof m_message);
    // Clears the stop flag raised in the walk's callback before the next request starts.
    m_cancel = 0;
    SMSSend();
    return TRUE;
}

void CCreateWndSMSSend::SMSSend()
{
    const ObjOid* node = Uses(kOutboxEntry);
    if (!node) {
        XTRACE("CCreateWndSMSSend::SMSSend", "Missing OIDs!");
        return;
    }
    CSNMPUser* access = ActionAccess();
    if (!access)
        return;
    SnmpLibSetValue* values = new SnmpLibSetValue[3]();
    // All three values address one row, with the index m_newIndex.0.0, and go out in a single SET.
    // The order must match the assignments below: column 4 takes the recipient, 7 the message and
    // 8 the number 4.
    const uint32_t columns[3] = {4, 7, 8};
    for (int i = 0; i < 3; ++i) {
        values[i].indexCount = 3;
        values[i].index[0].SetNumber(m_newIndex);
        values[i].index[1].SetNumber(0);
        values[i].index[2].SetNumber(0);
        values[i].column = columns[i];
    }
    values[0].value.SetText(m_recipient);
    values[1].value.SetText(m_message);
    values[2].value.SetNumber(4);
    StartSet(*access, node, values, 3, gSendDone);
    // StartSet has used the access data by now; the values array is not freed here but left to the
    // request.
    delete access;
}

void CCreateWndSMSSend::gSendDone(HWND window, void* argument, int32_t status)
{
    EndSet(window, argument, WM_APP_SMSSEND_SENT, 1, status);
}

INT_PTR CCreateWndSMSSend::OnMsg_WM_APP_SMSSEND_SENT(LPARAM status)
{
    HWND dialog = Hwnd();
    if (Closing())
        return TRUE;
    // The recipient is remembered whether or not the SET succeeded, but not for a temporary
    // device, whose history was not loaded either.
    if (m_info.device && !m_info.temporary) {
        char key[UTIL_IPADDRESS_TEXT_SIZE + 16];
        HistoryKey(key, sizeof key);
        xUtilComboHistorySave(GetDlgItem(dialog, IDC_SMS_SEND_RECIPIENT), g_skyra.iniPath, kHistorySection, key);
    }
    if (status != 0) {
        char text[256] = "";
        xUtilLoadString(g_skyra.instance, IDS_SMS_SEND_FAILED, text, sizeof text);
        xDlgSnmpErrorBox(dialog, text, static_cast<int>(status));
        XTRACE("CCreateWndSMSSend::gProc", "Creating row failed: %i:%i", static_cast<int>(m_newIndex),
               static_cast<int>(status));
        // The dialog stays open with its input, and a new click on Send walks the outbox again for
        // a fresh index.
        EnableFields(true);
        return TRUE;
    }
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return TRUE;
}

// ---- closing ------------------------------------------------------------------------------

INT_PTR CCreateWndSMSSend::OnMsg_WM_DESTROY()
{
    // The subclass calls a method of this object, so it is taken off the edit control before the
    // base class finishes the dialog.
    m_textSubclass.Detach();
    return CViewDialog::OnMsg_WM_DESTROY();
}

// ---- opening ------------------------------------------------------------------------------

HWND xSMSSendDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, BYTE show)
{
    if (!device) {
        XTRACE("xSMSSendDevViewShow", "Missing device structure!");
        return nullptr;
    }
    char title[320];
    xViewDialogTitle(mainWindow, IDS_SMS_SEND_TITLE, name, title, sizeof title);
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, name);
    auto* dialog = new CCreateWndSMSSend(create, title);
    // Not to be used below this line; only the dialog object is needed to open the window.
    WndCreateInfoFree(&create);
    HWND window = xPluginDialogOpen(dialog, xSMSSendWindows(), g_skyra.instance, IDD_SMS_SEND, show);
    // A failure is only traced here; the caller recognises it by the null handle.
    if (!window)
        XTRACE("xSMSSendDevViewShow", "Creating window failed!");
    return window;
}
