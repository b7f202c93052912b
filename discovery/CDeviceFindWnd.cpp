// The finder's window: frame, settings page, progress page and the window states.
#include "discovery/CDeviceFindWnd.h"

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/DeviceSearchParams.h"
#include "discovery/CDFSPCom.h"
#include "discovery/CDeviceFind.h"
#include "discovery/CDfListview.h"
#include "discovery/DeviceFind_res.h"
#include "util/CIPAddress.h"
#include "util/CWinHelp.h"
#include "util/CompositeControls.h"
#include "util/uresizedlg.h"
#include "util/uresource.h"
#include "util/uwindow.h"
#include "util/utrace.h"

// Runs a device search from a frame window with two child pages, settings and progress, of which
// the window state shows one. SetWindowState is the hub: it leaves the old state, which reads the
// settings into the shared DeviceSearchParams, and enters the new one, which may start the search
// thread. While that thread runs, a timer on the progress page polls it, adds list rows and moves
// the state on when it has ended. Closing goes through WM_CLOSE: OnFrameClose stops the thread,
// tells the owner and prunes the result before the windows go. The page and frame handles in
// CDeviceFind are the shared state, and a null handle means that the window is no longer in use.
UTIL_TRACE_MODULE("CDeviceFindWnd.cpp", "Lib.UtilCpp")

#ifndef HH_HELP_CONTEXT
#define HH_HELP_CONTEXT 0x000F
#define HH_TP_HELP_CONTEXTMENU 0x0010
#define HH_TP_HELP_WM_HELP 0x0011
#endif

namespace {

const char kFrameClass[] = "MvDeviceFindWC";
// Milliseconds between two timer ticks and also the step of the progress bar per tick. The two
// must stay equal, because the bar's range is an estimated duration in ms.
const UINT kProgressTick = 200;

// Control to help topic of both pages, ended by 0.
const DWORD kHelpMap[] = {
    IDC_DF_SERIAL, HELP_DEVFIND_SERIAL,
    IDC_DF_LOCAL, HELP_DEVFIND_LOCAL,
    IDC_DF_REMOTE, HELP_DEVFIND_REMOTE,
    IDC_DF_REMOTE_ADDRESS_LABEL, HELP_DEVFIND_ADDRESS,
    IDC_DF_REMOTE_ADDRESS, HELP_DEVFIND_ADDRESS,
    IDC_DF_REMOTE_NETMASK_LABEL, HELP_DEVFIND_NETMASK,
    IDC_DF_REMOTE_NETMASK, HELP_DEVFIND_NETMASK,
    IDC_DF_MANAGED_APS, HELP_DEVFIND_MANAGED_APS,
    IDC_DF_RANGE, HELP_DEVFIND_RANGE,
    IDC_DF_RANGE_FIRST_LABEL, HELP_DEVFIND_RANGE_ENDS,
    IDC_DF_RANGE_LAST_LABEL, HELP_DEVFIND_RANGE_ENDS,
    IDC_DF_RANGE_FIRST, HELP_DEVFIND_RANGE_ENDS,
    IDC_DF_RANGE_LAST, HELP_DEVFIND_RANGE_ENDS,
    0, 0,
};

// The check box IDC_DF_RANGE is left out on purpose of the group it switches: disabled together
// with the group, it could not be ticked again.
const int kRangeControls[] = {IDC_DF_RANGE_USING,      IDC_DF_RANGE_TRIES,     IDC_DF_RANGE_SPIN,
                              IDC_DF_RANGE_TRIES_LABEL, IDC_DF_RANGE_FIRST_LABEL, IDC_DF_RANGE_FIRST,
                              IDC_DF_RANGE_LAST_LABEL, IDC_DF_RANGE_LAST};
const int kLocalControls[] = {IDC_DF_LOCAL_TIMEOUT, IDC_DF_LOCAL_SECONDS, IDC_DF_LOCAL_FOR};
const int kRemoteControls[] = {IDC_DF_REMOTE_ADDRESS_LABEL, IDC_DF_REMOTE_NETMASK_LABEL, IDC_DF_REMOTE_ADDRESS,
                               IDC_DF_REMOTE_NETMASK,       IDC_DF_REMOTE_TIMEOUT,       IDC_DF_REMOTE_SECONDS,
                               IDC_DF_REMOTE_FOR};
// Controls the foldable area hides. The check boxes of the serial and the remote method are among
// them, which is why InitFoldableArea looks at those two flags.
const int kFoldedAway[] = {IDC_DF_SERIAL,          IDC_DF_REMOTE,         IDC_DF_REMOTE_FOR,
                           IDC_DF_REMOTE_TIMEOUT,  IDC_DF_REMOTE_SPIN,    IDC_DF_REMOTE_SECONDS,
                           IDC_DF_REMOTE_ADDRESS_LABEL, IDC_DF_REMOTE_ADDRESS, IDC_DF_REMOTE_NETMASK_LABEL,
                           IDC_DF_REMOTE_NETMASK, IDC_DF_SEPARATOR3};
// Controls handed to the foldable area as moved windows: they keep showing and change place when
// the group above is hidden.
const int kFoldMoved[] = {IDC_DF_MANAGED_APS, IDC_DF_SEPARATOR4, IDOK, IDCANCEL};

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// count is the number of ids, not the size in bytes, so callers divide the array's size by that of
// its first element.
void EnableAll(HWND dialog, const int* ids, size_t count, bool enable)
{
    for (size_t i = 0; i < count; ++i)
        EnableWindow(GetDlgItem(dialog, ids[i]), enable);
}

void Show(HWND dialog, int id, bool show)
{
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

// Several callers use the result as a printf format, so the placeholders in a resource text must
// match the arguments passed there. The string is a temporary: its c_str() is good just for the
// call it is written in.
std::string LoadText(HINSTANCE instance, unsigned id)
{
    char text[512];
    xUtilLoadString(instance, id, text, sizeof text);
    return text;
}

void SetTextRes(HWND dialog, int control, HINSTANCE instance, unsigned id)
{
    SetDlgItemTextA(dialog, control, LoadText(instance, id).c_str());
}

std::string DlgText(HWND dialog, int id)
{
    // The empty initial value is the result when the control can't be read. Longer texts are cut
    // to 255 characters.
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A time-out field's value within the spin range; the field shows what is used.
int32_t TimeoutField(HWND page, int id)
{
    // number stays FALSE when the field is empty or holds no unsigned number. Such input counts as
    // 0 and is then raised to the minimum of 1.
    BOOL number = FALSE;
    UINT typed = GetDlgItemInt(page, id, &number, FALSE);
    // The cap at INT_MAX comes before the cast: 4000000000 would turn negative as an int and be
    // clamped to 1 instead of 60.
    int seconds = NsUtilCpp::FinderClampTimeout(number ? static_cast<int>(std::min<UINT>(typed, INT_MAX)) : 0);
    // Writes the field back just when the value differs from the typed one: 90 becomes 60, and an
    // empty field becomes 1. A valid entry is left as typed.
    if (!number || static_cast<UINT>(seconds) != typed)
        SetDlgItemInt(page, id, static_cast<UINT>(seconds), FALSE);
    return seconds;
}

// The text of a range end: the chosen entry while a selection changes (the field's text
// follows only after the notice), else the field's text.
std::string RangeEndText(HWND page, int id, bool selecting)
{
    HWND box = GetDlgItem(page, id);
    LRESULT chosen = selecting ? SendMessageA(box, CB_GETCURSEL, 0, 0) : CB_ERR;
    // CB_ERR stands for both cases that read the field's own text: no selection is changing, or
    // the box has no chosen entry.
    if (chosen == CB_ERR)
        return DlgText(page, id);
    LRESULT length = SendMessageA(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0);
    // The buffer holds 255 characters and the terminator, and CB_GETLBTEXT does no bounds check. A
    // longer entry gives an empty text, which callers treat as no address.
    if (length == CB_ERR || length > 255)
        return std::string();
    char text[256] = "";
    SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text));
    return text;
}

// Outer size of a window, borders and caption included; 0 by 0 when the rectangle can't be read,
// because r starts zeroed.
SIZE WindowSize(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Context help of a control through HTML Help (mode 0) or the help object (mode 1).
void ShowHelp(const DeviceSearchParams* p, HWND control, UINT command, DWORD_PTR data)
{
    if (!p)
        return;
    if (p->helpMode == SEARCH_HELP_OBJECT) {
        if (p->help)
            p->help->Show(control, command, data);
    } else {
        CWinHelp_::Show(control, p->helpFile, nullptr, command, data, HELPSRC_HTMLHELP);
    }
}

}  // namespace

namespace NsUtilCpp {

// The search methods run side by side on threads of their own, so the slowest one sets the range:
// each enabled method raises the maximum, and nothing is summed.
int FinderProgressRange(uint32_t flags, int timeoutLAN, int timeoutWAN, int timeoutIP, uint32_t rangeFirst,
                        uint32_t rangeLast)
{
    long long range = 0;
    if (flags & DEVFIND_SERIAL)
        range = std::max(range, 10000LL);
    // The local search counts unless both IP families are excluded; with one of them excluded it
    // still runs for the full time-out.
    if ((flags & DEVFIND_LOCAL) && (flags & (DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6)) != (DEVFIND_NO_IPV4 | DEVFIND_NO_IPV6))
        range = std::max(range, timeoutLAN * 1000LL);
    // a range with an empty end holds no address
    if ((flags & DEVFIND_RANGE) && rangeFirst && rangeLast) {
        // over the ordered ends, in 64 bits: reversed ends would wrap
        uint32_t first = ntohl(rangeFirst), last = ntohl(rangeLast);
        // After ntohl the addresses compare as numbers, so the ends can be put in order and
        // subtracted.
        if (first > last)
            std::swap(first, last);
        range = std::max(range, ((static_cast<long long>(last - first) >> 8) + 1) * timeoutIP * 1000LL);
    }
    // The remote search gets one second on top of its time-out: 5 seconds give 6000 ms.
    if (flags & DEVFIND_REMOTE)
        range = std::max(range, timeoutWAN * 1000LL + 1000);
    // A wide address range can exceed an int, for example 16777216 blocks of 60 seconds, so the
    // 64-bit value is capped before the cast.
    return static_cast<int>(std::min<long long>(std::max(range, 0LL), INT_MAX));
}

// Limits a value to 1 through 60: 0 gives 1, 75 gives 60, and 30 stays 30.
int FinderClampTimeout(int seconds)
{
    return std::min(std::max(seconds, static_cast<int>(FINDER_TIMEOUT_MIN)), static_cast<int>(FINDER_TIMEOUT_MAX));
}

uint32_t FinderAddressFromText(const char* text)
{
    if (!text || !*text)
        return 0;
    unsigned long v = inet_addr(text);
    if (v == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0)
        return 0;
    return static_cast<uint32_t>(v);
}

// ---------------------------------------------------------------- the finder's window side

bool CDeviceFind::RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_DEVFIND));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    return CWndBase::RegisterClass(wc);
}

HWND CDeviceFind::CreateWnd(int startAtOnce)
{
    // One window per finder: a later call gets the existing one, and its startAtOnce is ignored.
    if (m_frame)
        return m_frame;
    if (!RegisterWindowClass(m_instance))
        return nullptr;
    // Must be set before Create, because WM_CREATE is handled inside that call and reads it to
    // choose the first state.
    m_startAtOnce = startAtOnce;
    CDeviceFindFrame* frame = new CDeviceFindFrame(this);
    // Stored before Create so that FrameGone can reset it if the window is destroyed during
    // creation. After a failure, a pointer that still equals frame shows that the object is alive
    // and has to be deleted here.
    m_frameObject = frame;
    // The size here is provisional; the WM_CREATE handler measures the pages and resizes the
    // frame.
    HWND window = frame->Create(WS_EX_CONTROLPARENT | WS_EX_CONTEXTHELP | WS_EX_NOPARENTNOTIFY, kFrameClass, "",
                                WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 217, 210, m_params->owner,
                                nullptr, m_instance);
    if (!window) {
        // a frame whose window came and went has deleted itself already
        if (m_frameObject == frame)
            delete frame;
        m_frameObject = nullptr;
        m_frame = nullptr;
        XTRACE("CDeviceFind::CreateWnd", "Can't create the finder's window!");
    }
    return window;
}

// SWP_FRAMECHANGED makes Windows apply style bits changed by SetWindowLongPtr, so SetFrameStyles
// has to be called before this and not after it.
void CDeviceFind::SizeFrame(int width, int height)
{
    SetWindowPos(m_frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CDeviceFind::SetFrameStyles(bool searching)
{
    LONG_PTR style = GetWindowLongPtrA(m_frame, GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrA(m_frame, GWL_EXSTYLE);
    const LONG_PTR boxes = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    style = searching ? (style | boxes) : (style & ~boxes);
    // Windows does not combine the context help button with minimize or maximize boxes, so the
    // help style is switched opposite to the boxes.
    exStyle = searching ? (exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP)) : (exStyle | WS_EX_CONTEXTHELP);
    SetWindowLongPtrA(m_frame, GWL_STYLE, style);
    SetWindowLongPtrA(m_frame, GWL_EXSTYLE, exStyle);
}

// The way from one window state to another. Leaving runs first, while m_windowState still names
// the old state, since LeaveWindowState switches on it. The new value is stored last, after
// everything for it has been set up.
void CDeviceFind::SetWindowState(uint32_t state)
{
    // Refused while another change is under way, without a frame, or while a close waits for the
    // thread. The first case does occur: EnterSearching calls OnProgressTimer, which may ask for
    // the next state itself.
    if (m_windowState == FINDER_CHANGING || !m_frame || m_closeWaiting)
        return;
    // The table is indexed by the current state. A normal round goes 0, 1, 2 and back to 0; a
    // search without choice goes from 3 to 4 and closes. Adding a state means extending both the
    // table and the limit of 6.
    if (state == FINDER_NEXT) {
        static const uint32_t next[] = {FINDER_SEARCHING, FINDER_FINISHED, FINDER_SETTINGS,
                                        FINDER_CLOSING,   FINDER_SETTINGS, FINDER_SETTINGS};
        state = m_windowState < 6 ? next[m_windowState] : FINDER_SETTINGS;
    }
    // A stopped search without choice ends as cancelled whatever state was asked for, so its
    // partial result is dropped and not handed over.
    if (m_windowState == FINDER_SEARCHING_NO_CHOICE && IsStopped())
        state = FINDER_CANCELLED;
    LeaveWindowState(state);
    // Marks the change as running, so that nested SetWindowState calls made while entering return
    // at once.
    m_windowState = FINDER_CHANGING;
    EnterWindowState(state);
    m_windowState = state;
}

// The parameter is unnamed because the work depends on the state being left, not on the one that
// follows.
void CDeviceFind::LeaveWindowState(uint32_t)
{
    switch (m_windowState) {
    case FINDER_SETTINGS: LeaveSettings(); break;
    // The user can resize the frame on the progress page, so its outer size is kept for the next
    // EnterSearching.
    case FINDER_FINISHED: {
        SIZE size = WindowSize(m_frame);
        m_params->progressWidth = size.cx;
        m_params->progressHeight = size.cy;
        break;
    }
    case FINDER_SEARCHING:
    case FINDER_SEARCHING_NO_CHOICE: LeaveSearching(); break;
    default: break;
    }
}

// Turns the page's controls into flags, addresses and parameters for the search thread. It runs on
// every SetWindowState out of the settings state, so choosing Cancel on this page stores the
// values too.
void CDeviceFind::LeaveSettings()
{
    HWND page = m_settingsPage;
    if (!page)
        return;
    // Results of the previous run go together with their rows: AddNewRows takes the row count as
    // the index of the next device, so rows left behind would hide new devices.
    m_knownFound.Clear();
    m_knownComplete.Clear();
    m_newFound.Clear();
    m_newComplete.Clear();
    if (m_list)
        m_list->DeleteAllItems();
    // Just the four method bits are replaced by the check boxes; the others, such as the excluded
    // IP families, keep the caller's setting.
    m_flags &= ~static_cast<uint32_t>(DEVFIND_SERIAL | DEVFIND_LOCAL | DEVFIND_REMOTE | DEVFIND_RANGE);
    if (Checked(page, IDC_DF_SERIAL))
        m_flags |= DEVFIND_SERIAL;
    if (Checked(page, IDC_DF_LOCAL))
        m_flags |= DEVFIND_LOCAL;
    if (Checked(page, IDC_DF_REMOTE))
        m_flags |= DEVFIND_REMOTE;
    if (Checked(page, IDC_DF_RANGE))
        m_flags |= DEVFIND_RANGE;
    DeviceSearchParams* p = m_params;
    p->timeoutLAN = TimeoutField(page, IDC_DF_LOCAL_TIMEOUT);
    rangeFirst = FinderAddressFromText(DlgText(page, IDC_DF_RANGE_FIRST).c_str());
    rangeLast = FinderAddressFromText(DlgText(page, IDC_DF_RANGE_LAST).c_str());
    p->timeoutIP = TimeoutField(page, IDC_DF_RANGE_TRIES);
    remoteAddress = FinderAddressFromText(DlgText(page, IDC_DF_REMOTE_ADDRESS).c_str());
    remoteNetmask = FinderAddressFromText(DlgText(page, IDC_DF_REMOTE_NETMASK).c_str());
    p->timeoutWAN = TimeoutField(page, IDC_DF_REMOTE_TIMEOUT);
    xUtilComboHistoryToMultiStr(GetDlgItem(page, IDC_DF_RANGE_FIRST), &p->historyRangeFirst);
    xUtilComboHistoryToMultiStr(GetDlgItem(page, IDC_DF_RANGE_LAST), &p->historyRangeLast);
    xUtilComboHistoryToMultiStr(GetDlgItem(page, IDC_DF_REMOTE_ADDRESS), &p->historyAddress);
    xUtilComboHistoryToMultiStr(GetDlgItem(page, IDC_DF_REMOTE_NETMASK), &p->historyNetmask);
    SIZE size = WindowSize(m_frame);
    p->settingsWidth = size.cx;
    p->settingsHeight = size.cy;
    // The box says include and the parameter says leave out, hence the inversion; the page's
    // WM_INITDIALOG handler inverts it back.
    p->leaveOutManagedAPs = Checked(page, IDC_DF_MANAGED_APS) ? 0 : 1;
    // Has to follow the reading of flags, time-outs and range ends, because the estimate is made
    // from them. The result is in ms, the unit in which the timer advances the bar.
    int range = FinderProgressRange(m_flags, p->timeoutLAN, p->timeoutWAN, p->timeoutIP, rangeFirst, rangeLast);
    HWND bar = GetDlgItem(m_progressPage, IDC_DFP_PROGRESS);
    SendMessageA(bar, PBM_SETRANGE32, 0, range);
    SendMessageA(bar, PBM_SETPOS, 0, 0);
}

void CDeviceFind::LeaveSearching()
{
    HWND page = m_progressPage;
    if (!page)
        return;
    KillTimer(page, IDT_DEVFIND_PROGRESS);
    SetTextRes(page, IDC_DFP_HEADING, m_instance, IsStopped() ? IDS_DEVFIND_ABORTED : IDS_DEVFIND_COMPLETE);
    HWND bar = GetDlgItem(page, IDC_DFP_PROGRESS);
    // With FALSE, PBM_GETRANGE returns the upper limit of the bar.
    int top = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    // The range is only an estimate, so a search that ended by itself may leave the bar partly
    // filled: it is set to its end, or back to 0 after a stop.
    SendMessageA(bar, PBM_SETPOS, IsStopped() ? 0 : top, 0);
    if (m_newFound.Count())
        EnableAddWhenChecked();
}

// CountCheckedRows also rewrites the text line of the progress page, so a call here refreshes both
// the button and the shown count.
void CDeviceFind::EnableAddWhenChecked()
{
    EnableWindow(GetDlgItem(m_progressPage, IDOK), CountCheckedRows() > 0);
}

void CDeviceFind::EnterWindowState(uint32_t state)
{
    switch (state) {
    case FINDER_SETTINGS: EnterSettings(); break;
    case FINDER_FINISHED: {
        HWND page = m_progressPage;
        Show(page, IDC_DFP_LINK, true);
        Show(page, IDC_DFP_SEARCH_ANEW, true);
        SetDlgItemTextA(page, IDC_DFP_METHODS, "");
        SendDlgItemMessageA(page, IDC_DFP_ANIMATION, ACM_STOP, 0, 0);
        Show(page, IDC_DFP_ANIMATION, false);
        Show(page, IDC_DFP_ICON, true);
        break;
    }
    case FINDER_CANCELLED:
        // The new devices are dropped right here, so a cancelled search leaves nothing in the list
        // GetChosenDevices returns.
        m_newFound.Clear();
        m_newComplete.Clear();
        // With the page handles null, a timer message still in the queue finds no page and
        // OnProgressTimer returns at once.
        m_settingsPage = m_progressPage = nullptr;
        PostMessageA(m_frame, WM_CLOSE, 0, 0);
        break;
    case FINDER_CLOSING:
        m_settingsPage = m_progressPage = nullptr;
        // The close must be posted, not sent: SetWindowState stores FINDER_CLOSING only after this
        // function returns. Handled earlier, OnFrameClose would still see FINDER_CHANGING, take it
        // for a cancel and drop the chosen devices.
        PostMessageA(m_frame, WM_CLOSE, 0, 0);
        break;
    case FINDER_SEARCHING:
    case FINDER_SEARCHING_NO_CHOICE: EnterSearching(state); break;
    default: break;
    }
}

void CDeviceFind::EnterSettings()
{
    Show(m_progressPage, IDC_DFP_LINK, false);
    // The search styles are removed before SizeFrame, whose SWP_FRAMECHANGED puts the new styles
    // into effect.
    SetFrameStyles(false);
    SizeFrame(m_params->settingsWidth, m_params->settingsHeight);
    ShowWindow(m_progressPage, SW_HIDE);
    ShowWindow(m_settingsPage, SW_SHOW);
}

void CDeviceFind::EnterSearching(uint32_t state)
{
    HWND page = m_progressPage;
    ShowWindow(page, SW_SHOW);
    ShowWindow(m_settingsPage, SW_HIDE);
    SetTextRes(page, IDC_DFP_HEADING, m_instance, IDS_DEVFIND_SCANNING);
    SetTextRes(page, IDC_DFP_TEXT, m_instance, IDS_DEVFIND_NONE_YET);
    Show(page, IDC_DFP_ICON, false);
    Show(page, IDC_DFP_ANIMATION, true);
    Show(page, IDC_DFP_SEARCH_ANEW, false);
    // With a choice to make, OK stays visible but disabled until LeaveSearching or a later check
    // box change enables it. Without a choice there is nothing to confirm, so the button is
    // hidden.
    if (state == FINDER_SEARCHING)
        EnableWindow(GetDlgItem(page, IDOK), FALSE);
    else
        Show(page, IDOK, false);
    SetFrameStyles(true);
    SizeFrame(m_params->progressWidth, m_params->progressHeight);
    if (!Start())
        XTRACE("CDeviceFind::SetWindowState", "Can't start the search!");
    // Fills the page at once instead of 200 ms later. If the thread has already ended, the state
    // change asked for in there is refused, since the state is FINDER_CHANGING; the first tick of
    // the timer set below then makes it.
    OnProgressTimer();
    SetTimer(page, IDT_DEVFIND_PROGRESS, kProgressTick, nullptr);
}

void CDeviceFind::AddNewRows()
{
    if (!m_list)
        return;
    // The number of rows is the index of the first device not yet shown: with 3 rows and 5
    // devices, indexes 3 and 4 are added. This needs m_newComplete to grow at its end and rows to
    // stay until the whole list is emptied.
    uint32_t rows = static_cast<uint32_t>(m_list->GetItemCount());
    uint32_t count = m_newComplete.Count();
    if (count <= rows)
        return;
    for (uint32_t i = rows; i < count; ++i)
        m_list->AddDevice(m_newComplete.GetAt(i));
    SetTextRes(m_progressPage, IDC_DFP_TEXT, m_instance, IDS_DEVFIND_SHOWN_BELOW);
}

// Builds two lines for the progress page: the names of the methods still running, joined by
// commas, and the device counts.
void CDeviceFind::ShowRunningMethods()
{
    std::string methods;
    auto add = [&methods](const std::string& text) {
        if (!methods.empty())
            methods += ", ";
        methods += text;
    };
    // the finder's thread replaces the processes on every run
    xUtilEnterCritSect(m_processLock);
    // The lock is held over both the null test and the use, so that the thread can't replace a
    // process between them.
    if (m_serial && m_serial->IsRunning()) {
        char port[16] = "", text[64];
        static_cast<CDFSPCom*>(m_serial)->CurrentPort(port, sizeof port);
        snprintf(text, sizeof text, LoadText(m_instance, IDS_DEVFIND_SERIAL).c_str(), port);
        add(text);
    }
    if (m_ipv4Local && m_ipv4Local->IsRunning())
        add(LoadText(m_instance, IDS_DEVFIND_IPV4_LAN));
    if (m_ipv6 && m_ipv6->IsRunning())
        add(LoadText(m_instance, IDS_DEVFIND_IPV6_LAN));
    bool remote = false;
    // There may be several remote processes, yet they are shown as one method as long as one of
    // them runs.
    for (CUtilThread* p : m_ipv4Remote)
        remote = remote || p->IsRunning();
    if (remote)
        add(LoadText(m_instance, IDS_DEVFIND_IPV4_WAN));
    if (m_range && m_range->IsRunning())
        add(LoadText(m_instance, IDS_DEVFIND_IPV4_RANGE));
    // The lock is released before the page's texts are set, so the search thread need not wait for
    // window messages.
    xUtilLeaveCritSect(m_processLock);
    char text[512];
    snprintf(text, sizeof text, LoadText(m_instance, IDS_DEVFIND_PROBING).c_str(), methods.c_str());
    SetDlgItemTextA(m_progressPage, IDC_DFP_METHODS, text);
    // Read once and used in two of the numbers, because the search may add devices meanwhile. With
    // 3 new, 2 known and 4 completed devices the line gets 5, 3 and 4.
    uint32_t newFound = m_newFound.Count();
    snprintf(text, sizeof text, LoadText(m_instance, IDS_DEVFIND_COUNTS).c_str(),
             static_cast<int>(newFound + m_knownFound.Count()), static_cast<int>(newFound),
             static_cast<int>(m_knownComplete.Count() + m_newComplete.Count()));
    SetDlgItemTextA(m_progressPage, IDC_DFP_COUNTS, text);
}

// Polls the search thread, both from the timer and once directly from EnterSearching. It is the
// place where a search that ended or was stopped leads to the next window state.
void CDeviceFind::OnProgressTimer()
{
    HWND page = m_progressPage;
    if (!page)
        return;
    // Sampled once, before the rows are added. If the thread has ended by now, the result is final
    // and AddNewRows misses nothing; asking afterwards could lose the last devices.
    const bool running = IsRunning();
    if (!running && m_windowState != FINDER_FINISHED) {
        // every device of the result gets its row before the search counts as ended
        AddNewRows();
        SetWindowState(FINDER_NEXT);
        return;
    }
    AddNewRows();
    HWND cancel = GetDlgItem(page, IDCANCEL);
    if (running) {
        SendDlgItemMessageA(page, IDC_DFP_PROGRESS, PBM_DELTAPOS, kProgressTick, 0);
        ShowRunningMethods();
        // A requested stop takes time to work. Until then Cancel is disabled and loses its
        // default-button look, so that it does not seem to wait for another press.
        if (IsStopped()) {
            EnableWindow(cancel, FALSE);
            SendMessageA(cancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        } else {
            EnableWindow(cancel, TRUE);
            // Focus moves to Cancel only while the frame is the active window; otherwise each tick
            // could take the keyboard from another window of the thread.
            if (GetActiveWindow() == m_frame) {
                SendMessageA(page, DM_SETDEFID, IDCANCEL, 0);
                if (GetFocus() != cancel)
                    SetFocus(cancel);
            }
        }
    } else {
        EnableWindow(cancel, TRUE);
    }
    // The clip is opened once and then kept. Entering FINDER_FINISHED stops it, so a later search
    // has to start it again, which the branch for an open clip does. The -1 repeats it endlessly,
    // from the first frame to the last.
    if (!m_animationOpen) {
        HWND animation = GetDlgItem(page, IDC_DFP_ANIMATION);
        m_animationOpen = SendMessageA(animation, ACM_OPENA, reinterpret_cast<WPARAM>(m_instance),
                                       reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(IDR_DEVFIND_ANIMATION))) != 0;
        if (m_animationOpen)
            SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    } else if (IsWindowVisible(GetDlgItem(page, IDC_DFP_ANIMATION))) {
        SendDlgItemMessageA(page, IDC_DFP_ANIMATION, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    }
}

// Also has a side effect: while the progress page exists, its text line is rewritten with the
// checked rows and the number of new devices. Without a list the count is 0.
int CDeviceFind::CountCheckedRows()
{
    int checked = 0;
    if (m_list)
        for (int row = 0, rows = m_list->GetItemCount(); row < rows; ++row)
            checked += m_list->IsChecked(row) ? 1 : 0;
    if (m_progressPage) {
        char text[256];
        snprintf(text, sizeof text, LoadText(m_instance, IDS_DEVFIND_WILL_ADD).c_str(), checked,
                 static_cast<int>(m_newFound.Count()));
        SetDlgItemTextA(m_progressPage, IDC_DFP_TEXT, text);
    }
    return checked;
}

void CDeviceFind::PostDone()
{
    // At most one message per window: the flag is cleared when the next frame is created. Without
    // an owner there is no one to tell.
    if (m_donePosted || !m_params->owner)
        return;
    m_donePosted = 1;
    WPARAM how = (IsStopped() || m_windowState == FINDER_CANCELLED) ? DEVFIND_DONE_ABORTED : DEVFIND_DONE_COMPLETE;
    // CDeviceFind has two base classes, so the pointer is converted to CSearchFinder first. The
    // receiver must cast the LPARAM back to exactly that type; a plain this could be a different
    // address.
    PostMessageA(m_params->owner, WM_UTILCPP_DEVFIND_DONE, how,
                 reinterpret_cast<LPARAM>(static_cast<CSearchFinder*>(this)));
}

// Decides whether the frame may go and, if so, does the clean-up. On true the caller destroys the
// windows; on false the frame stays and OnCloseTimer repeats the close later.
bool CDeviceFind::OnFrameClose()
{
    if (m_closeWaiting)
        return false;
    // A close that did not come from OK, such as the title bar's button, counts as a cancel, even
    // when the search had finished.
    if (m_windowState != FINDER_CLOSING && m_windowState != FINDER_CANCELLED)
        m_windowState = FINDER_CANCELLED;
    // Taken from the frame object, because entering the closing or cancelled state has already set
    // m_progressPage to null.
    HWND progressPage = m_frameObject && m_frameObject->Progress() ? m_frameObject->Progress()->Hwnd() : nullptr;
    if (IsRunning()) {
        m_windowState = FINDER_CANCELLED;
        Stop();
        // Wait returns 0 only if the thread still runs after six seconds, during which this window
        // does not respond. Both other results mean that no thread is left and the clean-up can go
        // on.
        if (Wait(6000) == 0) {
            // the search still reads the lists and the owner's parameters: the close
            // comes back when it has ended
            XTRACE("CDeviceFind::OnFrameClose", "The search has not ended yet: the close waits for it");
            KillTimer(progressPage, IDT_DEVFIND_PROGRESS);
            m_closeWaiting = true;
            SetTimer(m_frame, IDT_DEVFIND_CLOSE, kProgressTick, nullptr);
            return false;
        }
    }
    KillTimer(progressPage, IDT_DEVFIND_PROGRESS);
    // The message is posted, so an owner window on this same thread handles it after the lists
    // below have been pruned.
    PostDone();
    m_knownFound.Clear();
    m_knownComplete.Clear();
    if (m_windowState == FINDER_CANCELLED) {
        m_newFound.Clear();
        m_newComplete.Clear();
    } else {
        // a device without a row was never seen, so never chosen
        for (uint32_t i = m_newComplete.Count(); i-- > 0;) {
            // Walking from the last index down keeps the indexes still to come valid while Remove
            // shortens the list.
            CDeviceBase* d = m_newComplete.GetAt(i);
            int row = m_list ? m_list->FindDevice(d) : -1;
            if (row < 0 || !m_list->IsChecked(row)) {
                // The device may be in both lists, so it is taken out of both before it is
                // released; otherwise one would keep a dangling pointer.
                m_newComplete.Remove(d);
                m_newFound.Remove(d);
                if (m_release)
                    m_release(d);
            }
        }
    }
    // Deleted after the loop above, which still asks the list for rows and check marks. The
    // pointers are set to null because the finder outlives its window and may create another.
    delete m_list;
    m_list = nullptr;
    delete m_fold;
    m_fold = nullptr;
    if (m_captionFont)
        DeleteObject(m_captionFont);
    m_captionFont = nullptr;
    m_settingsPage = m_progressPage = nullptr;
    return true;
}

void CDeviceFind::OnCloseTimer()
{
    if (IsRunning())
        return;
    KillTimer(m_frame, IDT_DEVFIND_CLOSE);
    // Must be cleared before the close is handled again, since OnFrameClose refuses while it is
    // set. The second pass finds no running thread and goes straight to the clean-up.
    m_closeWaiting = false;
    PostMessageA(m_frame, WM_CLOSE, 0, 0);
}

// With m_frame null, SetWindowState does nothing more and CreateWnd makes a new window.
void CDeviceFind::FrameGone()
{
    m_frame = nullptr;
    m_frameObject = nullptr;
}

// ---------------------------------------------------------------- frame

CDeviceFindFrame::~CDeviceFindFrame()
{
    // Runs from OnNcDestroy, when the child windows are already destroyed, so no page object is
    // deleted under a living window. If creation failed early the pointers may be null, which
    // delete allows.
    delete m_settings;
    delete m_progress;
}

void CDeviceFindFrame::OnNcDestroy()
{
    // The finder drops its pointers first, because m_finder can't be reached after delete this.
    // Nothing may use the frame object from here on, and it has to be allocated with new.
    m_finder->FrameGone();
    delete this;
}

LRESULT CDeviceFindFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The help object sees the message before the frame acts on it and can't swallow it, as the
    // result is not used.
    PassToHelp(msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: return OnMsg_WM_CREATE();
    case WM_SIZE: return OnMsg_WM_SIZE(wParam, lParam);
    case WM_SIZING: return OnMsg_WM_SIZING(wParam, reinterpret_cast<RECT*>(lParam));
    case WM_COMMAND: return OnMsg_WM_COMMAND(wParam, lParam);
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_TIMER: return OnMsg_WM_TIMER(wParam);
    default: return DefProc(msg, wParam, lParam);
    }
}

void CDeviceFindFrame::PassToHelp(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
    case WM_SIZING:
    case WM_DESTROY:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_MOVING:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
        if (m_finder->m_params->help)
            m_finder->m_params->help->HandleOwnerMessage(Hwnd(), msg, wParam, lParam);
        break;
    default: break;
    }
}

LRESULT CDeviceFindFrame::OnMsg_WM_CREATE()
{
    CDeviceFind& f = *m_finder;
    DeviceSearchParams* p = f.m_params;
    f.m_donePosted = 0;
    // Create has not returned yet, but SizeFrame and SetWindowState below already need the handle.
    // CreateWnd relies on this and does not set it on success.
    f.m_frame = Hwnd();
    xUtilSetWindowTextRes(Hwnd(), f.m_instance, IDS_DEVFIND_TITLE);
    // Made before the pages, whose WM_INITDIALOG handlers run inside CreateModeless and give this
    // font to their headings.
    f.m_captionFont = CreateFontA(18, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_EMBEDDED, DEFAULT_QUALITY, FF_SWISS, nullptr);
    m_settings = new CDeviceFindSettings(m_finder);
    m_progress = new CDeviceFindProgress(m_finder);
    HWND settings = m_settings->CreateModeless(f.m_instance, MAKEINTRESOURCEA(IDD_DEVFIND_SETTINGS), Hwnd());
    HWND progress = m_progress->CreateModeless(f.m_instance, MAKEINTRESOURCEA(IDD_DEVFIND_PROGRESS), Hwnd());
    if (!settings || !progress) {
        XTRACE("CDeviceFindFrame::OnMsg_WM_CREATE", "A page of the finder's window is missing!");
        if (settings)
            PostMessageA(settings, WM_CLOSE, 0, 0);
        if (progress)
            PostMessageA(progress, WM_CLOSE, 0, 0);
        f.m_settingsPage = f.m_progressPage = nullptr;
        // -1 makes Windows destroy the frame and Create return null, which CreateWnd handles.
        return -1;
    }
    f.m_settingsPage = settings;
    f.m_progressPage = progress;

    RECT client;
    GetClientRect(Hwnd(), &client);
    SIZE frame = WindowSize(Hwnd());
    // Border is the outer size minus the client size; the client rectangle starts at 0, so right
    // and bottom are its width and height. A frame 217 wide with a client width of 201 gives 16.
    p->borderWidth = frame.cx - client.right;
    p->borderHeight = frame.cy - client.bottom;
    SIZE progressSize = WindowSize(progress);
    // before the frame is sized: the pages take its client size from then on
    SIZE settingsSize = WindowSize(settings);
    // Zero means that no size is stored yet; the page's own size plus the border is used. A size
    // kept from an earlier window stays.
    if (p->progressWidth == 0 || p->progressHeight == 0) {
        p->progressWidth = progressSize.cx + p->borderWidth;
        p->progressHeight = progressSize.cy + p->borderHeight;
    }

    xUtilResizeDlgInit(progress, 0, 0);
    const struct {
        int id;
        DWORD anchors;
    } anchors[] = {
        {IDC_DFP_LIST, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_STRETCH_BOTTOM},
        {IDC_DFP_PROGRESS, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_MOVE_BOTTOM},
        {IDC_DFP_SEPARATOR, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_MOVE_BOTTOM},
        {IDC_DFP_SEARCH_ANEW, RESIZEDLG_MOVE_RIGHT | RESIZEDLG_MOVE_BOTTOM},
        {IDC_DFP_METHODS, RESIZEDLG_MOVE_BOTTOM},
        {IDC_DFP_COUNTS, RESIZEDLG_MOVE_BOTTOM},
        {IDC_DFP_LINK, RESIZEDLG_STRETCH_RIGHT | RESIZEDLG_MOVE_BOTTOM},
        {IDOK, RESIZEDLG_MOVE_RIGHT | RESIZEDLG_MOVE_BOTTOM},
        {IDCANCEL, RESIZEDLG_MOVE_RIGHT | RESIZEDLG_MOVE_BOTTOM},
    };
    for (const auto& a : anchors)
        xUtilResizeDlgSetAnchor(progress, a.id, a.anchors);

    f.SetFrameStyles(false);
    f.SizeFrame(p->progressWidth, p->progressHeight);
    // Measured again because removing the sizing border can change the difference between outer
    // and client size. The earlier values are kept in the fields ending in 2.
    GetClientRect(Hwnd(), &client);
    frame = WindowSize(Hwnd());
    p->borderWidth2 = p->borderWidth;
    p->borderHeight2 = p->borderHeight;
    p->borderWidth = frame.cx - client.right;
    p->borderHeight = frame.cy - client.bottom;
    // the frame's size in the settings state, as leaving that state stores it
    p->settingsWidth = settingsSize.cx + p->borderWidth;
    p->settingsHeight = settingsSize.cy + p->borderHeight;
    f.SizeFrame(p->settingsWidth, p->settingsHeight);

    if (f.m_startAtOnce) {
        // Comes after the sizes are stored, since EnterSearching sizes the frame from the progress
        // values.
        f.SetWindowState(FINDER_SEARCHING_NO_CHOICE);
    } else {
        ShowWindow(settings, SW_SHOW);
        ShowWindow(progress, SW_HIDE);
    }
    xUtilCenterWindow(Hwnd(), p->owner);
    return 0;
}

LRESULT CDeviceFindFrame::OnMsg_WM_SIZE(WPARAM how, LPARAM size)
{
    // A minimized frame has no client area, and passing that on would squeeze the pages to
    // nothing.
    if (how == SIZE_MINIMIZED)
        return 0;
    for (CDlgBase* page : {static_cast<CDlgBase*>(m_settings), static_cast<CDlgBase*>(m_progress)})
        if (page && page->Hwnd())
            SetWindowPos(page->Hwnd(), nullptr, 0, 0, LOWORD(size), HIWORD(size), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT CDeviceFindFrame::OnMsg_WM_SIZING(WPARAM edge, RECT* rect)
{
    // The pages limit their own size, so the outer rectangle is reduced to client size, offered to
    // them for changes in place, and enlarged again. With a border of 16, a width of 416 reaches
    // the pages as 400.
    const DeviceSearchParams* p = m_finder->m_params;
    rect->right -= p->borderWidth;
    rect->bottom -= p->borderHeight;
    for (CDlgBase* page : {static_cast<CDlgBase*>(m_settings), static_cast<CDlgBase*>(m_progress)})
        if (page && page->Hwnd())
            SendMessageA(page->Hwnd(), WM_SIZING, edge, reinterpret_cast<LPARAM>(rect));
    rect->right += p->borderWidth;
    rect->bottom += p->borderHeight;
    return TRUE;
}

LRESULT CDeviceFindFrame::OnMsg_WM_COMMAND(WPARAM wParam, LPARAM lParam)
{
    CDeviceFind& f = *m_finder;
    const uint32_t state = f.m_windowState;
    if (LOWORD(wParam) == IDCANCEL) {
        if (state == FINDER_SEARCHING || state == FINDER_SEARCHING_NO_CHOICE) {
            // During a search Cancel only asks the thread to stop. The state changes later, when
            // OnProgressTimer finds the thread ended.
            f.Stop();
        } else {
            if (m_progress && m_progress->Hwnd())
                KillTimer(m_progress->Hwnd(), IDT_DEVFIND_PROGRESS);
            f.SetWindowState(FINDER_CANCELLED);
        }
        return 0;
    }
    HWND page = nullptr;
    // Other commands go to the page that the state shows. In the closing, cancelled and changing
    // states page stays null and the command is dropped.
    if (state == FINDER_SETTINGS)
        page = f.m_settingsPage;
    else if (state >= FINDER_SEARCHING && state <= FINDER_SEARCHING_NO_CHOICE)
        page = f.m_progressPage;
    if (page)
        SendMessageA(page, WM_COMMAND, wParam, lParam);
    return 0;
}

LRESULT CDeviceFindFrame::OnMsg_WM_TIMER(UINT_PTR id)
{
    if (id == IDT_DEVFIND_CLOSE)
        m_finder->OnCloseTimer();
    return 0;
}

LRESULT CDeviceFindFrame::OnMsg_WM_CLOSE()
{
    // The search still runs, so pages and frame must stay; the message counts as handled without
    // closing.
    if (!m_finder->OnFrameClose())
        return 0;
    for (CDlgBase* page : {static_cast<CDlgBase*>(m_settings), static_cast<CDlgBase*>(m_progress)})
        if (page && page->Hwnd())
            DestroyWindow(page->Hwnd());
    // The default handling destroys the frame, which ends in OnNcDestroy and deletes this object,
    // so no member may be used after this call.
    return DefProc(WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------- settings page

INT_PTR CDeviceFindSettings::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam), HIWORD(wParam));
    case WM_HELP: return OnMsg_WM_HELP(reinterpret_cast<const HELPINFO*>(lParam));
    case WM_CONTEXTMENU: return OnMsg_WM_CONTEXTMENU(reinterpret_cast<HWND>(wParam), lParam);
    default: return FALSE;
    }
}

INT_PTR CDeviceFindSettings::OnMsg_WM_INITDIALOG()
{
    CDeviceFind& f = *m_finder;
    const DeviceSearchParams* p = f.m_params;
    HWND page = Hwnd();
    ShowWindow(page, SW_SHOW);
    SendDlgItemMessageA(page, IDC_DF_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(f.m_captionFont), FALSE);
    if (f.m_flags & DEVFIND_HIDE_SERIAL)
        Show(page, IDC_DF_SERIAL, false);
    const struct {
        uint32_t flag;
        int id;
    } boxes[] = {{DEVFIND_SERIAL, IDC_DF_SERIAL},
                 {DEVFIND_LOCAL, IDC_DF_LOCAL},
                 {DEVFIND_REMOTE, IDC_DF_REMOTE},
                 {DEVFIND_RANGE, IDC_DF_RANGE}};
    for (const auto& b : boxes)
        CheckDlgButton(page, b.id, (f.m_flags & b.flag) ? BST_CHECKED : BST_UNCHECKED);
    // The filter belongs on the edit field inside the combo box, which GetComboBoxInfo returns as
    // hwndItem; the structure's size must be filled in first.
    for (int id : {IDC_DF_RANGE_FIRST, IDC_DF_RANGE_LAST, IDC_DF_REMOTE_ADDRESS, IDC_DF_REMOTE_NETMASK}) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(GetDlgItem(page, id), &info) && info.hwndItem)
            xUtilSetIpInputFilter(info.hwndItem);
    }
    // The same limits as in FinderClampTimeout, so the arrows can't reach a value that is changed
    // when the page is left.
    for (int id : {IDC_DF_RANGE_SPIN, IDC_DF_LOCAL_SPIN, IDC_DF_REMOTE_SPIN})
        SendDlgItemMessageA(page, id, UDM_SETRANGE32, FINDER_TIMEOUT_MIN, FINDER_TIMEOUT_MAX);
    SetDlgItemInt(page, IDC_DF_RANGE_TRIES, static_cast<UINT>(p->timeoutIP), FALSE);
    SetDlgItemInt(page, IDC_DF_LOCAL_TIMEOUT, static_cast<UINT>(p->timeoutLAN), FALSE);
    SetDlgItemInt(page, IDC_DF_REMOTE_TIMEOUT, static_cast<UINT>(p->timeoutWAN), FALSE);
    UpdateControls();
    CheckDlgButton(page, IDC_DF_MANAGED_APS, p->leaveOutManagedAPs ? BST_UNCHECKED : BST_CHECKED);
    // Called again because the box for managed APs was set just above: without a network method it
    // has to be cleared and disabled.
    UpdateControls();
    InitFoldableArea();
    // FALSE tells the dialog manager not to set the focus itself.
    return FALSE;
}

void CDeviceFindSettings::InitFoldableArea()
{
    CDeviceFind& f = *m_finder;
    HWND page = Hwnd();
    delete f.m_fold;
    f.m_fold = new CFoldableWindowArea(f.m_instance);
    // If the area can't be attached, the page keeps its full layout and the methods below stay in
    // view.
    if (!f.m_fold->Attach(GetDlgItem(page, IDC_DF_FOLD), LoadText(f.m_instance, IDS_DEVFIND_MORE_METHODS).c_str()))
        return;
    for (int id : kFoldedAway)
        f.m_fold->AddHiddenWindow(GetDlgItem(page, id));
    for (int id : kFoldMoved)
        f.m_fold->AddMovedWindow(GetDlgItem(page, id));
    f.m_fold->AddResizedWindow(page);
    f.m_fold->AddResizedWindow(GetParent(page));
    // The area is toggled at the start just when neither the serial nor the remote method is
    // preselected, as their check boxes are in the group it hides.
    if (!(f.m_flags & (DEVFIND_SERIAL | DEVFIND_REMOTE)))
        f.m_fold->Toggle();
}

// Derives the enabled state of the page from its check boxes, so it can be called after any
// change. selectingEnd is the range box whose selection is just changing, or 0.
void CDeviceFindSettings::UpdateControls(int selectingEnd)
{
    CDeviceFind& f = *m_finder;
    const DeviceSearchParams* p = f.m_params;
    HWND page = Hwnd();
    const bool range = Checked(page, IDC_DF_RANGE);
    EnableAll(page, kRangeControls, sizeof kRangeControls / sizeof *kRangeControls, range);
    if (range) {
        // filled once: checking again keeps what the user typed meanwhile
        if (SendDlgItemMessageA(page, IDC_DF_RANGE_FIRST, CB_GETCOUNT, 0, 0) <= 0)
            xUtilComboAddMultiStr(GetDlgItem(page, IDC_DF_RANGE_FIRST), p->historyRangeFirst, 1);
        if (SendDlgItemMessageA(page, IDC_DF_RANGE_LAST, CB_GETCOUNT, 0, 0) <= 0)
            xUtilComboAddMultiStr(GetDlgItem(page, IDC_DF_RANGE_LAST), p->historyRangeLast, 1);
    }
    const bool local = Checked(page, IDC_DF_LOCAL);
    EnableAll(page, kLocalControls, sizeof kLocalControls / sizeof *kLocalControls, local);
    const bool remote = Checked(page, IDC_DF_REMOTE);
    EnableAll(page, kRemoteControls, sizeof kRemoteControls / sizeof *kRemoteControls, remote);
    if (remote && !f.m_remoteFilled) {
        f.m_remoteFilled = true;
        xUtilComboAddMultiStr(GetDlgItem(page, IDC_DF_REMOTE_ADDRESS), p->historyAddress, 1);
        xUtilComboAddMultiStr(GetDlgItem(page, IDC_DF_REMOTE_NETMASK), p->historyNetmask, 1);
    }
    const bool network = local || remote || range;
    HWND aps = GetDlgItem(page, IDC_DF_MANAGED_APS);
    // Managed APs concern network searches alone, so the box is cleared as well as disabled when
    // none is chosen.
    if (!network)
        CheckDlgButton(page, IDC_DF_MANAGED_APS, BST_UNCHECKED);
    EnableWindow(aps, network);
    // a range end that is empty or no address would search nothing
    bool endsValid = true;
    if (range)
        for (int id : {IDC_DF_RANGE_FIRST, IDC_DF_RANGE_LAST})
            endsValid = endsValid && FinderAddressFromText(RangeEndText(page, id, id == selectingEnd).c_str()) != 0;
    // Starting needs at least one method and, with the range ticked, two usable ends. Serial
    // together with a range that has an empty end therefore keeps OK disabled.
    EnableWindow(GetDlgItem(page, IDOK), (network || Checked(page, IDC_DF_SERIAL)) && endsValid);
}

INT_PTR CDeviceFindSettings::OnMsg_WM_COMMAND(WORD id, WORD code)
{
    HWND page = Hwnd();
    switch (id) {
    case IDC_DF_SERIAL:
    case IDC_DF_LOCAL:
    case IDC_DF_REMOTE:
    case IDC_DF_RANGE:
        if (code == BN_CLICKED)
            UpdateControls();
        return TRUE;
    case IDC_DF_REMOTE_ADDRESS:
    case IDC_DF_REMOTE_NETMASK:
        if (code == CBN_KILLFOCUS)
            xUtilIpMaskComplete(page, IDC_DF_REMOTE_ADDRESS, IDC_DF_REMOTE_NETMASK, id == IDC_DF_REMOTE_NETMASK);
        return TRUE;
    case IDC_DF_RANGE_FIRST:
    case IDC_DF_RANGE_LAST:
        if (code == CBN_KILLFOCUS)
            xUtilIpMaskComplete(page, id, id, true);
        // Typing, choosing an entry and leaving the field can each make the end valid or invalid,
        // so OK is checked again. On leaving, this follows xUtilIpMaskComplete and so reads the
        // field's final text.
        if (code == CBN_KILLFOCUS || code == CBN_EDITCHANGE || code == CBN_SELCHANGE)
            UpdateControls(code == CBN_SELCHANGE ? id : 0);
        return TRUE;
    case IDOK: m_finder->SetWindowState(FINDER_NEXT); return TRUE;
    case IDCANCEL: m_finder->SetWindowState(FINDER_CANCELLED); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CDeviceFindSettings::OnMsg_WM_HELP(const HELPINFO* info)
{
    if (info && info->iContextType == HELPINFO_WINDOW)
        ShowHelp(m_finder->m_params, static_cast<HWND>(info->hItemHandle), HH_TP_HELP_WM_HELP,
                 reinterpret_cast<DWORD_PTR>(kHelpMap));
    return TRUE;
}

INT_PTR CDeviceFindSettings::OnMsg_WM_CONTEXTMENU(HWND window, LPARAM point)
{
    // Disabled controls get no mouse input, so a right click on one arrives with the page as
    // window. The child is then looked up by its position, so that help works for it too.
    if (window == Hwnd()) {
        POINT pt = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
        ScreenToClient(Hwnd(), &pt);
        HWND child = ChildWindowFromPointEx(Hwnd(), pt, CWP_SKIPINVISIBLE);
        // The click hit the page's background, for which there is no topic.
        if (!child || child == Hwnd())
            return TRUE;
        window = child;
    }
    ShowHelp(m_finder->m_params, window, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(kHelpMap));
    return TRUE;
}

// ---------------------------------------------------------------- progress page

INT_PTR CDeviceFindProgress::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
    case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU: return OnMsg_WM_CONTEXTMENU(reinterpret_cast<HWND>(wParam), lParam);
    case WM_TIMER: return OnMsg_WM_TIMER(wParam);
    default: return FALSE;
    }
}

INT_PTR CDeviceFindProgress::OnMsg_WM_INITDIALOG()
{
    CDeviceFind& f = *m_finder;
    HWND page = Hwnd();
    SendDlgItemMessageA(page, IDC_DFP_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(f.m_captionFont), FALSE);
    delete f.m_list;
    f.m_list = new CDfListview(page, f.m_instance, IDC_DFP_LIST);
    f.m_list->SetListStyles(xUtilIsWindows6OrLater());
    ShowWindow(page, SW_SHOW);
    // Loaded for the first window and kept in the finder, as closing a window does not free it.
    if (!f.m_menu)
        f.m_menu = xUtilLoadMenu(f.m_instance, MAKEINTRESOURCEA(IDM_DEVFIND_LIST));
    Show(page, IDC_DFP_LINK, false);
    return FALSE;
}

INT_PTR CDeviceFindProgress::OnMsg_WM_COMMAND(WORD id)
{
    CDeviceFind& f = *m_finder;
    const uint32_t state = f.m_windowState;
    switch (id) {
    // Keeps the result: OnFrameClose then removes the devices whose rows are not checked.
    case IDOK: f.SetWindowState(FINDER_CLOSING); return TRUE;
    case IDCANCEL:
        if (state == FINDER_SEARCHING || state == FINDER_SEARCHING_NO_CHOICE) {
            f.Stop();
        } else {
            KillTimer(Hwnd(), IDT_DEVFIND_PROGRESS);
            f.SetWindowState(FINDER_CANCELLED);
        }
        return TRUE;
    case IDM_DEVFIND_CHECK_ALL:
    case IDM_DEVFIND_UNCHECK_ALL:
        if (f.m_list)
            f.m_list->SetAllChecks(id == IDM_DEVFIND_CHECK_ALL);
        // Before the search has finished, OK must stay disabled, so a change of the check marks
        // has no effect on it yet.
        if (state == FINDER_FINISHED)
            f.EnableAddWhenChecked();
        return TRUE;
    case IDC_DFP_SEARCH_ANEW: f.SetWindowState(FINDER_NEXT); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CDeviceFindProgress::OnMsg_WM_NOTIFY(const NMHDR* header)
{
    CDeviceFind& f = *m_finder;
    if (header->idFrom == IDC_DFP_LINK && (header->code == NM_CLICK || header->code == NM_RETURN)) {
        ShowHelp(f.m_params, Hwnd(), HH_HELP_CONTEXT, HELP_DEVFIND_NOT_FOUND);
        return TRUE;
    }
    if (header->idFrom != IDC_DFP_LIST || !f.m_list)
        return FALSE;
    f.m_list->OnNotify(header);
    // The list also reports changes while rows are being added during the search; these are
    // ignored until the finished state, in which the marks decide about OK.
    if (header->code == LVN_ITEMCHANGED && f.m_windowState == FINDER_FINISHED)
        f.EnableAddWhenChecked();
    return FALSE;
}

INT_PTR CDeviceFindProgress::OnMsg_WM_CONTEXTMENU(HWND window, LPARAM point)
{
    CDeviceFind& f = *m_finder;
    if (!f.m_list || window != f.m_list->GetHwnd() || !f.m_menu)
        return FALSE;
    // The popup is the first submenu of the loaded menu. Its choice comes back to this page as
    // WM_COMMAND, where the check and uncheck commands are handled.
    TrackPopupMenu(GetSubMenu(f.m_menu, 0), TPM_RIGHTBUTTON, GET_X_LPARAM(point), GET_Y_LPARAM(point), 0, Hwnd(),
                   nullptr);
    return TRUE;
}

INT_PTR CDeviceFindProgress::OnMsg_WM_TIMER(UINT_PTR id)
{
    if (id == IDT_DEVFIND_PROGRESS)
        m_finder->OnProgressTimer();
    return TRUE;
}

}  // namespace NsUtilCpp
