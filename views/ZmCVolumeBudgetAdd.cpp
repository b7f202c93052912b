// The add dialog of the volume budget view: two Gets with the peer as text index (the
// additional volume, then the current limit), the guard of the new limit and the SET of
// "peer volume" that activates it.
#include "views/ZmCVolumeBudgetAdd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "views/zmVolumeBudget_res.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"

// Runs the dialog as a chain of window messages: WM_INITDIALOG starts the Get of the additional
// volume, its end posts the message that stores the answer and starts the Get of the limit, and
// the end of that one shows the limit and the sum. Both Gets share m_oid, m_answer and m_next, so
// they must run one after the other. Edits of the volume go through AdditionalChanged, which keeps
// m_additional at the last accepted number. Activation is one SET, whose end comes back as a
// message and closes the dialog on status 0.
UTIL_TRACE_MODULE("ZmCVolumeBudgetAdd.cpp", "Skyra")

namespace {

const char kLink[] = "plgnVolumeBudget";
// Positions handed to Uses to find the objects; kLimitEntry and kLimit64Entry are alternatives,
// picked by m_limit64.
constexpr size_t kLimitEntry = 2;
constexpr size_t kAdditionalEntry = 3;
constexpr size_t kActivateEntry = 4;
constexpr size_t kLimit64Entry = 5;
constexpr uint64_t kLimitBound = 0x80000000ull;  // MByte

}  // namespace

// The first test bounds additional on its own, so the 64-bit sum cannot wrap for a huge input.
// With current 0x7FFFFFFF an additional 0 fits and 1 does not; with a current of 2^31 or more
// nothing fits, not even 0.
bool VolumeBudgetAddFits(uint32_t current, uint64_t additional)
{
    return additional < kLimitBound && current + additional < kLimitBound;
}

CListWindow& xVolumeBudgetAddWindows()
{
    // Built on the first call, so its use does not depend on the order in which the statics of
    // other files are initialised.
    static CListWindow s_windows;
    return s_windows;
}

CCreateWndVolumeBudgetAdd::CCreateWndVolumeBudgetAdd(const WndCreateInfo& create, const char* title,
                                                     const char* peer, bool limit64)
    : CViewDialog(create, title, kLink, xVolumeBudgetAddWindows()), m_limit64(limit64)
{
    // The dialog keeps its own copy, as both Gets and the SET need the peer long after the
    // constructor; null becomes an empty text.
    xUtilStrCpySafe(m_peer, sizeof m_peer, peer ? peer : "");
}

INT_PTR CCreateWndVolumeBudgetAdd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_APP_VBADD_ADDITIONAL: return OnMsg_WM_APP_VBADD_ADDITIONAL();
    case WM_APP_VBADD_LIMIT: return OnMsg_WM_APP_VBADD_LIMIT();
    case WM_APP_VBADD_ACTIVATED: return OnMsg_WM_APP_VBADD_ACTIVATED(lParam);
    default: return FALSE;
    }
}

INT_PTR CCreateWndVolumeBudgetAdd::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    InitDialog(IDI_VOLUMEBUDGET_ADD);
    // 31 characters and the terminator just fill the 32-byte buffer of AdditionalChanged.
    SendDlgItemMessageA(dialog, IDC_VOLUMEBUDGET_ADDITIONAL, EM_LIMITTEXT, 31, 0);
    if (m_info.device)
        SetDlgItemTextA(dialog, IDC_VOLUMEBUDGET_PEER, m_peer);
    else
        XTRACE("CCreateWndVolumeBudgetAdd::gProc", "Missing device!");
    SetFocus(GetDlgItem(dialog, IDC_VOLUMEBUDGET_ADDITIONAL));
    if (m_info.device)
        PeerGet(kAdditionalEntry, WM_APP_VBADD_ADDITIONAL);
    return FALSE;  // the focus is set
}

// ---- the two Gets -------------------------------------------------------------------------

void CCreateWndVolumeBudgetAdd::PeerGet(size_t position, UINT next)
{
    // Both members are set before the Get starts, because its callbacks use them. Emptying the
    // buffer keeps the previous Get's text from passing as the answer of one that brings no value.
    m_answer[0] = 0;
    m_next = next;
    const ObjOid* entry = Uses(position);
    VarValue peer;
    peer.SetText(m_peer);
    m_oid = ObjOid{};
    if (entry)
        xSnmpOidCopy(&m_oid, entry, false);
    if (!entry || !xSnmpOidAppendIndex(&m_oid, peer)) {
        XTRACE("CCreateWndVolumeBudgetAdd::gProc", "Missing OIDs!");
        // The end message is posted on failure too, so the chain goes on: without the first object
        // the volume reads as 0 and the limit is still asked for.
        PostMessageA(Hwnd(), next, 0, 0);
        return;
    }
    StartGet(&m_oid, 0, false, gPeerValue, gPeerDone);
}

// Receive thread: the value's text, read by the dialog's thread once the Get ended.
void CCreateWndVolumeBudgetAdd::gPeerValue(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    // The argument is the window handle, not the object, so a value for a dialog that From no
    // longer finds is dropped.
    auto* self = CDlgBase::From<CCreateWndVolumeBudgetAdd>(static_cast<HWND>(argument));
    if (self && count > 0)
        xUtilStrCpySafe(self->m_answer, sizeof self->m_answer, columns[0].text);
}

void CCreateWndVolumeBudgetAdd::gPeerDone(HWND window, void* argument, int32_t)
{
    auto* self = CDlgBase::From<CCreateWndVolumeBudgetAdd>(window);
    // EndGet runs even when the dialog object is not found, then with message 0.
    EndGet(window, argument, self ? self->m_next : 0, 0, 0);
}

INT_PTR CCreateWndVolumeBudgetAdd::OnMsg_WM_APP_VBADD_ADDITIONAL()
{
    m_additional = static_cast<uint32_t>(std::strtoul(m_answer, nullptr, 10));
    // SetDlgItemInt sends EN_CHANGE before it returns. The flag makes OnMsg_WM_COMMAND ignore it,
    // otherwise AdditionalChanged would check against a limit that has not been read yet.
    m_setting = true;
    SetDlgItemInt(Hwnd(), IDC_VOLUMEBUDGET_ADDITIONAL, m_additional, FALSE);
    m_setting = false;
    PeerGet(m_limit64 ? kLimit64Entry : kLimitEntry, WM_APP_VBADD_LIMIT);
    return TRUE;
}

INT_PTR CCreateWndVolumeBudgetAdd::OnMsg_WM_APP_VBADD_LIMIT()
{
    // only the low 32 bits of the 64-bit number count
    m_current = static_cast<uint32_t>(xUtilStrToUInt64(m_answer, 10));
    char text[64] = "";
    DecimalFormat64(m_current, text, sizeof text, 0, 0, true);
    SetDlgItemTextA(Hwnd(), IDC_VOLUMEBUDGET_LIMIT, text);
    ShowNewLimit();
    return TRUE;
}

void CCreateWndVolumeBudgetAdd::ShowNewLimit()
{
    char text[64] = "";
    // Widened before the addition, because the limit comes from the device unchecked: 4000000000 +
    // 500000000 shows 4500000000 instead of a wrapped 32-bit sum.
    DecimalFormat64(static_cast<uint64_t>(m_current) + m_additional, text, sizeof text, 0, 0, true);
    SetDlgItemTextA(Hwnd(), IDC_VOLUMEBUDGET_NEW_LIMIT, text);
}

// An additional volume that would take the new limit to 2^31 MByte or more is set back.
void CCreateWndVolumeBudgetAdd::AdditionalChanged()
{
    char text[32] = "";
    GetDlgItemTextA(Hwnd(), IDC_VOLUMEBUDGET_ADDITIONAL, text, sizeof text);
    const uint64_t number = xUtilStrToUInt64(text, 10);
    // With a current limit of 2147483000, typing 600 gives 2147483600 and is accepted; 700 gives
    // 2147483700, so the field returns to the last accepted number.
    if (!VolumeBudgetAddFits(m_current, number)) {
        m_setting = true;
        SetDlgItemInt(Hwnd(), IDC_VOLUMEBUDGET_ADDITIONAL, m_additional, FALSE);
        m_setting = false;
        return;
    }
    // The cast loses nothing, as the check has kept number below 2^31.
    m_additional = static_cast<uint32_t>(number);
    ShowNewLimit();
}

// ---- activation ---------------------------------------------------------------------------

INT_PTR CCreateWndVolumeBudgetAdd::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    HWND dialog = Hwnd();
    switch (id) {
    case IDC_VOLUMEBUDGET_ADDITIONAL:
        if (m_setting)
            return FALSE;
        // Typing sets the edit control's modify flag and writing its text from code clears it, so
        // leaving an untouched field triggers no check.
        if (code == EN_CHANGE ||
            (code == EN_KILLFOCUS && SendDlgItemMessageA(dialog, IDC_VOLUMEBUDGET_ADDITIONAL, EM_GETMODIFY, 0, 0)))
            AdditionalChanged();
        return FALSE;
    case IDC_VOLUMEBUDGET_ACTIVATE:
        if (!m_busy)
            Activate();
        return TRUE;
    case IDCANCEL: Close(); return TRUE;
    default: return FALSE;
    }
}

void CCreateWndVolumeBudgetAdd::Activate()
{
    HWND dialog = Hwnd();
    const ObjOid* node = m_info.device ? Uses(kActivateEntry) : nullptr;
    if (!node) {
        XTRACE("CCreateWndVolumeBudgetAdd::gProc", "Missing OIDs!");
        return;
    }
    // The returned access belongs to this method, which deletes it once StartSet has returned;
    // null ends the activation without a SET.
    CSNMPUser* access = ActionAccess();
    if (!access)
        return;
    char text[128];
    // The node takes a single text, for example "peer1 500" for 500 MByte more. The number is read
    // from the field again, and an empty field gives 0.
    std::snprintf(text, sizeof text, "%s %d", m_peer,
                  static_cast<int>(GetDlgItemInt(dialog, IDC_VOLUMEBUDGET_ADDITIONAL, nullptr, FALSE)));
    SnmpLibSetValue* values = new SnmpLibSetValue[1]();
    values[0].column = 0;
    values[0].value.SetText(text);
    StartSet(*access, node, values, 1, gActivateDone);
    delete access;
}

void CCreateWndVolumeBudgetAdd::gActivateDone(HWND window, void* argument, int32_t status)
{
    EndSet(window, argument, WM_APP_VBADD_ACTIVATED, 1, status);
}

INT_PTR CCreateWndVolumeBudgetAdd::OnMsg_WM_APP_VBADD_ACTIVATED(LPARAM status)
{
    // A failed SET leaves the dialog open with its fields as they are.
    if (status != 0) {
        XTRACE("CCreateWndVolumeBudgetAdd::gProc", "Activate additional budget failed: %s:%i", m_peer,
               static_cast<int>(status));
        return TRUE;
    }
    PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
    return TRUE;
}

// ---- opening ------------------------------------------------------------------------------

HWND xVolumeBudgetAddDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, const char* peer,
                                 bool limit64, BYTE show)
{
    if (!device) {
        XTRACE("xVolumeBudgetAddDevViewShow", "Missing device structure!");
        return nullptr;
    }
    char title[320];
    xViewDialogTitle(mainWindow, IDS_VOLUMEBUDGET_ADD_TITLE, name, title, sizeof title);
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, name);
    auto* dialog = new CCreateWndVolumeBudgetAdd(create, title, peer, limit64);
    // create is freed before the window exists, so the dialog must not rely on it after its
    // constructor.
    WndCreateInfoFree(&create);
    HWND window =
        xPluginDialogOpen(dialog, xVolumeBudgetAddWindows(), g_skyra.instance, IDD_VOLUMEBUDGET_ADD, show);
    if (!window)
        XTRACE("xVolumeBudgetAddDevViewShow", "Creating window failed!");
    return window;
}
