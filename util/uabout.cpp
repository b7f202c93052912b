// The about box: dialog 11000 filled from a caller's request, one box per owner.
#include "util/uabout.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "util/CWndBase.h"
#include "util/uabout_res.h"
#include "util/uresource.h"
#include "util/usystem.h"
#include "util/uwindow.h"

namespace {

// {owner, box} of every open about box; GUI thread only.
std::vector<std::pair<HWND, HWND>> g_openBoxes;

// Copies a text field of the request, or loads it when idFlag says that the pointer is really a
// string id. Such a pointer must not be read as text. A null field without the flag gives the
// empty text.
void RequestText(const UTIL_ABOUT_INFO* r, const char* field, unsigned idFlag, char* buffer, int size) {
    buffer[0] = 0;
    if (r->flags & idFlag) {
        xUtilLoadString(r->module, static_cast<unsigned>(reinterpret_cast<uintptr_t>(field)), buffer, size);
    } else if (field) {
        snprintf(buffer, size, "%s", field);
    }
}

// The link control shows the hand cursor.
class CLinkCursor : public CWndSubclass {
protected:
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
        case WM_SETCURSOR: return OnMsg_WM_SETCURSOR();
        default: return DefProc(msg, wp, lp);
        }
    }

private:
    LRESULT OnMsg_WM_SETCURSOR() {
        SetCursor(xUtilLoadHandCursor(nullptr));
        // TRUE ends the processing of the message; the default handling would set the class cursor
        // again.
        return TRUE;
    }
};

// Data the box needs between messages. request is borrowed and must outlive the dialog. The fonts
// are null until WM_INITDIALOG makes them. A link of more than 259 characters is cut.
struct AboutState {
    const UTIL_ABOUT_INFO* request;
    HFONT boldFont;
    HFONT linkFont;
    char link[260];
};

HFONT MessageFont(HDC dc, bool bold, bool underline) { return xUtilCreateFont(dc, 8, bold, false, underline); }

// Paints the owner-drawn link control: white ground, link text, then the focus frame. It reads the
// text from state, not from the control.
void DrawLink(const DRAWITEMSTRUCT* item, AboutState* state) {
    FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // GetSysColor returns 0 both for black and for an unknown index, so the brush is asked first
    // whether the system has this colour. Plain blue is the fallback.
    COLORREF hot = GetSysColorBrush(COLOR_HOTLIGHT) ? GetSysColor(COLOR_HOTLIGHT) : RGB(0, 0, 255);
    SetTextColor(item->hDC, hot);
    SetBkMode(item->hDC, TRANSPARENT);
    HGDIOBJ old = state->linkFont ? SelectObject(item->hDC, state->linkFont) : nullptr;
    RECT r = item->rcItem;
    // DT_NOPREFIX keeps an '&' in the link as a character instead of an underline mark.
    DrawTextA(item->hDC, state->link, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    // The old font goes back before the item's DC is released to the system, as WM_DESTROY later
    // deletes linkFont and a font must not be deleted while selected.
    if (old) SelectObject(item->hDC, old);
    // Windows can hide focus marks until the keyboard is used; the control is asked for that
    // state.
    bool showFocus = !(SendMessageA(item->hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
    if ((item->itemState & ODS_FOCUS) && showFocus) DrawFocusRect(item->hDC, &item->rcItem);
}

// Removes the entry of a closing box, after which its owner can open a new one. It returns right
// after erase, which makes the iterator invalid.
void Forget(HWND box) {
    for (auto it = g_openBoxes.begin(); it != g_openBoxes.end(); ++it) {
        if (it->second == box) {
            g_openBoxes.erase(it);
            return;
        }
    }
}

// The box; its state is the context record, its procedure dispatches only.
class CAboutBox : public CDlgBase {
public:
    // Keeps the pointer, not a copy, so the request must stay alive until DoModal has returned.
    explicit CAboutBox(const UTIL_ABOUT_INFO* request) : m_state{request, nullptr, nullptr, {0}} {}

protected:
    INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
        case WM_INITDIALOG: return OnMsg_WM_INITDIALOG(Hwnd(), &m_state);
        // All three messages carry the device context in wp, so one handler gives the dialog, its
        // static texts and its buttons the same white ground.
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: return OnMsg_WM_CTLCOLOR(reinterpret_cast<HDC>(wp));
        case WM_DRAWITEM: return OnMsg_WM_DRAWITEM(reinterpret_cast<DRAWITEMSTRUCT*>(lp), &m_state);
        case WM_COMMAND: return OnMsg_WM_COMMAND(Hwnd(), LOWORD(wp), &m_state);
        case WM_DESTROY: return OnMsg_WM_DESTROY(Hwnd(), &m_state);
        default: return FALSE;
        }
    }

private:
    INT_PTR OnMsg_WM_INITDIALOG(HWND box, AboutState* state) {
        const UTIL_ABOUT_INFO* r = state->request;
        // Registered here because the window handle exists only now; xUtilShowAbout searches this
        // list to find the owner's open box.
        g_openBoxes.emplace_back(r->owner, box);
        HDC dc = GetDC(box);
        state->boldFont = MessageFont(dc, true, false);
        state->linkFont = MessageFont(dc, false, true);
        ReleaseDC(box, dc);
        if (state->boldFont)
            SendDlgItemMessageA(box, IDC_UTIL_ABOUT_LINE1, WM_SETFONT, reinterpret_cast<WPARAM>(state->boldFont), 0);

        char text[512];
        RequestText(r, r->title, UTIL_ABOUT_TITLE_ID, text, sizeof text);
        // An empty title leaves the caption of the dialog template. The lines below are set even
        // when empty, which clears the template's text.
        if (text[0]) SetWindowTextA(box, text);
        const struct { const char* field; unsigned flag; int control; } lines[] = {
            {r->line1, UTIL_ABOUT_LINE1_ID, IDC_UTIL_ABOUT_LINE1},
            {r->line2, UTIL_ABOUT_LINE2_ID, IDC_UTIL_ABOUT_LINE2},
            {r->line3, UTIL_ABOUT_LINE3_ID, IDC_UTIL_ABOUT_LINE3},
            {r->line4, UTIL_ABOUT_LINE4_ID, IDC_UTIL_ABOUT_LINE4},
        };
        for (const auto& line : lines) {
            RequestText(r, line.field, line.flag, text, sizeof text);
            SetDlgItemTextA(box, line.control, text);
        }
        xUtilAboutVersionText(r, text, sizeof text);
        SetDlgItemTextA(box, IDC_UTIL_ABOUT_VERSION, text);
        // Emptied because text still holds the version; without version numbers the date control
        // must end up blank.
        text[0] = 0;
        if (r->flags & UTIL_ABOUT_VERSION_NUMBERS)
            GetDateFormatA(LOCALE_USER_DEFAULT, 0, &r->version.date, nullptr, text, sizeof text);
        SetDlgItemTextA(box, IDC_UTIL_ABOUT_DATE, text);
        xUtilAboutYearsText(r, text, sizeof text);
        SetDlgItemTextA(box, IDC_UTIL_ABOUT_YEARS, text);
        // The link is kept in state because painting and clicking need it after this handler has
        // returned.
        RequestText(r, r->link, UTIL_ABOUT_LINK_ID, state->link, sizeof state->link);
        SetDlgItemTextA(box, IDC_UTIL_ABOUT_LINK, state->link);

        if (HWND link = GetDlgItem(box, IDC_UTIL_ABOUT_LINK))
            m_link.Attach(link);
        HBITMAP bitmap = r->flags & UTIL_ABOUT_BITMAP_HANDLE ? r->bitmap
                         : r->bitmapId ? LoadBitmapA(r->module, MAKEINTRESOURCEA(r->bitmapId))
                                       : nullptr;
        if (bitmap)
            SendDlgItemMessageA(box, IDC_UTIL_ABOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(bitmap));

        if (r->flags & UTIL_ABOUT_AT_CURSOR) {
            POINT p;
            GetCursorPos(&p);
            SetWindowPos(box, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // DM_REPOSITION makes the dialog move itself back onto the screen if the cursor was
            // near an edge.
            SendMessageA(box, DM_REPOSITION, 0, 0);
        } else {
            xUtilCenterWindow(box, r->owner);
        }
        // TRUE lets the system give the focus to the first control.
        return TRUE;
    }

    static INT_PTR OnMsg_WM_CTLCOLOR(HDC dc) {
        // The background colour is used behind the text and the returned brush for the rest, so
        // both must be white. A stock brush need not be deleted.
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }

    static INT_PTR OnMsg_WM_DRAWITEM(const DRAWITEMSTRUCT* item, AboutState* state) {
        if (item->CtlID != IDC_UTIL_ABOUT_LINK) return FALSE;
        DrawLink(item, state);
        return TRUE;
    }

    static INT_PTR OnMsg_WM_COMMAND(HWND box, int id, AboutState* state) {
        if (id == IDOK || id == IDCANCEL) {
            // The id becomes the result of DoModal and so of xUtilShowAbout.
            EndDialog(box, id);
            return TRUE;
        }
        if (id == IDC_UTIL_ABOUT_LINK && state->link[0]) {
            char target[300];
            xUtilAboutLinkTarget(state->link, target, sizeof target);
            ShellExecuteA(box, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
            return TRUE;
        }
        return FALSE;
    }

    // Undoes WM_INITDIALOG: the box leaves the list, the control lets go of the bitmap, and the
    // fonts are deleted.
    static INT_PTR OnMsg_WM_DESTROY(HWND box, AboutState* state) {
        Forget(box);
        // the bitmap belongs to whoever loaded it (xUtilShowAbout or the caller)
        SendDlgItemMessageA(box, IDC_UTIL_ABOUT_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, 0);
        if (state->boldFont) DeleteObject(state->boldFont);
        if (state->linkFont) DeleteObject(state->linkFont);
        state->boldFont = state->linkFont = nullptr;
        return FALSE;
    }

    AboutState m_state;
    CLinkCursor m_link;
};

}  // namespace

// Formats the version numbers, or copies versionText when the flag is not set. A null text or
// suffix counts as empty.
void xUtilAboutVersionText(const UTIL_ABOUT_INFO* r, char* buffer, int size) {
    if (!(r->flags & UTIL_ABOUT_VERSION_NUMBERS)) {
        snprintf(buffer, size, "%s", r->versionText ? r->versionText : "");
        return;
    }
    const char* suffix = r->versionSuffix ? r->versionSuffix : "";
    const UTIL_ABOUT_VERSION& v = r->version;
    // A revision of zero is left out: 2, 5, 12, 0 gives "2.05.0012 " and the suffix, while
    // revision 7 gives "2.05.0012.0007 " and the suffix.
    if (v.revision)
        snprintf(buffer, size, "%d.%02d.%04d.%04d %s", v.major, v.minor, v.build, v.revision, suffix);
    else
        snprintf(buffer, size, "%d.%02d.%04d %s", v.major, v.minor, v.build, suffix);
}

void xUtilAboutYearsText(const UTIL_ABOUT_INFO* r, char* buffer, int size) {
    if (!(r->flags & UTIL_ABOUT_YEARS_NUMBERS)) {
        snprintf(buffer, size, "%s", r->yearsText ? r->yearsText : "");
        return;
    }
    unsigned short last = r->lastYear;
    // Without a last year the year of the version date is used, but only if the request says that
    // this date is filled in.
    if (!last && (r->flags & UTIL_ABOUT_VERSION_NUMBERS)) last = r->version.date.wYear;
    char years[32];
    // A range is shown only when it goes forward: 2001 and 2020 give "2001-2020", while 2001 with
    // 2001 or 0 gives "2001".
    if (last > r->firstYear)
        snprintf(years, sizeof years, "%hu-%hu", r->firstYear, last);
    else
        snprintf(years, sizeof years, "%hu", r->firstYear);
    char format[256];
    // A missing string, or one without a placeholder, is replaced by a bare "%s", so strstr below
    // finds its mark and the years are shown alone.
    if (xUtilLoadString(r->module, IDS_UTIL_ABOUT_YEARS, format, sizeof format) <= 0 || !strstr(format, "%s"))
        snprintf(format, sizeof format, "%%s");
    // the one placeholder of the string table text; any other '%' is taken literally
    const char* at = strstr(format, "%s");
    // Prints the part before the placeholder, the years, and the part after its two characters.
    // The loaded text is never used as a format itself.
    snprintf(buffer, size, "%.*s%s%s", static_cast<int>(at - format), format, years, at + 2);
}

void xUtilAboutLinkTarget(const char* link, char* buffer, int size) {
    const char* p = link;
    while (*p >= 'a' && *p <= 'z') ++p;
    // A scheme is one or more letters a to z directly followed by "://". The test p > link rejects
    // a text that starts with "://".
    bool hasScheme = p > link && strncmp(p, "://", 3) == 0;
    snprintf(buffer, size, "%s%s", hasScheme ? "" : "http://", link);
}

INT_PTR xUtilShowAbout(const UTIL_ABOUT_INFO* request) {
    if (!request) return -1;
    // The owner is the key, so requests with a null owner share one box as well.
    for (const auto& open : g_openBoxes) {
        if (open.first == request->owner) {
            SetForegroundWindow(open.second);
            SetActiveWindow(open.second);
            return 0;
        }
    }
    HBITMAP loaded = nullptr;
    // Works on a copy, so the caller's request does not change. The copy stays on the stack for
    // the whole modal run, as the box points to it.
    UTIL_ABOUT_INFO copy = *request;
    if (!(request->flags & UTIL_ABOUT_BITMAP_HANDLE) && request->bitmapId) {
        loaded = LoadBitmapA(request->module, MAKEINTRESOURCEA(request->bitmapId));
        // Set even if loading failed: the box then sees a null handle and shows no bitmap. It also
        // tells the box that the bitmap is not its own to load.
        copy.flags |= UTIL_ABOUT_BITMAP_HANDLE;
        copy.bitmap = loaded;
    }
    CAboutBox box(&copy);
    INT_PTR result = box.DoModal(request->module, MAKEINTRESOURCEA(IDD_UTIL_ABOUT), request->owner);
    // Deleted only after DoModal, because the control shows the bitmap until WM_DESTROY takes it
    // away.
    if (loaded) DeleteObject(loaded);
    return result;
}

// Combines two sources. A missing version resource leaves the four numbers zero and is no failure;
// the PE header alone decides the result. The output is written only on success.
bool xUtilGetModuleVersion(HMODULE module, UTIL_ABOUT_VERSION* version) {
    if (!version) return false;
    UTIL_ABOUT_VERSION v{};
    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means that the path was cut, so it is not used.
    if (len && len < sizeof path) {
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(path, &handle);
        std::vector<char> data(size ? size : 1);
        VS_FIXEDFILEINFO* info = nullptr;
        UINT infoLen = 0;
        // info points into data, so the numbers must be copied out before this block ends.
        if (size && GetFileVersionInfoA(path, 0, size, data.data()) &&
            VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &infoLen) && info &&
            infoLen >= sizeof *info) {
            // Each 32-bit half packs two numbers, the first in the high word: 0x00020005 is major
            // 2, minor 5.
            v.major = HIWORD(info->dwProductVersionMS);
            v.minor = LOWORD(info->dwProductVersionMS);
            v.build = HIWORD(info->dwProductVersionLS);
            v.revision = LOWORD(info->dwProductVersionLS);
        }
    }
    // A module handle is the address where its image is mapped, so the headers can be read
    // directly from memory. Null stands for the program itself.
    const BYTE* base = reinterpret_cast<const BYTE*>(module ? module : GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    // The header stamp counts seconds since 1970 in UTC.
    xUtilUnixTimeToSystemTime(static_cast<int64_t>(nt->FileHeader.TimeDateStamp), &v.date);
    *version = v;
    return true;
}

bool xUtilGetVersionSuffix(char* buffer, int size, const char* iniFile) {
    if (!buffer || size <= 0) return false;
    // Emptied before iniFile is tested, so a false result with a usable buffer leaves an empty
    // text.
    buffer[0] = 0;
    if (!iniFile) return false;
    GetPrivateProfileStringA("Version", "Suffix", "", buffer, static_cast<DWORD>(size), iniFile);
    return buffer[0] != 0;
}
