// Main-window base (see ZmCWindow.h).
#include "app/common/ZmCWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/ZmActivityLog.h"
#include "app/common/ZmCWindow_res.h"
#include "source/zmdevtype.h"
#include "util/CSettingsPath.h"
#include "util/CWinHelp.h"
#include "util/CompositeControls.h"
#include "util/WndControls.h"
#include "util/umisc.h"
#include "util/umultistr.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "util/uwindow.h"

// Creates an application main window with its rebar, toolbar and search field, and carries it
// through device search, modal work, session end and exit. CreateMainWindow registers the class,
// builds the title, creates the window and then restores or chooses its position. The toolbar
// helpers build on one another: the button table is filled, then counted and matched with the
// menu, then measured once the control exists, and finally placed in rebar bands. A search starts
// in SearchStart and ends in OnMsg_WM_UTILCPP_DEVFIND_DONE; between them the running flag blocks a
// second one. Options go through the window's ini path, so that path must be built before they are
// read or written.
UTIL_TRACE_MODULE("ZmCWindow.cpp", "Skyra")

namespace {

// Counts up only, so a number shown in the title of a temporary window is not given out again
// while the process runs, even after that window has closed.
int g_temporaryCount = 0;
bool g_helpConfigured = false;

// Position for the next cascaded window and the distance to the one after it. Until set is true
// the position means nothing, and NextPosition calls gInit first.
struct CascadeState {
    bool set = false;
    int x = 0, y = 0, stepX = 20, stepY = 20;
};
CascadeState g_cascade;

// Has the signature the help object expects of a callback. Without a modeless list it returns
// false and registers nothing.
bool gRegisterModeless(HWND window, int kind, void*)
{
    return g_skyra.modeless && xUtilModelessRegister(g_skyra.modeless, window, kind, nullptr);
}

bool gUnregisterModeless(HWND window)
{
    return g_skyra.modeless && xUtilModelessUnregister(g_skyra.modeless, window);
}

int ReadOption(const char* iniPath, const char* key, int def)
{
    return static_cast<int>(GetPrivateProfileIntA("Options", key, def, iniPath));
}

// Multi-string of the ";"-separated entries of an [Options] key, or null when empty.
char* ReadHistory(const char* iniPath, const char* key)
{
    // Holds 1024 characters and the terminator; a longer value is cut there by the profile call,
    // which can shorten its last entry.
    char text[1025] = "";
    GetPrivateProfileStringA("Options", key, "", text, sizeof text, iniPath);
    return *text ? xUtilStrSplit(text, ";") : nullptr;
}

// Walks a multi-string, in which each entry ends with a null and an empty entry ends the list. The
// entries "a" and "b" become "a;b;". A null or empty list writes an empty value, which ReadHistory
// gives back as null.
void WriteHistory(const char* iniPath, const char* key, const char* list)
{
    std::string text;
    for (const char* v = list; v && *v; v += strlen(v) + 1)
        text += std::string(v) + ";";
    WritePrivateProfileStringA("Options", key, text.c_str(), iniPath);
}

// The order is part of the ini format: entry i belongs to the i-th number of "SearchFlags".
// Reading and writing both use this table, so reordering it would change the meaning of stored
// settings.
const uint32_t kSearchFlagOrder[4] = {SEARCH_FLAG_SERIAL, SEARCH_FLAG_LOCAL, SEARCH_FLAG_REMOTE, SEARCH_FLAG_RANGE};

}  // namespace

// The buffer out must hold MAX_PATH characters. When no settings path can be found, the bare file
// name is used instead.
void BuildSettingsFilePath(char* out, const char* fileName)
{
    const char* path = CSettingsPath::GetFileWithPath(fileName, SETTINGS_LOCATION_ROAMING);
    xUtilStrCpySafe(out, MAX_PATH, path ? path : fileName);
}

// Works in two ways. With baseName, out only receives the path of "<baseName>.ini". Without it,
// out must already hold a file name, which is replaced by its full path and also kept as the
// program-wide ini path. The name is copied to a local buffer first because out is then both
// source and destination.
void ProgramIniPathInit(char* out, const char* baseName)
{
    char name[MAX_PATH];
    if (baseName)
        snprintf(name, sizeof name, "%s.ini", baseName);
    else
        xUtilStrCpySafe(name, sizeof name, out);
    BuildSettingsFilePath(out, name);
    if (!baseName)
        xUtilStrCpySafe(g_skyra.iniPath, sizeof g_skyra.iniPath, out);
}

// Sets the start of the cascade: the given window is centred, and its top left corner becomes the
// first position. Each step is the height of a title bar button plus the wider of edge and border,
// so 22 and 2 give 24. A step outside 1 to 50 is replaced by 20.
void CWndPos::gInit(HWND window)
{
    g_cascade.stepX = GetSystemMetrics(SM_CYSIZE) + std::max(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CXBORDER));
    g_cascade.stepY = GetSystemMetrics(SM_CYSIZE) + std::max(GetSystemMetrics(SM_CYEDGE), GetSystemMetrics(SM_CYBORDER));
    if (g_cascade.stepX < 1 || g_cascade.stepX > 50) {
        XTRACE("CWndPos::gInit", "Reset X-Offset");
        g_cascade.stepX = 20;
    }
    if (g_cascade.stepY < 1 || g_cascade.stepY > 50) {
        XTRACE("CWndPos::gInit", "Reset Y-Offset");
        g_cascade.stepY = 20;
    }
    xUtilCenterWindow(window, nullptr);
    RECT r;
    GetWindowRect(window, &r);
    g_cascade.x = r.left;
    g_cascade.y = r.top;
    g_cascade.set = true;
}

// Moves and shows the window at the stored position, then advances that position for the next one.
// The window must already have its final size, since the edge checks use it.
void CWndPos::NextPosition(HWND window)
{
    if (!g_cascade.set)
        gInit(window);
    RECT area, r;
    if (!xUtilGetMonitorWorkArea(window, &area))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    // The two axes wrap separately. With a work area from 0 to 1920, a step of 24 and a width of
    // 800, x = 1130 would end at 1930, so x starts again at 24 while y may continue downwards.
    if (g_cascade.x + width > area.right)
        g_cascade.x = area.left + g_cascade.stepX;
    if (g_cascade.y + height > area.bottom)
        g_cascade.y = area.top + g_cascade.stepY;
    SetWindowPos(window, nullptr, g_cascade.x, g_cascade.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    g_cascade.x += g_cascade.stepX;
    g_cascade.y += g_cascade.stepY;
}

int CWndCommon::TemporaryCount()
{
    return g_temporaryCount;
}

CWndCommon::CWndCommon(HINSTANCE instance, const StartOptions& options)
    : m_mode(options.mode), m_instance(instance), m_edition(options.edition)
{
}

CWndCommon::~CWndCommon() = default;

// Returns false when the class or the window cannot be made. The window is created with no size
// and stays hidden until either RestoreSettings or the default placement below has dealt with it.
bool CWndCommon::CreateMainWindow()
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    GetWndClass(&wc);
    wc.hInstance = m_instance;
    if (!RegisterClass(wc))
        return false;

    char title[256];
    xUtilLoadString(m_instance, GetProductNameId(), title, sizeof title);
    if (IsTemporary()) {
        char format[64], suffix[80];
        xUtilLoadString(m_instance, IDS_TEMPORARY_SUFFIX, format, sizeof format);
        m_temporaryNumber = ++g_temporaryCount;
        snprintf(suffix, sizeof suffix, format, m_temporaryNumber);
        // Strictly less keeps room for the terminator: 249 and 6 characters make 255 and fit into
        // 256 bytes, one more does not. A suffix that does not fit is left out whole.
        if (strlen(title) + strlen(suffix) < sizeof title)
            strcat(title, suffix);
    }
    HMENU menu = xUtilLoadMenu(m_instance, MAKEINTRESOURCEA(GetMenuId()));
    if (!Create(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, menu, m_instance)) {
        XTRACE("CWndCommon::CreateMainWindow", "System Error Codes: %lu", GetLastError());
        // A window that was created owns its menu and destroys it with itself; after a failure the
        // menu has to be freed here. The trace comes first because DestroyMenu could change the
        // last error code.
        if (menu)
            DestroyMenu(menu);
        return false;
    }
    m_windowMade = true;
    // When this returns true, nothing below runs, so an override that reports success must also
    // have placed and shown the window.
    if (RestoreSettings(false))
        return true;
    int width = 0, height = 0;
    GetDefaultSize(&width, &height);
    // The size has to be set before the position is chosen, because both centring and cascading
    // depend on the width and height.
    SetWindowPos(Hwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (IsTemporary())
        CWndPos::NextPosition(Hwnd());
    else
        xUtilCenterWindow(Hwnd(), nullptr);
    ShowWindow(Hwnd(), SW_SHOWDEFAULT);
    return true;
}

void CWndCommon::BuildIniPath(const char* baseName)
{
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%s.ini", baseName);
    BuildSettingsFilePath(m_iniPath, name);
}

void CWndCommon::BuildListPath(const char* baseName)
{
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%s.lst", baseName);
    BuildSettingsFilePath(m_listPath, name);
}

// Configures the shared help object once per process. Later calls return at once, so the folder,
// product name and instance of the first call stay in force for all further main windows.
void CWndCommon::InitHelp(const char* exePath, const char* productName)
{
    if (g_helpConfigured)
        return;
    g_helpConfigured = true;
    const char* slash = strrchr(exePath, '\\');
    // Length of the folder part including the backslash, used as the precision of "%.*s". For
    // "C:\App\prog.exe" it is 7 and yields "C:\App\". Without a backslash it is 0, and the help
    // file names stay relative.
    int folder = slash ? static_cast<int>(slash + 1 - exePath) : 0;
    char digit[8], path[MAX_PATH], title[64];
    xUtilLoadString(m_instance, IDS_HELP_LANGUAGE_DIGIT, digit, sizeof digit);
    CWinHelp& help = xSkyraHelp();
    snprintf(path, sizeof path, "%.*s%s%s.xml", folder, exePath, productName, digit);
    help.AddHelpFile(1, path);
    snprintf(path, sizeof path, "%.*s%s%s.chm", folder, exePath, productName, digit);
    help.AddHelpFile(2, path);
    help.SetRegisterWindowFn(gRegisterModeless);
    help.SetUnregisterWindowFn(gUnregisterModeless);
    help.SetIcon(MAKEINTRESOURCEA(IDI_HELP_WINDOW));
    xUtilLoadString(m_instance, IDS_HELP_TITLE, title, sizeof title);
    help.SetTitle(title);
    help.SetInstance(m_instance);
}

// Needs buttons whose styles are already filled in, as ToolbarButtonsFill does. It counts buttons
// and separators and keeps the last index of each kind, from which MeasureToolbar later works out
// the width.
void CWndCommon::ToolbarButtonsInit(TBBUTTON* buttons, int count, HMENU menu)
{
    m_buttonCount = m_separatorCount = 0;
    m_lastButton = m_lastSeparator = -1;
    for (int i = 0; i < count; ++i) {
        if (buttons[i].fsStyle & BTNS_SEP) {
            ++m_separatorCount;
            m_lastSeparator = i;
            continue;
        }
        ++m_buttonCount;
        m_lastButton = i;
        // GetMenuState gives -1 for a command the menu does not have, and a missing menu is
        // treated alike: the button is disabled. The state is only ever taken away, so a button
        // that starts disabled stays so even if its menu item is enabled.
        UINT state = menu ? GetMenuState(menu, buttons[i].idCommand, MF_BYCOMMAND) : static_cast<UINT>(-1);
        if (state == static_cast<UINT>(-1) || (state & MF_GRAYED))
            buttons[i].fsState &= static_cast<BYTE>(~TBSTATE_ENABLED);
    }
}

// A negative image number marks a separator. A checkCommand of 0 means that no button becomes a
// check button. Each entry is cleared first, so the fields not set here are 0.
void CWndCommon::ToolbarButtonsFill(const ZmToolbarButton* table, int count, int checkCommand, TBBUTTON* buttons)
{
    for (int i = 0; i < count; ++i) {
        const ZmToolbarButton& d = table[i];
        buttons[i] = {};
        buttons[i].iBitmap = d.image < 0 ? 0 : d.image;
        buttons[i].idCommand = d.command;
        buttons[i].fsState = d.enabled ? TBSTATE_ENABLED : 0;
        buttons[i].fsStyle = d.image < 0 ? BTNS_SEP : (checkCommand && d.command == checkCommand) ? BTNS_CHECK : BTNS_BUTTON;
    }
}

bool CWndCommon::CreateMainRebar(unsigned iconId, HIMAGELIST* images)
{
    m_hwndRebar = xUtilCreateRebar(Hwnd());
    if (!m_hwndRebar) {
        XTRACE("CWndCommon::CreateMainRebar", "Can't create rebar!");
        return false;
    }
    *images = ImageList_Create(80, 25, ILC_COLOR32 | ILC_MASK, 1, 0);
    // A missing image list is not treated as a failure; the rebar then merely has no picture. The
    // list is handed to the caller because a rebar does not destroy the list it uses.
    if (*images) {
        if (HICON icon = static_cast<HICON>(LoadImageA(m_instance, MAKEINTRESOURCEA(iconId), IMAGE_ICON, 80, 25, 0)))
            ImageList_AddIcon(*images, icon);
        REBARINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = RBIM_IMAGELIST;
        info.himl = *images;
        SendMessageA(m_hwndRebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    return true;
}

// Needs the rebar as parent and the counts from ToolbarButtonsInit, since the width is measured at
// the end. The styles against aligning and resizing leave the layout to the rebar band.
bool CWndCommon::CreateMainToolbar(TBBUTTON* buttons, int count, int id, DWORD extraStyle, unsigned firstIcon,
                                   HIMAGELIST* images)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                  CCS_NORESIZE | extraStyle;
    if (IsComctlGreaterEqual470())
        style |= TBSTYLE_FLAT | TBSTYLE_TRANSPARENT;
    m_hwndToolbar = CreateToolbarEx(m_hwndRebar, style, id, count, nullptr, 0, buttons, count, 16, 16, 16, 16,
                                    sizeof(TBBUTTON));
    if (!m_hwndToolbar) {
        XTRACE("CWndCommon::CreateMainToolbar", "Can't create toolbar!");
        return false;
    }
    *images = xUtilLoadImageList(m_instance, firstIcon, 22, 16);
    SendMessageA(m_hwndToolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(*images));
    SendMessageA(m_hwndToolbar, TB_AUTOSIZE, 0, 0);
    MeasureToolbar();
    return true;
}

// Takes the last button and the last separator as typical for their kind. Ten buttons of 23
// pixels, three separators of 8 and the margin of 8 give 262. If a kind is absent, its index is
// -1, the rectangle stays zero and its count is 0, so it adds nothing.
void CWndCommon::MeasureToolbar()
{
    RECT button = {}, separator = {};
    SendMessageA(m_hwndToolbar, TB_GETITEMRECT, m_lastButton, reinterpret_cast<LPARAM>(&button));
    SendMessageA(m_hwndToolbar, TB_GETITEMRECT, m_lastSeparator, reinterpret_cast<LPARAM>(&separator));
    m_toolbarWidth =
        (button.right - button.left) * m_buttonCount + (separator.right - separator.left) * m_separatorCount + 8;
}

// The menu text itself is the format into which the product name is put. A null menu or a command
// without text is left alone.
void CWndCommon::ReplaceProductName(HMENU menu, UINT command)
{
    char text[256], product[64], filled[320];
    if (!menu || !GetMenuStringA(menu, command, text, sizeof text, MF_BYCOMMAND))
        return;
    xUtilLoadString(m_instance, GetProductNameId(), product, sizeof product);
    snprintf(filled, sizeof filled, text, product);
    ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING, command, filled);
}

LRESULT CFindBarColours::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CTLCOLOREDIT)
        return OnMsg_WM_CTLCOLOREDIT(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), lParam);
    return DefProc(msg, wParam, lParam);
}

// Asks the main window through WM_COMMAND, with a number in lParam instead of a control handle. If
// 3 is answered with 0, or the field is empty or another one, the default colours stay. Otherwise
// the answer to 2 decides between green and red.
LRESULT CFindBarColours::OnMsg_WM_CTLCOLOREDIT(HDC dc, HWND edit, LPARAM lParam)
{
    // The brushes are created once and kept, because the system does not delete a brush returned
    // for this message; a new one per repaint would use up GDI handles. The text background set
    // below must have the same colour as the brush, or the text would stand in a differently
    // coloured box.
    static HBRUSH green = CreateSolidBrush(RGB(176, 255, 176));
    static HBRUSH red = CreateSolidBrush(RGB(255, 196, 196));
    if (GetDlgCtrlID(edit) != m_editId || GetWindowTextLengthA(edit) == 0 ||
        !SendMessageA(m_main, WM_COMMAND, static_cast<WPARAM>(m_editId), 3))
        return DefProc(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), lParam);
    bool found = SendMessageA(m_main, WM_COMMAND, static_cast<WPARAM>(m_editId), 2) != 0;
    SetBkColor(dc, found ? RGB(176, 255, 176) : RGB(255, 196, 196));
    return reinterpret_cast<LRESULT>(found ? green : red);
}

// On failure *bar may already hold a window: when only the field could not be made, the bar
// remains as a child of parent and is destroyed with it.
bool CWndCommon::CreateFindBar(HWND parent, int barId, int editId, int barHeight, HWND* bar, HWND* edit)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                  CCS_NOPARENTALIGN | CCS_NORESIZE;
    *bar = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, TOOLBARCLASSNAMEA, "", style, 0, 0, 0, barHeight,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(barId)), m_instance, nullptr);
    if (!*bar) {
        XTRACE("CWndCommon::CreateFindBar", "Can't create search bar!");
        return false;
    }
    *edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 2, 200,
                            24, *bar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(editId)), m_instance, nullptr);
    if (!*edit) {
        XTRACE("CWndCommon::CreateFindBar", "Can't create search field!");
        return false;
    }
    SendMessageA(*edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    DWORD version = GetVersion();
    // GetVersion keeps the major number in the low byte and the minor one in the next. A low word
    // of 0x0105 is version 5.1 and passes the check; 5.0 does not.
    int major = LOBYTE(LOWORD(version)), minor = HIBYTE(LOWORD(version));
    if ((major > 5 || (major == 5 && minor >= 1)) && IsComctlGreaterEqual470()) {
        SetWindowLongPtrA(*bar, GWL_STYLE, GetWindowLongPtrA(*bar, GWL_STYLE) | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT);
        SendMessageA(*bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
    }
    return true;
}

void CWndCommon::InsertRebarBands(UINT toolbarId, const ZmBandLayout& toolbar, UINT findId, const ZmBandLayout& find,
                                  UINT bandStyle)
{
    REBARBANDINFOA band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_IDEALSIZE | RBBIM_COLORS;
    band.clrFore = GetSysColor(COLOR_BTNTEXT);
    band.clrBack = GetSysColor(COLOR_BTNFACE);
    band.cyIntegral = 1;
    // The last three numbers are the band's minimum width, the pixels taken off the window height
    // for its minimum height, and its ideal width. A toolbar 30 pixels high thus gets a minimum
    // height of 22.
    struct Child {
        HWND window;
        UINT id;
        const ZmBandLayout& layout;
        UINT minWidth, heightLess, ideal;
    };
    const Child children[2] = {{m_hwndToolbar, toolbarId, toolbar, 40, 8, 390}, {m_hwndSearchBar, findId, find, 200, 3, 210}};
    for (const Child& c : children) {
        RECT rc = {};
        GetWindowRect(c.window, &rc);
        band.fStyle = RBBS_HIDETITLE | RBBS_NOVERT | RBBS_CHILDEDGE | bandStyle | (c.layout.lineBreak ? RBBS_BREAK : 0);
        band.hwndChild = c.window;
        band.cxMinChild = c.minWidth;
        band.cyMinChild = (rc.bottom - rc.top) - c.heightLess;
        band.cx = c.layout.width;
        band.cxIdeal = c.ideal;
        band.wID = c.id;
        xUtilRebarInsertBand(m_hwndRebar, -1, &band);
    }

    // A third band without a child window shows image 0 of the list that CreateMainRebar attached.
    // It is fixed at one pixel of child size, so the picture alone determines its extent.
    REBARBANDINFOA image = {};
    image.cbSize = sizeof image;
    image.fMask = RBBIM_STYLE | RBBIM_IMAGE | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_COLORS;
    image.fStyle = RBBS_FIXEDSIZE | RBBS_CHILDEDGE | RBBS_NOVERT | RBBS_HIDETITLE | RBBS_TOPALIGN;
    image.clrFore = band.clrFore;
    image.clrBack = band.clrBack;
    image.iImage = 0;
    image.cxMinChild = image.cyMinChild = image.cx = 1;
    xUtilRebarInsertBand(m_hwndRebar, -1, &image);

    // Bands are moved only after all are inserted, and each index is looked up by id just before
    // its move. Moving the toolbar from 0 to 1 shifts the search band from 1 to 0, so an index
    // taken earlier would move the wrong band.
    int at = static_cast<int>(SendMessageA(m_hwndRebar, RB_IDTOINDEX, toolbarId, 0));
    SendMessageA(m_hwndRebar, RB_MOVEBAND, at, toolbar.position);
    at = static_cast<int>(SendMessageA(m_hwndRebar, RB_IDTOINDEX, findId, 0));
    SendMessageA(m_hwndRebar, RB_MOVEBAND, at, find.position);
}

// The window title serves both as the caption and as the text filled into the question. Any result
// other than IDYES keeps the program open.
bool CWndCommon::AskForExit()
{
    char title[256], format[256], text[512], check[128];
    GetWindowTextA(Hwnd(), title, sizeof title);
    xUtilLoadString(m_instance, IDS_ASK_EXIT, format, sizeof format);
    snprintf(text, sizeof text, format, title);
    xUtilLoadString(m_instance, IDS_DONT_ASK_AGAIN, check, sizeof check);
    return xUtilMessageBoxAsk(Hwnd(), text, title, check, MB_YESNO, MAKEINTRESOURCEA(IDI_QUESTION_EXIT), m_iniPath,
                              "Options", "DontAskForExit", false) == IDYES;
}

// Returns a new object that the caller must pass to a finder or free. Model names are loaded only
// for kinds 1 and 2. The stored flags go out separately, because the finder takes them as an
// argument of its own.
DeviceSearchParams* CWndCommon::SearchSettingsRead(int kind, uint32_t* flags)
{
    DeviceSearchParams* p = new DeviceSearchParams;
    p->family = kind;
    if (kind == 1 || kind == 2)
        p->modelNames = CDevType::gGetModuleNames(kind == 1 ? DEVTYPE_SUBMODE_AP : DEVTYPE_SUBMODE_CONTROLLER);
    p->SetHelp(&xSkyraHelp());
    p->knownDevices = GetMonitoredDevices(kind);
    p->owner = Hwnd();
    p->progressWidth = ReadOption(m_iniPath, "SearchProgressDlgSizeX", 0);
    p->progressHeight = ReadOption(m_iniPath, "SearchProgressDlgSizeY", 0);
    p->timeoutLAN = ReadOption(m_iniPath, "SearchTimeoutUserLAN", 3);
    p->timeoutWAN = ReadOption(m_iniPath, "SearchTimeoutUserWAN", 3);
    p->timeoutIP = ReadOption(m_iniPath, "SearchTimeoutUserIP", 3);
    char text[64];
    GetPrivateProfileStringA("Options", "SearchFlags", "0;1;0;0", text, sizeof text, m_iniPath);
    *flags = 0;
    char* cursor = text;
    // Missing entries leave their flags off: "0;1;1" ends the loop at the fourth entry and gives
    // local and remote. The default "0;1;0;0" gives local only.
    for (int i = 0; i < 4; ++i) {
        char* token = xUtilStrTok(&cursor, ";", "");
        if (!token)
            break;
        if (atoi(token))
            *flags |= kSearchFlagOrder[i];
    }
    p->historyAddress = ReadHistory(m_iniPath, "SearchAddressMRU");
    p->historyNetmask = ReadHistory(m_iniPath, "SearchNetmaskMRU");
    p->historyRangeFirst = ReadHistory(m_iniPath, "SearchIPFromMRU");
    p->historyRangeLast = ReadHistory(m_iniPath, "SearchIPToMRU");
    // The ini key says that these devices are searched, while the field says that they are left
    // out, so the value is inverted here and again in SearchSettingsWrite. Without the key the
    // field becomes 0.
    p->leaveOutManagedAPs = ReadOption(m_iniPath, "SearchWTPs", 1) ? 0 : 1;
    return p;
}

// Takes the values from the finder, whose parameters and flags may have changed since the start.
// No finder or no parameters counts as success and leaves the ini file untouched. The size of the
// progress window is not written here but when the search reports its end.
bool CWndCommon::SearchSettingsWrite(CSearchFinder* finder)
{
    DeviceSearchParams* p = finder ? finder->GetParams() : nullptr;
    if (!p)
        return true;
    xUtilWriteProfileInt("Options", "SearchTimeoutUserLAN", p->timeoutLAN, m_iniPath);
    xUtilWriteProfileInt("Options", "SearchTimeoutUserWAN", p->timeoutWAN, m_iniPath);
    xUtilWriteProfileInt("Options", "SearchTimeoutUserIP", p->timeoutIP, m_iniPath);
    WriteHistory(m_iniPath, "SearchAddressMRU", p->historyAddress);
    WriteHistory(m_iniPath, "SearchNetmaskMRU", p->historyNetmask);
    WriteHistory(m_iniPath, "SearchIPFromMRU", p->historyRangeFirst);
    WriteHistory(m_iniPath, "SearchIPToMRU", p->historyRangeLast);
    uint32_t flags = finder->GetFlags();
    char text[16];
    snprintf(text, sizeof text, "%d;%d;%d;%d", (flags & kSearchFlagOrder[0]) ? 1 : 0, (flags & kSearchFlagOrder[1]) ? 1 : 0,
             (flags & kSearchFlagOrder[2]) ? 1 : 0, (flags & kSearchFlagOrder[3]) ? 1 : 0);
    WritePrivateProfileStringA("Options", "SearchFlags", text, m_iniPath);
    xUtilWriteProfileInt("Options", "SearchWTPs", p->leaveOutManagedAPs ? 0 : 1, m_iniPath);
    return true;
}

// Frees only the model names and the known-device list and clears both pointers, so that the
// object does not keep pointing at freed memory. The object itself and its history texts remain
// for the caller or the finder to release.
bool CWndCommon::SearchSettingsFree(DeviceSearchParams* params)
{
    if (!params)
        return true;
    xUtilFree(params->modelNames);
    params->modelNames = nullptr;
    xUtilListDestroy(params->knownDevices);
    params->knownDevices = nullptr;
    return true;
}

bool CWndCommon::SearchStart(int kind)
{
    if (m_searchRunning)
        return false;
    uint32_t flags = 0;
    DeviceSearchParams* params = SearchSettingsRead(kind, &flags);
    CSearchFinder* finder = xNewSearchFinder(m_instance, flags | SEARCH_FLAG_WITH_WINDOW, params);
    if (!finder) {
        // No finder took the parameters over, so the lists, the texts and the object are all
        // released here.
        SearchSettingsFree(params);
        params->FreeTexts();
        delete params;
        return false;
    }
    if (!finder->CreateWnd(0)) {
        // The parameters now belong to the finder and go with it. The two lists do not, so they
        // are freed while the parameters can still be reached.
        SearchSettingsFree(finder->GetParams());
        delete finder;
        return false;
    }
    // Set only once the search window exists, so a failed start does not block the next attempt.
    m_searchRunning = 1;
    UpdateToolbar();
    return true;
}

// Keeps the window handle and not the object, since the main window may be destroyed while the
// scope is open. If no main window is found the handle stays null and the destructor does nothing.
CWndCommon::CModalScope::CModalScope(HWND window) : m_window(nullptr)
{
    if (CWndCommon* main = FromOwned(window)) {
        m_window = main->Hwnd();
        main->m_modal.Enter();
    }
}

CWndCommon::CModalScope::~CModalScope()
{
    // The object is looked up again from the handle; a pointer from the constructor could refer to
    // a window object that is already gone.
    if (CWndCommon* main = IsWindow(m_window) ? CWndBase::From<CWndCommon>(m_window) : nullptr)
        main->m_modal.Leave(m_window);
}

bool CWndCommon::CloseDeferred(WPARAM how)
{
    return m_modal.Defer(how, "CWndCommon::CloseDeferred");
}

LRESULT CWndCommon::OnMsg_WM_APP_TEMPWINDOW()
{
    return m_mode;
}

// Returns the result of newMainWindow to the sender, which waits in its SendMessage until the
// window has been made. Other data, unreadable options or a missing creation function give 0.
LRESULT CWndCommon::OnMsg_WM_COPYDATA(HWND, const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != COPYDATA_NEW_WINDOW)
        return 0;
    StartOptions options;
    if (!StartOptionsFromCopyData(data, &options) || !g_skyra.newMainWindow)
        return 0;
    return reinterpret_cast<LRESULT>(g_skyra.newMainWindow(m_instance, options));
}

LRESULT CWndCommon::OnMsg_WM_ENDSESSION(WPARAM ending, LPARAM flags)
{
    HWND window = Hwnd();
    if (ending) {
        // the close may destroy the window and this object with it
        SendMessageA(window, WM_CLOSE, 2, 0);
        return 0;
    }
    // The session goes on after all; the null value deletes the "Reboot" key. Temporary windows
    // leave the key alone.
    if (!IsTemporary())
        WritePrivateProfileStringA("Common", "Reboot", nullptr, m_iniPath);
    return DefProc(WM_ENDSESSION, ending, flags);
}

LRESULT CWndCommon::OnMsg_WM_DESTROY()
{
    // While another main window is found, the message loop must go on. Only when none is left is
    // the shared log file closed and the quit message posted.
    if (FindMainWindowByEdition(Hwnd(), false, 0, m_edition == START_EDITION_WLAN, 0))
        return 0;
    ActivityLogClose();
    PostQuitMessage(0);
    return 0;
}

// Takes over the devices, saves the settings and releases the finder, in that order, because the
// devices and settings are read from the finder. The modal scope covers the whole handler.
LRESULT CWndCommon::OnMsg_WM_UTILCPP_DEVFIND_DONE(WPARAM how, CSearchFinder* finder)
{
    CModalScope modal(Hwnd());
    if (!finder)
        return 0;
    DeviceSearchParams* p = finder->GetParams();
    AddFoundDevices(p ? p->family : 0, finder->GetChosenDevices());
    if (p) {
        xUtilWriteProfileInt("Options", "SearchProgressDlgSizeX", p->progressWidth, m_iniPath);
        xUtilWriteProfileInt("Options", "SearchProgressDlgSizeY", p->progressHeight, m_iniPath);
    }
    // An aborted search keeps the previous timeouts, histories and flags in the ini file, although
    // the progress window size above is saved in either case.
    if (how != DEVFIND_DONE_ABORTED)
        SearchSettingsWrite(finder);
    // the search reads the model and known-device lists until the finder (which waits for
    // its thread) is gone; the parameters go with it
    char* models = p ? p->modelNames : nullptr;
    // Both list pointers are copied out first because p is no longer valid after the delete.
    UTIL_LIST* known = p ? p->knownDevices : nullptr;
    delete finder;
    xUtilFree(models);
    xUtilListDestroy(known);
    // Cleared only after the finder is gone, so that SearchStart cannot begin a new search beside
    // the old one; the toolbar is updated after the change so that it sees the new state.
    m_searchRunning = 0;
    UpdateToolbar();
    return 0;
}

// Tries the window itself first, then the root of its parent and owner chain, so a dialog or a
// control inside it also leads to its main window. Gives null for a null window.
CWndCommon* CWndCommon::FromOwned(HWND window)
{
    if (!window)
        return nullptr;
    if (CWndCommon* main = CWndBase::From<CWndCommon>(window))
        return main;
    return CWndBase::From<CWndCommon>(GetAncestor(window, GA_ROOTOWNER));
}
