// Helpers over the controls of the device dialogs.
#include "app/common/DlgControls.h"

#include <commctrl.h>

#include <vector>

#include "util/uresource.h"

namespace NsDlgControls {

// Thin wrappers over Win32 calls and messages that let the dialogs work with control ids, plain
// strings and list cells. They keep no state of their own; everything acts on the window handle
// passed in. Show, Enable and SetCue pass over a control that the dialog does not have, so one
// caller can serve several templates.
std::string LoadText(HINSTANCE instance, unsigned id)
{
    char text[512];
    xUtilLoadString(instance, id, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id, int size)
{
    // One more than size, because GetDlgItemTextA counts the terminating zero in its limit.
    std::vector<char> text(static_cast<size_t>(size) + 1, 0);
    GetDlgItemTextA(dialog, id, text.data(), size + 1);
    return text.data();
}

void Show(HWND dialog, int id, bool shown)
{
    if (HWND control = GetDlgItem(dialog, id))
        ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void Enable(HWND dialog, int id, bool enabled)
{
    if (HWND control = GetDlgItem(dialog, id))
        EnableWindow(control, enabled);
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void SetCue(HWND dialog, int id, const wchar_t* cue)
{
    if (HWND edit = GetDlgItem(dialog, id))
        SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue));
}

void AddColumn(HWND list, int index, const std::string& title, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char*>(title.c_str());
    column.cx = width;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

void SetCell(HWND list, int row, int column, const char* text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

std::string Cell(HWND list, int row, int column, int size)
{
    // Zero-filled, so a row that does not exist reads as empty text. The terminator takes one
    // place, so size must be at least 1.
    std::vector<char> text(static_cast<size_t>(size), 0);
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = size;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text.data();
}

int Selected(HWND list)
{
    // A start of -1 makes the search include row 0.
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}


}  // namespace NsDlgControls
