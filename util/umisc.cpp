// The program's own message boxes, the action query and the modeless-window registry.
#include "util/umisc.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/CWndBase.h"
#include "util/umisc_res.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "util/uwindow.h"

namespace {

// Carries one box's inputs to the dialog and its check box state back. ShowBox fills the common
// fields, the public functions set kind and what goes with it, and check is written when the box
// closes. It lives on the caller's stack, which is enough because the dialog is modal and ends
// before the caller goes on.
struct MsgBoxRequest {
    std::string text;
    std::string caption;
    std::string second;  // check box text (kind 1) or explanatory line (kind 3)
    std::string button;  // extra button (kind 3)
    int check;
    UINT flags;
    int kind;
    HICON icon;
    HWND owner;
};

// Controls below the text, shifted down when the text grows. No template needs to have them all,
// since MoveBy skips an id the dialog lacks.
const int kMovedDown[] = {IDOK, IDCANCEL, IDYES, IDNO, IDC_UTIL_MSGBOX_HELP, IDC_UTIL_MSGBOX_BUTTON,
                          IDC_UTIL_MSGBOX_CHECK, 10008, 10009};

// Turns a text argument that may be a string or a MAKEINTRESOURCE id into an owned string. Only
// the resource path is bounded by size; a real string is taken whole, however long. Null gives an
// empty string.
std::string ResText(LPCSTR text, int size)
{
    if (!text)
        return std::string();
    if (IS_INTRESOURCE(text)) {
        // The vector starts zeroed, so a load that writes nothing yields an empty string.
        std::vector<char> buffer(static_cast<size_t>(size));
        xUtilLoadString(GetModuleHandleA(nullptr), static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(text)),
                        buffer.data(), size);
        return buffer.data();
    }
    return text;
}

// Tries the system icons first and the program's own resources second, so an id present in both
// gives the system icon. LoadIcon returns shared icons, which is why nothing here destroys them.
HICON LoadBoxIcon(LPCSTR icon)
{
    if (!icon)
        return nullptr;
    HICON h = LoadIconA(nullptr, icon);
    return h ? h : LoadIconA(GetModuleHandleA(nullptr), icon);
}

// Rectangle of a control in the dialog's client coordinates.
RECT ControlRect(HWND dialog, HWND control)
{
    RECT r = {0, 0, 0, 0};
    GetWindowRect(control, &r);
    // GetWindowRect answers in screen coordinates; the count of 2 converts both corners of the
    // rectangle in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Height the text needs at the control's width in the control's font.
int TextHeight(HWND dialog, HWND control, const std::string& text)
{
    RECT r = ControlRect(dialog, control);
    // The width is fixed to the control's and the height starts at 0; DT_CALCRECT then fills in
    // the wrapped height without drawing anything.
    RECT calc = {0, 0, r.right - r.left, 0};
    HDC dc = GetDC(control);
    // A control that was never given a font answers null here, so the dialog's font and then the
    // stock GUI font stand in. Measuring in another font than the one shown would give a wrong
    // height.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (!font)
        font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextA(dc, text.c_str(), -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    // The borrowed font is selected out again before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return calc.bottom - calc.top;
}

// The buttons vary with the template and with what InitMsgBox has already destroyed, so a missing
// id is passed over.
void MoveBy(HWND dialog, int id, int dx, int dy)
{
    if (GetDlgItem(dialog, id))
        xUtilMoveWindowBy(dialog, id, dx, dy, 0, 0);
}

void Destroy(HWND dialog, int id)
{
    if (HWND w = GetDlgItem(dialog, id))
        DestroyWindow(w);
}

// Fits the template to the request in a fixed order: texts and growth first, then the button row,
// then default button and focus. Centering comes after that because it depends on the final size,
// and showing comes last so the user doesn't see the controls move.
void InitMsgBox(HWND dialog, MsgBoxRequest* req)
{
    SetWindowTextA(dialog, req->caption.c_str());
    HWND text = GetDlgItem(dialog, IDC_UTIL_MSGBOX_TEXT);
    SetWindowTextA(text, req->text.c_str());
    int grow = 0;
    if (text) {
        RECT r = ControlRect(dialog, text);
        int need = TextHeight(dialog, text, req->text);
        // The text control only grows, never shrinks. With a control 40 high and a text needing
        // 65, grow becomes 25; a shorter text leaves the template's layout alone.
        if (need > r.bottom - r.top) {
            grow = need - (r.bottom - r.top);
            xUtilMoveWindowBy(dialog, IDC_UTIL_MSGBOX_TEXT, 0, 0, 0, grow);
        }
    }
    if (req->kind == UTIL_MSGBOX_BUTTON) {
        SetDlgItemTextA(dialog, IDC_UTIL_MSGBOX_BUTTON, req->button.c_str());
        HWND extra = GetDlgItem(dialog, IDC_UTIL_MSGBOX_EXTRA);
        SetWindowTextA(extra, req->second.c_str());
        if (extra) {
            RECT r = ControlRect(dialog, extra);
            int need = TextHeight(dialog, extra, req->second);
            int extraGrow = need > r.bottom - r.top ? need - (r.bottom - r.top) : 0;
            if (grow)
                xUtilMoveWindowBy(dialog, IDC_UTIL_MSGBOX_EXTRA, 0, grow, 0, need - (r.bottom - r.top));
            else if (extraGrow)
                xUtilMoveWindowBy(dialog, IDC_UTIL_MSGBOX_EXTRA, 0, 0, 0, extraGrow);
            // From here grow is the sum of both growths, because the controls below must clear
            // both texts: 25 for the text and 10 for the extra line move them by 35.
            grow += extraGrow;
        }
    }
    if (grow) {
        // The dialog gets taller by the same amount as its lower controls move, which keeps them
        // inside it.
        xUtilMoveWindowBy(dialog, 0, 0, 0, 0, grow);
        for (int id : kMovedDown)
            MoveBy(dialog, id, 0, grow);
    }
    if (req->icon)
        SendDlgItemMessageA(dialog, IDC_UTIL_MSGBOX_ICON, STM_SETIMAGE, IMAGE_ICON,
                            reinterpret_cast<LPARAM>(req->icon));
    if (req->kind == UTIL_MSGBOX_CHECK) {
        SetDlgItemTextA(dialog, IDC_UTIL_MSGBOX_CHECK, req->second.c_str());
        CheckDlgButton(dialog, IDC_UTIL_MSGBOX_CHECK, req->check ? BST_CHECKED : BST_UNCHECKED);
    }
    // Without a Help button the other buttons shift by the distance from Cancel to Help, closing
    // the gap. With Cancel at 200 and Help at 280 they each move by 80. Help must still exist
    // while this is measured, so it is destroyed afterwards.
    if (!(req->flags & MB_HELP)) {
        HWND help = GetDlgItem(dialog, IDC_UTIL_MSGBOX_HELP);
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (help && cancel) {
            int dx = ControlRect(dialog, help).left - ControlRect(dialog, cancel).left;
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
                MoveBy(dialog, id, dx, 0);
        }
        Destroy(dialog, IDC_UTIL_MSGBOX_HELP);
    }
    int def;
    bool second = (req->flags & MB_DEFBUTTON2) != 0;
    // The low three bits hold the button set. Only OK/Cancel (1) and Yes/No (4) have their own
    // case; any other value, such as MB_YESNOCANCEL (3), ends up with the single OK button.
    switch (req->flags & 7) {
    case MB_OKCANCEL:
        Destroy(dialog, IDYES);
        Destroy(dialog, IDNO);
        def = second ? IDCANCEL : IDOK;
        // Takes the default look off OK, so that Cancel alone carries it once the code after the
        // switch has set it.
        if (second)
            SendDlgItemMessageA(dialog, IDOK, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        break;
    case MB_YESNO:
        Destroy(dialog, IDOK);
        Destroy(dialog, IDCANCEL);
        def = second ? IDNO : IDYES;
        break;
    default: {
        // one "OK" button at the right: the Cancel button becomes it
        char ok[64] = "OK";
        GetDlgItemTextA(dialog, IDOK, ok, sizeof ok);
        // The original OK has to go before Cancel takes over its id, or two controls would share
        // IDOK. Its caption was read first, so a translated text survives.
        Destroy(dialog, IDOK);
        Destroy(dialog, IDYES);
        Destroy(dialog, IDNO);
        if (HWND cancel = GetDlgItem(dialog, IDCANCEL)) {
            SetWindowTextA(cancel, ok);
            // After this no control has the id IDCANCEL, which is how OnMsg_WM_COMMAND recognises
            // that Escape must count as OK.
            SetWindowLongPtrA(cancel, GWLP_ID, IDOK);
        }
        def = IDOK;
        break;
    }
    }
    // The dialog manager's default id, the button's look and the focus are three separate states;
    // all are set to the same button so that Enter does what the display suggests.
    SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(def), 0);
    SendDlgItemMessageA(dialog, def, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    SetFocus(GetDlgItem(dialog, def));
    // A hidden or minimized owner has no useful position on screen, so it is not used for
    // centering.
    bool overOwner = req->owner && IsWindowVisible(req->owner) && !IsIconic(req->owner);
    xUtilCenterWindow(dialog, overOwner ? req->owner : nullptr);
    ShowWindow(dialog, SW_SHOW);
}

// Sends the owner a WM_HELP as if help had been asked for on the Help button. The context id
// travels in the high word of flags: 0x00124001 gives 0x12. Without an owner the request is
// dropped.
void SendHelp(HWND dialog, MsgBoxRequest* req)
{
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDC_UTIL_MSGBOX_HELP;
    info.hItemHandle = GetDlgItem(dialog, IDC_UTIL_MSGBOX_HELP);
    info.dwContextId = HIWORD(req->flags);
    GetCursorPos(&info.MousePos);
    if (req->owner)
        SendMessageA(req->owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The box; the request is its context record.
class CMsgBox : public CDlgBase {
public:
    // Only the pointer is kept, so the request must outlive the box.
    explicit CMsgBox(MsgBoxRequest* req) : m_req(req) {}

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
        case WM_HELP: return OnMsg_WM_HELP();
        case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
        default: return FALSE;
        }
    }

private:
    INT_PTR OnMsg_WM_INITDIALOG()
    {
        InitMsgBox(Hwnd(), m_req);
        return FALSE;  // the focus is set
    }

    // F1 arrives here as WM_HELP. It is answered TRUE even without a Help button, because default
    // handling would pass the message on to the owner.
    INT_PTR OnMsg_WM_HELP()
    {
        if (m_req->flags & MB_HELP)
            SendHelp(Hwnd(), m_req);
        return TRUE;
    }

    // Help leaves the box open, the listed buttons close it with their id as result, and other
    // commands, such as a click on the check box, are left to default handling.
    INT_PTR OnMsg_WM_COMMAND(int id)
    {
        HWND dialog = Hwnd();
        if (id == IDC_UTIL_MSGBOX_HELP) {
            SendHelp(dialog, m_req);
            return TRUE;
        }
        if (id != IDOK && id != IDCANCEL && id != IDYES && id != IDNO && id != IDC_UTIL_MSGBOX_BUTTON)
            return FALSE;
        // Escape and the title bar's close command arrive as IDCANCEL even when no such button
        // exists.
        if (id == IDCANCEL && !GetDlgItem(dialog, IDCANCEL)) {
            // Escape: the single OK button answers it; a Yes and No question must be answered
            if (GetDlgItem(dialog, IDYES))
                return TRUE;
            id = IDOK;
        }
        // The check box must be read while the dialog still exists. Its state is stored whichever
        // button closed the box; the caller decides whether it counts.
        if (m_req->kind == UTIL_MSGBOX_CHECK)
            m_req->check = IsDlgButtonChecked(dialog, IDC_UTIL_MSGBOX_CHECK) == BST_CHECKED;
        EndDialog(dialog, id);
        return TRUE;
    }

    MsgBoxRequest* m_req;
};

// Common path of the three box functions: resolves texts and icon, runs the dialog and returns the
// closing button's id. The caller must already have set kind and the fields that go with it.
int ShowBox(HWND owner, int dialogId, MsgBoxRequest& req, LPCSTR text, LPCSTR caption, UINT flags, LPCSTR icon)
{
    req.text = ResText(text, 2048);
    if (caption) {
        req.caption = ResText(caption, 256);
    } else if (owner) {
        // Without a caption the owner's title is used, cut to 255 characters; with no owner
        // either, the caption stays empty.
        char title[256] = "";
        GetWindowTextA(owner, title, sizeof title);
        req.caption = title;
    }
    req.flags = flags;
    req.icon = LoadBoxIcon(icon);
    req.owner = owner;
    CMsgBox box(&req);
    INT_PTR result = box.DoModal(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialogId), owner);
    // DoModal reports failure as a negative value, which becomes 0, an id none of the buttons has.
    return result < 0 ? 0 : static_cast<int>(result);
}

}  // namespace

int xUtilMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags, LPCSTR icon)
{
    MsgBoxRequest req = {};
    req.kind = UTIL_MSGBOX_PLAIN;
    return ShowBox(owner, IDD_UTIL_MSGBOX, req, text, caption, flags, icon);
}

// Looks up a remembered answer first and shows the box only when there is none. The file stores
// the choice as 1 or 2 rather than a button id, so the same entry reads as Yes/No or OK/Cancel
// depending on flags.
int xUtilMessageBoxAsk(HWND owner, LPCSTR text, LPCSTR caption, LPCSTR checkText, UINT flags, LPCSTR icon,
                       const char* iniFile, const char* section, const char* key, bool rememberNo)
{
    bool yesNo = (flags & 7) == MB_YESNO;
    int stored = static_cast<int>(GetPrivateProfileIntA(section, key, 0, iniFile));
    // A missing entry reads as 0 and leads to the question. 1 is the positive answer; every other
    // nonzero value counts as No or Cancel.
    if (stored)
        return yesNo ? (stored == 1 ? IDYES : IDNO) : (stored == 1 ? IDOK : IDCANCEL);
    MsgBoxRequest req = {};
    req.kind = UTIL_MSGBOX_CHECK;
    req.second = ResText(checkText, 256);
    int result = ShowBox(owner, IDD_UTIL_MSGBOX_CHECK, req, text, caption, flags, icon);
    // With the box ticked but rememberNo false, a No or Cancel writes nothing, so the question
    // comes back next time. A result of 0 from a box that failed to open is not stored either.
    if (req.check) {
        if (result == IDYES || result == IDOK)
            WritePrivateProfileStringA(section, key, "1", iniFile);
        else if ((result == IDNO || result == IDCANCEL) && rememberNo)
            WritePrivateProfileStringA(section, key, "2", iniFile);
    }
    return result;
}

// The explanation travels in the request's second field, which InitMsgBox puts on the extra line
// for this kind. Pressing the extra button returns IDC_UTIL_MSGBOX_BUTTON.
int xUtilMessageBoxButton(HWND owner, LPCSTR text, LPCSTR caption, LPCSTR buttonText, LPCSTR explanation,
                          UINT flags, LPCSTR icon)
{
    MsgBoxRequest req = {};
    req.kind = UTIL_MSGBOX_BUTTON;
    req.button = ResText(buttonText, 256);
    req.second = ResText(explanation, 2048);
    return ShowBox(owner, IDD_UTIL_MSGBOX_BUTTON, req, text, caption, flags, icon);
}

// The action query belongs to the device dialogs; its messages carry their header.
namespace zmdlg {
UTIL_TRACE_MODULE("zmdlg.cpp", "Skyra")

char g_iniFile[MAX_PATH] = "";

void TraceOption(unsigned options) { XTRACE("xDlgActionQuery", "Unknown query option: 0x%04X", options); }
}  // namespace zmdlg

// The path is copied into a fixed buffer, so the caller need not keep its string. Queries of kind
// 2 read and write this file, so it has to be set before them.
void xDlgSetProgramIniFile(const char* iniFile)
{
    xUtilStrCpySafe(zmdlg::g_iniFile, sizeof zmdlg::g_iniFile, iniFile ? iniFile : "");
}

// Translates the packed options into message box flags and an icon, then picks the box by kind.
// For example 0x21 gives the exclamation icon with Yes and No.
int xDlgActionQuery(HWND owner, LPCSTR text, LPCSTR caption, int kind, LPCSTR secondText, const char* iniKey,
                    LPCSTR buttonText, unsigned options)
{
    static const LPCSTR icons[] = {IDI_ASTERISK, IDI_EXCLAMATION, IDI_HAND};
    unsigned iconIndex = options & 0x0F;
    unsigned buttons = options & 0xF0;
    // Must come before icons is indexed, since the low four bits can reach 15 but the table ends
    // at 2. So 0x13 is refused for its icon, 0x30 for its buttons and 0x121 for a bit above the
    // low eight.
    if (iconIndex > 2 || (buttons != 0 && buttons != 0x10 && buttons != 0x20) || (options & ~0xFFu)) {
        zmdlg::TraceOption(options);
        return IDCANCEL;
    }
    UINT flags = buttons == 0x10 ? MB_OKCANCEL : buttons == 0x20 ? MB_YESNO : MB_OK;
    LPCSTR icon = icons[iconIndex];
    // The final false means that only Yes or OK is remembered; a No is asked again.
    if (kind == 2)
        return xUtilMessageBoxAsk(owner, text, caption, secondText, flags, icon, zmdlg::g_iniFile, "Options",
                                  iniKey, false);
    if (kind == 3)
        return xUtilMessageBoxButton(owner, text, caption, buttonText, secondText, flags, icon);
    return xUtilMessageBox(owner, text, caption, flags, icon);
}

namespace {

// One registered window, allocated with malloc and owned by the list. The window handle is the
// unique key; several entries may share an owner.
struct ModelessEntry {
    int kind;
    HWND window;
    HWND owner;
};

// mode 0: the entry's window, mode 1: its owner
int CompareModeless(const void* data, const void* key, uint32_t mode)
{
    // The handle itself is passed as the key pointer and is never dereferenced. 0 means a match.
    const ModelessEntry* e = static_cast<const ModelessEntry*>(data);
    return (mode ? e->owner : e->window) == static_cast<HWND>(const_cast<void*>(key)) ? 0 : 1;
}

// Returns the list's own entry, not a copy, so callers hold r->lock for as long as they use the
// pointer.
ModelessEntry* FindEntry(UTIL_MODELESS_LIST* r, HWND w, uint32_t mode)
{
    return static_cast<ModelessEntry*>(xUtilListFind(r->list, w, mode));
}

}  // namespace

UTIL_MODELESS_LIST* xUtilModelessCreate()
{
    // Zeroed memory lets xUtilModelessDestroy tell which parts exist when creation stops halfway.
    UTIL_MODELESS_LIST* r = static_cast<UTIL_MODELESS_LIST*>(std::calloc(1, sizeof(UTIL_MODELESS_LIST)));
    if (!r)
        return nullptr;
    r->list = xUtilListSetDestroyFn(xUtilListCreate(), xUtilFree);
    xUtilListSetCompareFn(r->list, CompareModeless);
    r->lock = xUtilCreateCritSect();
    if (!r->list || !r->lock) {
        xUtilModelessDestroy(r);
        return nullptr;
    }
    return r;
}

// The search and the append happen under one lock, so two threads can't both register the same
// window. A null owner is accepted.
bool xUtilModelessRegister(UTIL_MODELESS_LIST* r, HWND window, int kind, HWND owner)
{
    if (!r || !window)
        return false;
    xUtilEnterCritSect(r->lock);
    bool ok = false;
    if (!FindEntry(r, window, 0)) {
        ModelessEntry* e = static_cast<ModelessEntry*>(std::malloc(sizeof(ModelessEntry)));
        if (e) {
            *e = ModelessEntry{kind, window, owner};
            ok = xUtilListAppend(r->list, e) != 0;
            // An entry the list did not take still belongs to this function and is freed here.
            if (!ok)
                std::free(e);
        }
    }
    xUtilLeaveCritSect(r->lock);
    return ok;
}

bool xUtilModelessIsRegistered(UTIL_MODELESS_LIST* r, HWND window)
{
    if (!r || !window)
        return false;
    xUtilEnterCritSect(r->lock);
    bool found = FindEntry(r, window, 0) != nullptr;
    xUtilLeaveCritSect(r->lock);
    return found;
}

bool xUtilModelessDispatch(UTIL_MODELESS_LIST* r, HWND window, MSG* message)
{
    if (!r || !window || !message)
        return false;
    xUtilEnterCritSect(r->lock);
    ModelessEntry* e = FindEntry(r, window, 0);
    // Works on a copy, because the entry may be removed by another thread once the lock is
    // released.
    ModelessEntry target = e ? *e : ModelessEntry{0, nullptr, nullptr};
    // follow the owned windows; a chain can never be longer than the list (no cycles)
    for (uint32_t steps = xUtilListCount(r->list); e && steps; --steps) {
        // Steps to a window owned by the current one. With B owned by A and C owned by B, a call
        // for A ends at C. An unregistered start window finds no target and returns false.
        e = FindEntry(r, target.window, 1);
        if (e)
            target = *e;
    }
    xUtilLeaveCritSect(r->lock);
    if (!target.window)
        return false;
    // The message is passed on outside the lock, since handling it can run dialog code that
    // registers or unregisters windows. A property sheet needs its own message here so that it can
    // also treat keys for its pages.
    if (target.kind == UTIL_MODELESS_SHEET)
        return SendMessageA(target.window, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(message)) != 0;
    return IsDialogMessageA(target.window, message) != 0;
}

// Removes a whole ownership tree with a work list instead of recursion. With B owned by A and C
// owned by B, unregistering A takes all three. Windows owned by an unregistered window are removed
// too.
bool xUtilModelessUnregister(UTIL_MODELESS_LIST* r, HWND window)
{
    if (!r || !window)
        return false;
    xUtilEnterCritSect(r->lock);
    bool removed = false;
    std::vector<HWND> pending{window};
    while (!pending.empty()) {
        HWND w = pending.back();
        pending.pop_back();
        if (xUtilListRemove(r->list, w, 0))
            removed = true;
        // every window registered under w goes too
        while (ModelessEntry* owned = FindEntry(r, w, 1)) {
            pending.push_back(owned->window);
            // Clearing the owner keeps the next search from finding the same entry again, which
            // would loop forever. The entry itself goes when its window is taken from pending.
            owned->owner = nullptr;
        }
    }
    xUtilLeaveCritSect(r->lock);
    return removed;
}

// The lock is not taken, as it is deleted here too; no other thread may still be using the
// registry.
void xUtilModelessDestroy(UTIL_MODELESS_LIST* r)
{
    if (!r)
        return;
    xUtilListDestroy(r->list);
    if (r->lock)
        xUtilDeleteCritSect(r->lock);
    std::free(r);
}
