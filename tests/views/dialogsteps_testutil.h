// Dialogs of a test that come one after the other (a question, a file dialog, a prompt of the
// file dialog, a failure box), answered in order from a thread of their own.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/umisc_res.h"

namespace viewtest {

// Types the whole path into a file dialog's name box and confirms it; a dialog that neither
// takes the file nor shows a prompt of its own within 10 s is cancelled, so that no test hangs.
inline void ChooseFile(HWND dialog, const std::string& path)
{
    for (int id : {0x47c, 0x480})
        if (HWND field = GetDlgItem(dialog, id))
            SetWindowTextA(field, path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 1000; ++i) {
        if (!IsWindow(dialog) || !IsWindowVisible(dialog) || !IsWindowEnabled(dialog))
            return;
        Sleep(10);
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Handles the dialogs of this process as they come, in order, from a thread of its own: each
// step's dialog is the first visible one not handled before whose caption is the match or
// one of whose controls' texts contains it; up to 15 s per step.
class DialogSteps {
public:
    using Step = std::pair<std::string, std::function<void(HWND)>>;
    explicit DialogSteps(std::vector<Step> steps) : thread_([this, steps] { Run(steps); }) {}
    ~DialogSteps() { thread_.join(); }
    DialogSteps(const DialogSteps&) = delete;
    DialogSteps& operator=(const DialogSteps&) = delete;
    // Steps whose dialog came.
    size_t Done() const { return done_; }

    static std::function<void(HWND)> Press(int id)
    {
        return [id](HWND dialog) { PostMessageA(dialog, WM_COMMAND, id, 0); };
    }
    // A save as the user does it: the file chosen in the dialog of that title, its replacement
    // confirmed when it exists, and, with failure, the text of the box that says the save
    // failed (answered with OK).
    static std::vector<Step> Save(const std::string& title, const std::string& file, bool replace,
                                  std::string* failure)
    {
        std::vector<Step> steps = {{title, [file](HWND dialog) { ChooseFile(dialog, file); }}};
        if (replace)
            steps.push_back({"already exists", Press(IDYES)});
        if (failure)
            steps.push_back({"The file could not be saved", [failure](HWND box) {
                                 char text[512] = "";
                                 GetDlgItemTextA(box, IDC_UTIL_MSGBOX_TEXT, text, sizeof text);
                                 *failure = text;
                                 PostMessageA(box, WM_COMMAND, IDOK, 0);
                             }});
        return steps;
    }

private:
    struct Search {
        const std::string* match;
        const std::vector<HWND>* handled;
        HWND found;
        bool text;
    };
    static BOOL CALLBACK gChild(HWND child, LPARAM context)
    {
        Search* s = reinterpret_cast<Search*>(context);
        char text[512] = "";
        GetWindowTextA(child, text, sizeof text);
        s->text = s->text || std::strstr(text, s->match->c_str()) != nullptr;
        return !s->text;
    }
    static BOOL CALLBACK gTop(HWND window, LPARAM context)
    {
        Search* s = reinterpret_cast<Search*>(context);
        char name[16] = "", caption[256] = "";
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        GetClassNameA(window, name, sizeof name);
        if (pid != GetCurrentProcessId() || std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window))
            return TRUE;
        for (HWND h : *s->handled)
            if (h == window)
                return TRUE;
        GetWindowTextA(window, caption, sizeof caption);
        s->text = *s->match == caption;
        if (!s->text)
            EnumChildWindows(window, gChild, context);
        if (s->text)
            s->found = window;
        return !s->text;
    }
    void Run(const std::vector<Step>& steps)
    {
        std::vector<HWND> handled;
        for (const Step& step : steps) {
            Search search = {&step.first, &handled, nullptr, false};
            for (int i = 0; i < 1500 && !search.found; ++i) {
                EnumWindows(gTop, reinterpret_cast<LPARAM>(&search));
                if (!search.found)
                    Sleep(10);
            }
            if (!search.found)
                return;
            handled.push_back(search.found);
            step.second(search.found);
            ++done_;
        }
    }

    std::atomic<size_t> done_{0};
    std::thread thread_;
};

}  // namespace viewtest
