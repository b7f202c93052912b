// Window probe of the end-to-end tests: finds windows of other processes, sends and posts
// messages to them and reads what a user sees. One JSON object per line on stdout;
// exit status 0 when the command succeeded, 1 when it found nothing or failed, 2 for
// wrong arguments. Usage: winprobe <command> [arguments]; see Usage().
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every run carries out one command: main picks a handler by name, and the handler parses its
// arguments, queries or messages the target window and prints the answer as Line objects. FindTop
// and Children collect window handles and Describe turns one into a line. Tree, list and toolbar
// messages take a pointer to a structure, which must be valid inside the target process, so those
// handlers put it in a Remote buffer there and send through Ask. Sends carry a timeout so that a
// hung target cannot block the probe. The handler's return value becomes the exit status.
int Usage()
{
    fputs("winprobe find CLASS|* [TITLE-PART|*] [wait-ms] [pid]\n"
          "winprobe gone HWND wait-ms\n"
          "winprobe info HWND | children HWND | tree HWND | rows HWND | toolbar HWND | menu HWND\n"
          "winprobe send HWND MSG WPARAM LPARAM [timeout-ms] | post HWND MSG WPARAM LPARAM\n"
          "winprobe copydata HWND KIND HEX-BYTES|- [timeout-ms] [times]\n"
          "winprobe dialog PID|0 [wait-ms] [TEXT-PART]\n"
          "winprobe press DIALOG ID|TEXT\n"
          "winprobe clipboard\n"
          "winprobe heap HWND [timeout-ms]\n",
          stderr);
    return 2;
}

// JSON text of an ANSI string.
std::string Quote(const char* text)
{
    std::string out = "\"";
    // The length -1 makes the count include the terminating zero, which ends the loop below. When
    // the conversion fails n is 0, the vector still holds one zero, and the result is an empty
    // JSON string.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    for (const wchar_t* w = wide.data(); *w; ++w) {
        char buf[8];
        if (*w == '"' || *w == '\\') {
            out += '\\';
            out += static_cast<char>(*w);
        } else if (*w >= 0x20 && *w < 0x7F) {
            out += static_cast<char>(*w);
        } else {
            snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(*w));
            out += buf;
        }
    }
    return out + "\"";
}

// A handle as a quoted hexadecimal string, for example "0x1a02c". WindowArg reads the same form
// back, so a printed handle can be passed to the next command.
std::string Handle(const void* h)
{
    char buf[24];
    snprintf(buf, sizeof buf, "\"0x%lx\"", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(h)));
    return buf;
}

// One output line from "key":value pairs already in JSON form.
class Line {
public:
    // The json argument is inserted as it is, so it must already be a valid JSON value; Str and
    // Num take care of that for plain values. The key is not escaped.
    Line& Add(const char* key, const std::string& json)
    {
        // The opening brace alone has size 1, so the first pair gets no comma and later pairs do.
        text_ += (text_.size() > 1 ? "," : "") + std::string("\"") + key + "\":" + json;
        return *this;
    }
    Line& Num(const char* key, long long value) { return Add(key, std::to_string(value)); }
    Line& Str(const char* key, const char* value) { return Add(key, Quote(value)); }
    void Print()
    {
        // The closing brace goes to the output and not into text_. The flush lets a reader on a
        // pipe see the line even while the probe is still waiting or sending.
        fputs((text_ + "}\n").c_str(), stdout);
        fflush(stdout);
    }
private:
    std::string text_ = "{";
};

// Base 0 takes decimal, 0x hexadecimal and, with a leading zero, octal: "16" and "0x10" are both
// 16, but "010" is 8. Text that is no number gives 0.
long long Number(const char* text)
{
    return strtoll(text, nullptr, 0);
}

// Text that is no number gives a null handle, which IsWindow rejects.
HWND WindowArg(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(strtoull(text, nullptr, 0)));
}

// A message by name (case ignored), as an offset from WM_APP, or as a number: "WM_APP+16" gives
// 0x8000 + 16 = 0x8010. A name outside the table goes to Number and ends up as 0, which is
// WM_NULL.
UINT MessageArg(const char* text)
{
    struct Name {
        const char* name;
        UINT message;
    } names[] = {
        {"WM_CLOSE", WM_CLOSE},       {"WM_COMMAND", WM_COMMAND},       {"WM_TIMER", WM_TIMER},
        {"WM_ENDSESSION", WM_ENDSESSION}, {"WM_QUERYENDSESSION", WM_QUERYENDSESSION},
        {"WM_APP_TEMPWINDOW", WM_APP + 16}, {"WM_SYSCOMMAND", WM_SYSCOMMAND}, {"WM_KEYDOWN", WM_KEYDOWN},
    };
    for (const Name& n : names)
        if (_stricmp(text, n.name) == 0)
            return n.message;
    if (_strnicmp(text, "WM_APP+", 7) == 0)
        return WM_APP + static_cast<UINT>(Number(text + 7));
    return static_cast<UINT>(Number(text));
}

// The caption or control text. The system copies WM_GETTEXT data between processes, so a local
// buffer will do here. Text beyond 1023 bytes is cut, and a window that does not answer within two
// seconds yields an empty string.
std::string Text(HWND window)
{
    char text[1024] = "";
    // a hung window must not hang the probe
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             2000, &length))
        text[0] = '\0';
    text[sizeof text - 1] = '\0';
    return text;
}

// The common fields of one window, returned open so that callers can append their own before
// Print. Position and size are in screen coordinates. A handle that has died meanwhile gives zeros
// and empty strings, as the structures start out cleared.
Line Describe(HWND window)
{
    char cls[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    RECT r = {};
    GetWindowRect(window, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    Line line;
    line.Add("hwnd", Handle(window)).Str("class", cls).Str("title", Text(window).c_str()).Num("pid", pid);
    line.Num("visible", IsWindowVisible(window) ? 1 : 0).Num("enabled", IsWindowEnabled(window) ? 1 : 0);
    line.Num("iconic", IsIconic(window) ? 1 : 0).Num("x", r.left).Num("y", r.top);
    line.Num("w", r.right - r.left).Num("h", r.bottom - r.top);
    // The cast through DWORD keeps the value positive: WS_POPUP, bit 31, prints as 2147483648 and
    // not as a negative number.
    line.Num("style", static_cast<long long>(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE))));
    line.Num("exstyle", static_cast<long long>(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE))));
    line.Add("owner", Handle(GetWindow(window, GW_OWNER)));
    return line;
}

// Search terms and result of one enumeration, handed to gFindTop through its LPARAM. "*" matches
// any class or title, and pid 0 any process.
struct FindState {
    const char* cls;
    const char* title;
    DWORD pid;
    std::vector<HWND> found;
};

// Returns TRUE for matches and misses alike, because FALSE would end the enumeration and lose the
// windows after it. The class is compared without case, the title part with case.
BOOL CALLBACK gFindTop(HWND window, LPARAM param)
{
    FindState* s = reinterpret_cast<FindState*>(param);
    char cls[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(s->cls, "*") != 0 && _stricmp(cls, s->cls) != 0)
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (s->pid && pid != s->pid)
        return TRUE;
    if (strcmp(s->title, "*") != 0) {
        char title[1024] = "";
        // For a window of another process GetWindowTextA reads the stored caption without sending
        // a message, so a hung window does not stall the search.
        GetWindowTextA(window, title, sizeof title);
        if (!strstr(title, s->title))
            return TRUE;
    }
    s->found.push_back(window);
    return TRUE;
}

// Scans at least once, even with waitMs 0, then about every 20 ms until something matches or the
// time is over. An empty result means that nothing matched.
std::vector<HWND> FindTop(const char* cls, const char* title, DWORD pid, DWORD waitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        // A fresh state for each pass, so the result comes from a single enumeration.
        FindState s = {cls, title, pid, {}};
        EnumWindows(gFindTop, reinterpret_cast<LPARAM>(&s));
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32.
        if (!s.found.empty() || GetTickCount() - start >= waitMs)
            return s.found;
        Sleep(20);
    }
}

int CmdFind(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    // The wait comes before the process id, so a caller who wants to give a pid has to give a wait
    // too, 0 for none.
    std::vector<HWND> found = FindTop(argv[0], argc > 1 ? argv[1] : "*", argc > 3 ? static_cast<DWORD>(Number(argv[3])) : 0,
                                      argc > 2 ? static_cast<DWORD>(Number(argv[2])) : 0);
    for (HWND w : found)
        Describe(w).Print();
    return found.empty() ? 1 : 0;
}

int CmdGone(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    HWND window = WindowArg(argv[0]);
    DWORD start = GetTickCount(), waitMs = static_cast<DWORD>(Number(argv[1]));
    while (IsWindow(window) && GetTickCount() - start < waitMs)
        Sleep(20);
    // Asked once more after the loop, so a window that vanished during the last sleep still counts
    // as gone.
    bool gone = !IsWindow(window);
    Line().Num("gone", gone ? 1 : 0).Print();
    return gone ? 0 : 1;
}

int CmdInfo(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HWND window = WindowArg(argv[0]);
    if (!IsWindow(window)) {
        Line().Str("error", "no window").Print();
        return 1;
    }
    Describe(window).Print();
    return 0;
}

BOOL CALLBACK gChild(HWND window, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// EnumChildWindows goes down through all levels, so the result holds grandchildren as well as
// direct children.
std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> out;
    EnumChildWindows(parent, gChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

int CmdChildren(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HWND parent = WindowArg(argv[0]);
    if (!IsWindow(parent))
        return 1;
    for (HWND w : Children(parent)) {
        Line line = Describe(w);
        // Since descendants of every level are listed flat, the parent handle is what lets a
        // reader rebuild the nesting.
        line.Num("id", GetDlgCtrlID(w)).Add("parent", Handle(GetParent(w)));
        line.Print();
    }
    return 0;
}

// Shared by "send" and "post". A post succeeds once the message is queued and says nothing about
// its handling; a send waits for the window procedure and prints what it returned. The exit status
// tells delivery, not whether the result was non-zero.
int CmdSend(int argc, char** argv, bool post)
{
    if (argc < 4)
        return Usage();
    HWND window = WindowArg(argv[0]);
    UINT message = MessageArg(argv[1]);
    WPARAM wParam = static_cast<WPARAM>(Number(argv[2]));
    LPARAM lParam = static_cast<LPARAM>(Number(argv[3]));
    if (post) {
        bool ok = PostMessageA(window, message, wParam, lParam) != FALSE;
        Line().Num("ok", ok ? 1 : 0).Print();
        return ok ? 0 : 1;
    }
    DWORD_PTR result = 0;
    UINT timeout = argc > 4 ? static_cast<UINT>(Number(argv[4])) : 10000;
    bool ok = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeout, &result) != 0;
    // Read as signed, so a window procedure that returns -1 shows up as -1.
    Line().Num("ok", ok ? 1 : 0).Num("result", static_cast<long long>(static_cast<LONG_PTR>(result))).Print();
    return ok ? 0 : 1;
}

int CmdCopyData(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::vector<unsigned char> bytes;
    const char* hex = argv[2];
    if (strcmp(hex, "-") != 0) {
        // Two digits make one byte, and a single digit left at the end is dropped: "41420" gives
        // 0x41 and 0x42.
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
            char pair[3] = {hex[i], hex[i + 1], 0};
            bytes.push_back(static_cast<unsigned char>(strtoul(pair, nullptr, 16)));
        }
    }
    // KIND travels in dwData. The system copies the bytes into the receiver for the length of the
    // call, so no Remote buffer is needed. "-" sends a null pointer with size 0.
    COPYDATASTRUCT cds = {static_cast<ULONG_PTR>(Number(argv[1])), static_cast<DWORD>(bytes.size()),
                          bytes.empty() ? nullptr : bytes.data()};
    UINT timeout = argc > 3 ? static_cast<UINT>(Number(argv[3])) : 10000;
    long long times = argc > 4 ? Number(argv[4]) : 1;
    bool ok = true;
    // One output line per send, stopping at the first that fails. With 0 times nothing is sent and
    // the command succeeds.
    for (long long i = 0; i < times && ok; ++i) {
        DWORD_PTR result = 0;
        ok = SendMessageTimeoutA(WindowArg(argv[0]), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                 timeout, &result) != 0;
        Line().Num("ok", ok ? 1 : 0).Add("result", Handle(reinterpret_cast<void*>(result))).Print();
    }
    return ok ? 0 : 1;
}

// The texts of the static and button children of a dialog, joined by "\n".
std::string DialogText(HWND dialog, const char* cls)
{
    std::string out;
    for (HWND w : Children(dialog)) {
        char c[64] = "";
        GetClassNameA(w, c, sizeof c);
        if (_stricmp(c, cls) == 0 && IsWindowVisible(w)) {
            std::string t = Text(w);
            if (!t.empty())
                out += (out.empty() ? "" : "\n") + t;
        }
    }
    return out;
}

// Prints the visible dialogs of a process whose title or static texts contain the given part, and
// returns as soon as one pass printed some.
int CmdDialog(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    DWORD pid = static_cast<DWORD>(Number(argv[0]));
    DWORD waitMs = argc > 1 ? static_cast<DWORD>(Number(argv[1])) : 0;
    const char* part = argc > 2 ? argv[2] : "";
    DWORD start = GetTickCount();
    for (;;) {
        int shown = 0;
        // Asked without a wait because the outer loop does the waiting: a dialog may exist before
        // it is visible or has its texts, so a find alone is not enough. "#32770" is the system's
        // window class for dialogs.
        for (HWND w : FindTop("#32770", "*", pid, 0)) {
            if (!IsWindowVisible(w))
                continue;
            std::string statics = DialogText(w, "Static");
            if (*part && statics.find(part) == std::string::npos && Text(w).find(part) == std::string::npos)
                continue;
            // Check boxes, radio buttons and group boxes are of class Button too, so their
            // captions appear among the buttons.
            Describe(w).Str("text", statics.c_str()).Str("buttons", DialogText(w, "Button").c_str()).Print();
            ++shown;
        }
        if (shown)
            return 0;
        if (GetTickCount() - start >= waitMs)
            return 1;
        Sleep(20);
    }
}

// Button text without "&".
std::string Plain(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

int CmdPress(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    HWND dialog = WindowArg(argv[0]);
    char* end = nullptr;
    long id = strtol(argv[1], &end, 0);
    // The argument is an ID only when the whole of it parses as a number: "6" looks for ID 6, "6
    // items" for a caption.
    bool byId = end && !*end;
    for (HWND w : Children(dialog)) {
        char c[64] = "";
        GetClassNameA(w, c, sizeof c);
        if (_stricmp(c, "Button") != 0)
            continue;
        // Both captions lose their "&", so "Yes" and "&Yes" find the same button. The first match
        // in enumeration order is taken.
        if (byId ? GetDlgCtrlID(w) != id : Plain(Text(w)) != Plain(argv[1]))
            continue;
        int wid = GetDlgCtrlID(w);
        // Sends the button's parent the notification a click would cause. It is posted because the
        // handler may open a modal box, which would keep a send waiting. The parent may be a
        // window nested inside the dialog, as the search covers all levels.
        bool ok = PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(wid, BN_CLICKED), reinterpret_cast<LPARAM>(w)) != FALSE;
        Line().Num("ok", ok ? 1 : 0).Num("id", wid).Print();
        return ok ? 0 : 1;
    }
    Line().Num("ok", 0).Str("error", "no such button").Print();
    return 1;
}

// Memory in another process for a control's structures.
class Remote {
public:
    explicit Remote(HWND window, size_t size) : size_(size)
    {
        DWORD pid = 0;
        // For an invalid window pid stays 0, OpenProcess fails and ok() is false, so callers may
        // construct first and check afterwards.
        GetWindowThreadProcessId(window, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            memory_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~Remote()
    {
        // The block is freed before the handle is closed, because freeing it needs the handle.
        if (memory_)
            VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    bool ok() const { return memory_ != nullptr; }
    // An address in the target process: fit to be sent in a message or given to Read and Write,
    // never to be dereferenced here.
    char* at(size_t offset) const { return static_cast<char*>(memory_) + offset; }
    bool Write(size_t offset, const void* data, size_t size)
    {
        return WriteProcessMemory(process_, at(offset), data, size, nullptr) != FALSE;
    }
    bool Read(size_t offset, void* data, size_t size)
    {
        return ReadProcessMemory(process_, at(offset), data, size, nullptr) != FALSE;
    }
private:
    HANDLE process_ = nullptr;
    void* memory_ = nullptr;
    size_t size_;
};

// Sends a control message with a five-second limit. A timeout returns 0, just like a real 0; for
// the item and count queries that means "no more", so the loops over them end.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

// Prints the item and its following siblings, each directly followed by its subtree. In this order
// the depth alone is enough to rebuild the tree. Collapsed branches are walked too.
void TreeItems(HWND tree, Remote& remote, HTREEITEM item, int depth)
{
    for (; item; item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMA tv = {};
        tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
        tv.hItem = item;
        tv.stateMask = 0xFFFF;
        // The block holds the structure at offset 0 and the text right behind it. The pointer must
        // be the target's address, because the control writes through it.
        tv.pszText = remote.at(sizeof tv);
        tv.cchTextMax = 512;
        char text[512] = "";
        if (remote.Write(0, &tv, sizeof tv) && Ask(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(0)))) {
            remote.Read(0, &tv, sizeof tv);
            remote.Read(sizeof tv, text, sizeof text);
            text[sizeof text - 1] = '\0';
        }
        HTREEITEM child = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        Line line;
        line.Num("depth", depth).Str("text", text).Num("image", tv.iImage).Num("selimage", tv.iSelectedImage);
        // The overlay index sits in bits 8 to 11 of the state: 0x0200 gives 2.
        line.Num("overlay", (tv.state & TVIS_OVERLAYMASK) >> 8).Num("expanded", (tv.state & TVIS_EXPANDED) ? 1 : 0);
        line.Num("selected", (tv.state & TVIS_SELECTED) ? 1 : 0).Num("bold", (tv.state & TVIS_BOLD) ? 1 : 0);
        // Taken from the child item really found, not from the control's own child flag.
        line.Num("children", child ? 1 : 0);
        line.Print();
        TreeItems(tree, remote, child, depth + 1);
    }
}

int CmdTree(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HWND tree = WindowArg(argv[0]);
    Remote remote(tree, sizeof(TVITEMA) + 512);
    if (!IsWindow(tree) || !remote.ok()) {
        Line().Str("error", "no tree").Print();
        return 1;
    }
    TreeItems(tree, remote, reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
    return 0;
}

// The rows of a list view: one line per row with the text of each column ("c0", "c1", ...).
int CmdRows(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HWND list = WindowArg(argv[0]);
    Remote remote(list, sizeof(LVITEMA) + 512);
    if (!IsWindow(list) || !remote.ok()) {
        Line().Str("error", "no list").Print();
        return 1;
    }
    HWND header = reinterpret_cast<HWND>(Ask(list, LVM_GETHEADER, 0, 0));
    // The column count comes from the header control. Without a header, or with an empty one, the
    // row still gets its first column.
    int columns = header ? static_cast<int>(Ask(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    int rows = static_cast<int>(Ask(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        Line line;
        line.Num("row", row);
        for (int column = 0; column < (columns > 0 ? columns : 1); ++column) {
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = remote.at(sizeof item);
            item.cchTextMax = 512;
            char text[512] = "";
            // The structure is written anew for each cell, as the subitem changes. The message
            // returns a text length, and 0 is simply an empty cell, hence the comparison with >=
            // 0.
            if (remote.Write(0, &item, sizeof item) &&
                Ask(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote.at(0))) >= 0) {
                remote.Read(sizeof item, text, sizeof text);
                text[sizeof text - 1] = '\0';
            }
            line.Str(("c" + std::to_string(column)).c_str(), text);
        }
        line.Print();
    }
    return 0;
}

int CmdToolbar(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HWND bar = WindowArg(argv[0]);
    Remote remote(bar, sizeof(TBBUTTON));
    if (!IsWindow(bar) || !remote.ok())
        return 1;
    int count = static_cast<int>(Ask(bar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b = {};
        // TB_GETBUTTON fills the whole structure, so nothing is written to the block first. A
        // button that cannot be read is left out, and the printed index then shows the gap.
        if (!Ask(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(remote.at(0))) || !remote.Read(0, &b, sizeof b))
            continue;
        Line line;
        line.Num("index", i).Num("id", b.idCommand).Num("separator", (b.fsStyle & BTNS_SEP) ? 1 : 0);
        line.Num("state", b.fsState).Num("enabled", (b.fsState & TBSTATE_ENABLED) ? 1 : 0);
        line.Num("checked", (b.fsState & TBSTATE_CHECKED) ? 1 : 0).Num("hidden", (b.fsState & TBSTATE_HIDDEN) ? 1 : 0);
        line.Print();
    }
    return 0;
}

// Prints a menu in depth-first order, a submenu's items right after the item that opens it. Items
// are addressed by position, since separators need not have an ID of their own. An invalid menu
// has the count -1 and prints nothing.
void MenuItems(HMENU menu, int depth)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        // Set up again for each item because the call overwrites cch with the length of the text.
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        if (!GetMenuItemInfoA(menu, i, TRUE, &info))
            continue;
        Line line;
        line.Num("depth", depth).Num("id", info.wID).Str("text", text);
        line.Num("separator", (info.fType & MFT_SEPARATOR) ? 1 : 0).Num("grayed", (info.fState & MFS_GRAYED) ? 1 : 0);
        line.Num("checked", (info.fState & MFS_CHECKED) ? 1 : 0);
        line.Print();
        if (info.hSubMenu)
            MenuItems(info.hSubMenu, depth + 1);
    }
}

int CmdMenu(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    HMENU menu = GetMenu(WindowArg(argv[0]));
    if (!menu) {
        Line().Str("error", "no menu").Print();
        return 1;
    }
    MenuItems(menu, 0);
    return 0;
}

int CmdClipboard()
{
    if (!OpenClipboard(nullptr))
        return 1;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    // Printed while the block is locked and the clipboard open; the pointer is not valid
    // afterwards. The block belongs to the clipboard and is unlocked but not freed.
    Line().Num("ok", text ? 1 : 0).Str("text", text ? text : "").Print();
    if (text)
        GlobalUnlock(data);
    CloseClipboard();
    return text ? 0 : 1;
}

// Asks a window of the program's window base to validate its process's heaps.
int CmdHeap(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    // Registering the same name yields the same message number in each process of the session.
    UINT message = RegisterWindowMessageA("SkyraHeapCheck");
    DWORD_PTR result = 0;
    UINT timeout = argc > 1 ? static_cast<UINT>(Number(argv[1])) : 10000;
    bool ok = SendMessageTimeoutA(WindowArg(argv[0]), message, 0, 0, SMTO_ABORTIFHUNG, timeout, &result) != 0 &&
              result > 0;
    // The answer is the count plus one, so that 0, the usual reply to an unknown message, means
    // "not answered": 1 prints invalid 0, 3 prints 2, no answer prints -1. The exit status is 0
    // even when the count is above zero.
    Line().Num("ok", ok ? 1 : 0).Num("invalid", ok ? static_cast<long long>(result - 1) : -1).Print();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const char* command = argv[1];
    // The handlers see only what follows the command, so their argv[0] is the first argument and
    // not the program name.
    int n = argc - 2;
    char** args = argv + 2;
    if (!strcmp(command, "find")) return CmdFind(n, args);
    if (!strcmp(command, "gone")) return CmdGone(n, args);
    if (!strcmp(command, "info")) return CmdInfo(n, args);
    if (!strcmp(command, "children")) return CmdChildren(n, args);
    if (!strcmp(command, "send")) return CmdSend(n, args, false);
    if (!strcmp(command, "post")) return CmdSend(n, args, true);
    if (!strcmp(command, "copydata")) return CmdCopyData(n, args);
    if (!strcmp(command, "dialog")) return CmdDialog(n, args);
    if (!strcmp(command, "press")) return CmdPress(n, args);
    if (!strcmp(command, "tree")) return CmdTree(n, args);
    if (!strcmp(command, "rows")) return CmdRows(n, args);
    if (!strcmp(command, "toolbar")) return CmdToolbar(n, args);
    if (!strcmp(command, "menu")) return CmdMenu(n, args);
    if (!strcmp(command, "clipboard")) return CmdClipboard();
    if (!strcmp(command, "heap")) return CmdHeap(n, args);
    return Usage();
}
