// Context help: help-topic files, the order of the sources, the recorded
// HTML Help and WinHelp calls, and the temporary folders of shown topics.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "util/CMLWriter.h"
#include "util/CWinHelp.h"
#include "util/CWndHtmlSnap.h"

using namespace NsUtilCpp;
using skytest::SourcePath;
using skytest::TempDir;

namespace {

// An empty name gives the fixture folder itself with its closing slash, which SetUp uses as the
// current directory.
std::string Fixture(const char* name) { return SourcePath(std::string("tests/fixtures/util/help/") + name); }

// One request as a recorder received it; html tells which of the two recorders took it. The file
// name is copied into a string, so it stays valid after the caller's buffer is gone.
struct Call {
    bool html;
    HWND wnd;
    std::string file;
    UINT command;
    DWORD_PTR data;
};
// Global because the recorders are plain function pointers with no room for a context. The calls
// pile up until a test clears them, so a count covers everything since the last clear.
std::vector<Call> g_calls;
// The answer both recorders give; a test sets it to false to see a failed help call come back
// through Show.
bool g_answer = true;

// The handle returned on success is just a value that is not null; nothing here uses it as a
// window. A null file name would break the copy into the string.
HWND WINAPI RecordHtmlHelp(HWND wnd, LPCSTR file, UINT command, DWORD_PTR data) {
    g_calls.push_back({true, wnd, file, command, data});
    return g_answer ? reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x77)) : nullptr;
}
BOOL WINAPI RecordWinHelp(HWND wnd, LPCSTR file, UINT command, ULONG_PTR data) {
    g_calls.push_back({false, wnd, file, command, data});
    return g_answer;
}

// The help window shows pages as plain text here.
bool No() { return false; }
BrowserHost* NoHost(HWND) { return nullptr; }
bool NoDestroy(BrowserHost*) { return false; }
bool NoNavigate(BrowserHost*, const char*) { return false; }
void NoResize(BrowserHost*, int, int) {}
bool NoCommand(BrowserHost*, int) { return false; }
HtmlDialogFn NoDialog(HMODULE) { return nullptr; }
// Filled by position, so the order must match the members of HtmlEngine. No browser and no dialog
// leave the plain view, which the last value permits; its text can then be read back with
// PlainText.
const HtmlEngine kPlainOnly = {No, NoHost, NoDestroy, NoNavigate, NoResize, NoCommand, NoDialog, true};

// Entries of a folder (names), without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    // A folder that does not exist makes this call fail and gives an empty list, the same as an
    // empty folder. Checks for "nothing left" therefore hold in both cases.
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFile has already filled in the first entry, so the body has to run before the first
    // FindNextFile. The names come in the order of the file system, not in a promised one.
    do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, ".."))
            names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// Gives an empty string as long as there is no help window or no plain view; text beyond 2047
// characters is cut off.
std::string PlainText(CWinHelp& help) {
    char text[2048] = "";
    if (help.GetHelpWindow() && help.GetHelpWindow()->GetPlainView())
        GetWindowTextA(help.GetHelpWindow()->GetPlainView(), text, sizeof text);
    return text;
}

// Redirects the process-wide state that help depends on: HTML engine, help functions, TMP and
// current directory. TearDown puts it back, or later tests in the same process would run with it.
class Help : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_answer = true;
        xHtmlEngineSet(&kPlainOnly);
        xHelpSetSystemFunctions(RecordHtmlHelp, RecordWinHelp);
        // shown topics go into folders of our own temporary folder
        GetEnvironmentVariableA("TMP", savedTmp_, sizeof savedTmp_);
        // Each test gets an empty temporary folder, so Entries(temp_.path()) lists just what the
        // shown topics have put there.
        SetEnvironmentVariableA("TMP", temp_.path().c_str());
        GetCurrentDirectoryA(sizeof savedDir_, savedDir_);
        SetCurrentDirectoryA(Fixture("").c_str());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "HelpTestOwner";
        // The class stays registered for the life of the process, so from the second test on this
        // call fails; the result is ignored because the class is there either way.
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "HelpTestOwner", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 400, 600,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        if (IsWindow(owner_))
            DestroyWindow(owner_);
        SetCurrentDirectoryA(savedDir_);
        SetEnvironmentVariableA("TMP", savedTmp_);
        xHelpSetSystemFunctions(nullptr, nullptr);
        xHtmlEngineSet(nullptr);
    }
    // Made before SetUp and removed after TearDown, so the folder outlives the help objects that
    // are local to a test.
    TempDir temp_;
    char savedTmp_[MAX_PATH] = "";
    char savedDir_[MAX_PATH] = "";
    HWND owner_ = nullptr;
};

}  // namespace

// A reader can be built on a missing file, so CheckHelpXML has to refuse a reader without a usable
// document as well as a null one.
TEST(HelpTopics, CheckHelpXML) {
    const struct { const char* file; bool ok; } cases[] = {
        {"topics.xml", true}, {"topics_63.xml", false}, {"wrong_root.xml", false}, {"missing.xml", false}};
    for (const auto& c : cases) {
        CXMLRdr rdr(Fixture(c.file).c_str());
        EXPECT_EQ(CheckHelpXML(&rdr), c.ok) << c.file;
    }
    EXPECT_FALSE(CheckHelpXML(nullptr));
}

// Numbers are read as in C: 0x1F is 16 + 15 = 31 and 040 is 4 * 8 = 32. The check on the raw
// attribute text proves which node was found, not just that there was one.
TEST(HelpTopics, TopicIdsInCNotation) {
    CXMLRdr rdr(Fixture("topics.xml").c_str());
    ASSERT_TRUE(CheckHelpXML(&rdr));
    CXMLNode* root = rdr.GetRoot();
    CXMLNode* t31 = GetNodeHelpTopic(root, 31);
    ASSERT_NE(t31, nullptr);
    EXPECT_EQ(t31->GetValue("HelpTopicID"), "0x1F");  // not the unknown node before it
    CXMLNode* t32 = GetNodeHelpTopic(root, 32);
    ASSERT_NE(t32, nullptr);
    EXPECT_EQ(t32->GetValue("HelpTopicID"), "040");  // octal
    EXPECT_EQ(GetNodeHelpTopic(root, 40), nullptr);  // "40a" is no number
    EXPECT_NE(GetNodeHelpTopic(root, 50), nullptr);
    EXPECT_EQ(GetNodeHelpTopic(root, 0), nullptr);
    EXPECT_EQ(GetNodeHelpTopic(nullptr, 31), nullptr);
}

// Refused files must not use up one of the four places: after five refusals the four good ones
// still fit and the count is 4.
TEST_F(Help, Sources) {
    CWinHelp help;
    EXPECT_EQ(help.GetSourceCount(), 0);
    EXPECT_FALSE(help.Show(owner_, 15, 31));
    EXPECT_FALSE(help.AddHelpFile(0, "a.chm"));
    EXPECT_FALSE(help.AddHelpFile(6, "a.chm"));
    EXPECT_FALSE(help.AddHelpFile(2, ""));
    EXPECT_FALSE(help.AddHelpFile(2, nullptr));
    // 300 characters are more than MAX_PATH, which is 260.
    EXPECT_FALSE(help.AddHelpFile(2, std::string(300, 'x').c_str()));
    for (unsigned kind = 1; kind <= 4; ++kind)
        EXPECT_TRUE(help.AddHelpFile(kind, "a.chm"));
    EXPECT_FALSE(help.AddHelpFile(5, "a.chm"));  // a fifth
    EXPECT_EQ(help.GetSourceCount(), 4);
    EXPECT_NE(help.GetHelpWindow(), nullptr);
    EXPECT_TRUE(help.GetHelpWindow()->Snap().GetZOrderFlag());
    // A lambda without captures converts to a plain function pointer; with a capture the next line
    // would not compile.
    auto reg = [](HWND, int, void*) { return true; };
    CWndHtml::RegisterWindowFn fn = reg;
    EXPECT_EQ(help.SetRegisterWindowFn(fn), fn);
}

// The sources are asked in the order they were added, the constructor's first. HTML Help is
// therefore called only when the topic file has nothing to show for the request.
TEST_F(Help, OrderOfTheSources) {
    CWinHelp help(HELPSRC_TOPICS, Fixture("topics.xml").c_str());
    ASSERT_TRUE(help.AddHelpFile(HELPSRC_HTMLHELP, "prog.chm"));

    // F1 in a main window: the topics do not serve the contents
    EXPECT_TRUE(help.Show(owner_, 1, 0));
    // An assertion that ends the test, since the lines after it index the list.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(g_calls[0].html);
    EXPECT_EQ(g_calls[0].wnd, owner_);
    EXPECT_EQ(g_calls[0].file, "prog.chm");
    EXPECT_EQ(g_calls[0].command, 1u);

    // a topic of the file: shown in the help window, HTML Help not asked
    g_calls.clear();
    EXPECT_TRUE(help.Show(owner_, 15, 31));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(PlainText(help), "Device list\r\n\r\nEvery device and its state.");

    // a topic that is not there, and one without page: HTML Help
    EXPECT_TRUE(help.Show(owner_, 15, 99));
    EXPECT_TRUE(help.Show(owner_, 15, 50));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].command, 15u);
    EXPECT_EQ(g_calls[0].data, 99u);
    EXPECT_EQ(g_calls[1].data, 50u);

    // The topic file has no 99 and HTML Help now fails too, so no source is left and Show reports
    // it.
    g_answer = false;
    EXPECT_FALSE(help.Show(owner_, 15, 99));
}

// The file that CheckHelpXML refuses stays in the list as a source but serves nothing. Topic 31
// goes on to HTML Help each time, and no temporary folder is made on the way.
TEST_F(Help, RefusedTopicFileGoesToTheNextSource) {
    CWinHelp help(HELPSRC_TOPICS, Fixture("topics_63.xml").c_str());
    ASSERT_TRUE(help.AddHelpFile(HELPSRC_HTMLHELP, "prog.chm"));
    EXPECT_TRUE(help.Show(owner_, 15, 31));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].data, 31u);
    EXPECT_TRUE(help.Show(owner_, 15, 31));  // tried again, refused again
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(Help, ControlHelpInADialog) {
    HWND dialog = CreateWindowExA(0, "HelpTestOwner", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 20, 300, 200,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND withTopic = CreateWindowExA(0, "BUTTON", "a", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, dialog,
                                     reinterpret_cast<HMENU>(100), GetModuleHandleA(nullptr), nullptr);
    HWND without = CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, dialog,
                                   reinterpret_cast<HMENU>(101), GetModuleHandleA(nullptr), nullptr);
    // Pairs of control id and topic, closed by a pair of zeros: control 100 has topic 31, control
    // 101 has topic 0, which means none. The array travels as an address and must outlive the
    // calls.
    const DWORD pairs[] = {100, 31, 101, 0, 0, 0};
    const DWORD_PTR data = reinterpret_cast<DWORD_PTR>(pairs);
    // Lies outside both buttons, so the window handed to Show decides which control is meant.
    POINT away = {5000, 5000};
    {
        CWinHelp help(HELPSRC_TOPICS, Fixture("topics.xml").c_str());
        ASSERT_TRUE(help.AddHelpFile(HELPSRC_HTMLHELP, "prog.chm"));
        EXPECT_TRUE(help.Show(withTopic, 16, data, &away));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(PlainText(help), "Device list\r\n\r\nEvery device and its state.");
        RECT d, h;
        GetWindowRect(dialog, &d);
        GetWindowRect(help.GetHelpWindow()->GetWindow(), &h);
        // The button was passed, yet the help window lines up with the dialog around it.
        EXPECT_EQ(h.left, d.right);  // beside the dialog

        // right-click on a control without topic: HTML Help does not serve 16
        EXPECT_FALSE(help.Show(without, 16, data, &away));
        EXPECT_TRUE(g_calls.empty());
        // F1 on it falls through to HTML Help
        EXPECT_TRUE(help.Show(without, 17, data, &away));
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].wnd, without);
        EXPECT_EQ(g_calls[0].command, 17u);
        EXPECT_EQ(g_calls[0].data, data);

        // the point picks a visible control of the pairs
        RECT b;
        GetWindowRect(withTopic, &b);
        // Two pixels inside the first button. Show is given the second button, which has no topic,
        // so an answer without HTML Help proves that the point took precedence.
        POINT on = {b.left + 2, b.top + 2};
        g_calls.clear();
        EXPECT_TRUE(help.Show(without, 17, data, &on));
        EXPECT_TRUE(g_calls.empty());

        // The dialog itself still exists here; the message is handed over by hand, as the owner's
        // window procedure would do it.
        EXPECT_EQ(help.HandleOwnerMessage(dialog, WM_DESTROY, 0, 0), 1);  // the help window goes with it
        EXPECT_EQ(help.GetHelpWindow()->GetWindow(), nullptr);
    }
    DestroyWindow(dialog);
    EXPECT_TRUE(Entries(temp_.path()).empty());
}

TEST_F(Help, TopicWithResourcesAndSizeAndItsFolders) {
    CWinHelp help(HELPSRC_TOPICS, Fixture("topics.xml").c_str());
    EXPECT_TRUE(help.Show(owner_, 15, 32));
    EXPECT_EQ(PlainText(help), "Access data of a device.");
    CWndHtmlSnap* wnd = help.GetHelpWindow();
    RECT client;
    GetClientRect(wnd->GetWindow(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);

    std::vector<std::string> folders = Entries(temp_.path());
    ASSERT_EQ(folders.size(), 1u);
    std::string folder = temp_.file(folders[0]);
    EXPECT_EQ(wnd->GetTempFolder(), folder);
    std::vector<std::string> files = Entries(folder);
    ASSERT_EQ(files.size(), 2u);  // the page and style.css; the missing picture is passed over
    // Either file may be listed first, so the page is whichever one is not the style sheet.
    std::string page = files[0] == "style.css" ? files[1] : files[0];
    EXPECT_EQ(page.substr(0, 3), "HLC");
    EXPECT_TRUE(files[0] == "style.css" || files[1] == "style.css");
    EXPECT_EQ(skytest::ReadFile(folder + "\\" + page),
              "<html>\r\n<head><link rel=\"stylesheet\" href=\"style.css\"></head>\r\n"
              "<body><p>Access data of a device.</p></body>\r\n</html>\r\n");

    // the next topic replaces the page and its folder
    EXPECT_TRUE(help.Show(owner_, 15, 31));
    folders = Entries(temp_.path());
    ASSERT_EQ(folders.size(), 1u);
    // Still one folder but under another name: the new topic got its own and the old one was
    // removed.
    EXPECT_NE(temp_.file(folders[0]), folder);

    // a topic without page shows nothing and leaves nothing
    EXPECT_FALSE(help.Show(owner_, 15, 50));
    // The folder left is that of topic 31, because the failed request changes nothing on disk.
    EXPECT_EQ(Entries(temp_.path()).size(), 1u);

    // the owner closes: the help window and its folder go
    EXPECT_EQ(help.HandleOwnerMessage(owner_, WM_DESTROY, 0, 0), 1);
    EXPECT_TRUE(Entries(temp_.path()).empty());
    EXPECT_EQ(help.HandleOwnerMessage(owner_, WM_DESTROY, 0, 0), 0);
}

TEST_F(Help, HtmlHelpAndWinHelpRequests) {
    const DWORD pairs[] = {100, 31, 0, 0};
    const DWORD_PTR list = reinterpret_cast<DWORD_PTR>(pairs);
    // In the rows where no call is made, the file and the passed command are fillers. The window
    // name is joined to the file with ">". Command 0x8001 goes out as a context request with
    // "WhatsNew" when the name is null or empty. HELPSRC_HTMLHELP_CTX drops the name and takes 15
    // and 16 but not 17 or 1. WinHelp gets 15 as HELP_CONTEXT, 17 as HELP_WM_HELP, and 16 and 1 as
    // HELP_CONTEXTMENU.
    const struct {
        unsigned kind;
        UINT command;
        const char* name;
        bool called;
        bool html;
        const char* file;
        UINT passed;
    } cases[] = {
        {HELPSRC_HTMLHELP, 15, nullptr, true, true, "p.chm", 15},
        {HELPSRC_HTMLHELP, 16, nullptr, false, true, "", 0},
        {HELPSRC_HTMLHELP, 17, nullptr, true, true, "p.chm", 17},
        {HELPSRC_HTMLHELP, 15, "Main", true, true, "p.chm>Main", 15},
        {HELPSRC_HTMLHELP, 0x8001, nullptr, true, true, "p.chm>WhatsNew", 15},
        {HELPSRC_HTMLHELP, 0x8001, "", true, true, "p.chm>WhatsNew", 15},
        {HELPSRC_HTMLHELP, 0x8001, "Tips", true, true, "p.chm>Tips", 15},
        {HELPSRC_HTMLHELP_CTX, 15, "Main", true, true, "p.chm", 15},
        {HELPSRC_HTMLHELP_CTX, 16, nullptr, true, true, "p.chm", 16},
        {HELPSRC_HTMLHELP_CTX, 17, nullptr, false, true, "", 0},
        {HELPSRC_HTMLHELP_CTX, 1, nullptr, false, true, "", 0},
        {HELPSRC_WINHELP, 15, nullptr, true, false, "p.chm", HELP_CONTEXT},
        {HELPSRC_WINHELP, 0x8001, nullptr, true, false, "p.chm>WhatsNew", HELP_CONTEXT},
        {HELPSRC_WINHELP, 17, "W", true, false, "p.chm>W", HELP_WM_HELP},
        {HELPSRC_WINHELP, 16, nullptr, true, false, "p.chm", HELP_CONTEXTMENU},
        {HELPSRC_WINHELP, 1, nullptr, true, false, "p.chm", HELP_CONTEXTMENU},
        {HELPSRC_OFF, 15, nullptr, false, true, "", 0},
        {7, 15, nullptr, false, true, "", 0},
    };
    for (const auto& c : cases) {
        // Names the row in the message of a failed check, which otherwise shows the same line for
        // the whole table.
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.command));
        g_calls.clear();
        EXPECT_EQ(CWinHelp_::Show(owner_, "p.chm", c.name, c.command, list, c.kind), c.called);
        ASSERT_EQ(g_calls.size(), c.called ? 1u : 0u);
        if (!c.called)
            continue;
        EXPECT_EQ(g_calls[0].html, c.html);
        EXPECT_EQ(g_calls[0].wnd, owner_);
        EXPECT_EQ(g_calls[0].file, c.file);
        EXPECT_EQ(g_calls[0].command, c.passed);
        EXPECT_EQ(g_calls[0].data, list);
    }

    // through the help object, with the window name of the caller
    CWinHelp help(HELPSRC_OFF, "off");
    // The source that is off comes first and is passed over. The caller's "News" takes the place
    // of "WhatsNew".
    ASSERT_TRUE(help.AddHelpFile(HELPSRC_WINHELP, "p.hlp"));
    g_calls.clear();
    EXPECT_TRUE(help.Show(owner_, 0x8001, 7, nullptr, "News"));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].file, "p.hlp>News");
    EXPECT_EQ(g_calls[0].command, static_cast<UINT>(HELP_CONTEXT));
}
