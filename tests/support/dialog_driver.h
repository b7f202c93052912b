// Drives a modal dialog of the test process from a thread of its own while the test thread
// sits in the dialog's modal loop.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace skytest {

// Runs fn on the first visible dialog of this process with the title (waited for up to
// 10 s); the destructor waits for fn to end.
class DialogDriver {
public:
    DialogDriver(const char* title, std::function<void(HWND)> fn)
        : m_thread([this, title, fn] {
              for (int i = 0; i < 1000 && !m_found; ++i) {
                  HWND w = FindWindowA("#32770", title);
                  DWORD pid = 0;
                  if (w && IsWindowVisible(w) && (GetWindowThreadProcessId(w, &pid), pid == GetCurrentProcessId())) {
                      m_found = true;
                      fn(w);
                      return;
                  }
                  Sleep(10);
              }
          })
    {
    }
    ~DialogDriver() { m_thread.join(); }
    bool Found() const { return m_found; }

private:
    std::atomic<bool> m_found{false};
    std::thread m_thread;
};

inline void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Sets an edit's text as typing would, with its EN_CHANGE.
inline void Type(HWND dialog, int id, const char* text)
{
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline std::string Text(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Rows of a report-view list, their first columns joined by "|".
inline std::vector<std::string> ListRows(HWND list, int columns)
{
    std::vector<std::string> rows;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        std::string row;
        for (int c = 0; c < columns; ++c) {
            char text[256] = "";
            LVITEMA item = {};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = sizeof text - 1;
            SendMessageA(list, LVM_GETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
            if (c)
                row += "|";
            row += text;
        }
        rows.push_back(row);
    }
    return rows;
}

// Tab titles of a property sheet.
inline std::vector<std::string> SheetPageTitles(HWND sheet)
{
    std::vector<std::string> titles;
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text - 1;
        SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

}  // namespace skytest
