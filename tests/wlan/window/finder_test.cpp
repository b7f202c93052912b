// The QuickFinder of the WLAN main window: what a text selects and filters by options and
// scope, the edit's colour and the found byte, the scope menus (chosen by a second thread)
// with their check marks and cues, and the detection roots without menu and cue.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "zw_fixture.h"

namespace {

using Set = std::set<std::string>;
using zwtest::RowSet;

const COLORREF kGreen = RGB(176, 255, 176);
const COLORREF kRed = RGB(255, 196, 196);
const LPARAM kReleased = 514;

// The visible popup menu of this process, waited for up to ms.
HWND WaitMenu(int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w;
             w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(w))
                return w;
        }
        Sleep(10);
    }
    return nullptr;
}

// Answers the next menu from a second thread: the check state of the asked items, then the
// item of the mnemonic (0: Escape).
class MenuAnswer {
public:
    MenuAnswer(char mnemonic, std::vector<UINT> items) : m_items(std::move(items))
    {
        m_thread = std::thread([this, mnemonic] {
            HWND menu = WaitMenu(20000);
            if (!menu)
                return;
            shown = true;
            HMENU handle = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
            for (UINT id : m_items) {
                UINT state = GetMenuState(handle, id, MF_BYCOMMAND);
                checked.push_back(state != 0xFFFFFFFF && (state & MF_CHECKED) != 0);
                present.push_back(state != 0xFFFFFFFF);
            }
            if (mnemonic)
                PostMessageA(menu, WM_CHAR, static_cast<WPARAM>(mnemonic), 0);
            else
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        });
    }
    ~MenuAnswer() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> shown{false};
    std::vector<bool> checked;
    std::vector<bool> present;

private:
    std::vector<UINT> m_items;
    std::thread m_thread;
};

// Closes any menu that opens within ms; whether one did.
class NoMenu {
public:
    explicit NoMenu(int ms)
    {
        m_thread = std::thread([this, ms] {
            if (HWND menu = WaitMenu(ms)) {
                opened = true;
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
    }
    ~NoMenu() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> opened{false};

private:
    std::thread m_thread;
};

class Finder : public zwtest::ZwWindow {
protected:
    const char* SettingsName() const override { return "SkyrawaveFinderTest"; }

    // "a-b-c" with client kilo, "ABC-x" with lima, "delta" with mike.
    void MakeAccessPoints()
    {
        CGroupZwMember* abc = AddAP(root, "a-b-c", 2);
        CGroupZwMember* upper = AddAP(root, "ABC-x", 3);
        CGroupZwMember* delta = AddAP(root, "delta", 4);
        AddClient(abc, "020000000001", "kilo");
        AddClient(upper, "020000000002", "lima");
        AddClient(delta, "020000000003", "mike");
        Select(root);
    }
    // Chooses the item of the mnemonic in the left button's menu.
    void Choose(char mnemonic)
    {
        MenuAnswer answer(mnemonic, {});
        Command(IDM_ZW_FINDER_OPTIONS, kReleased);
        answer.Join();
        ASSERT_TRUE(answer.shown);
        skytest::PumpMessages();
    }
    std::string Cue() { return zwtest::Text(window->GetFinderEdit()->GetCueWindow()); }
    HICON LeftIcon() { return window->GetFinderEdit()->GetButtonIcon(CIconEdit::LeftButton, false); }
    static HICON Icon(UINT id)
    {
        return static_cast<HICON>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, LR_SHARED));
    }
    LRESULT Found() { return Command(IDC_ZW_FINDER_EDIT, 2); }
};

TEST_F(Finder, TextOptionsAndScopeSelectAndFilterRows)
{
    struct Case {
        const char* text;
        char option;  // mnemonic toggled before the run, 0 for none
        char scope;   // mnemonic of the scope: 'a' access points, 'i' clients, 'l' both
        Set apsSelected, apsLeft, clientsSelected, clientsLeft;
        bool found;
    } cases[] = {
        // contiguous and case-insensitive by default; the clients of the match are marked
        {"abc", 0, 'a', {"ABC-x"}, {"ABC-x"}, {"lima"}, {"lima"}, true},
        // loose sequence: the characters in their order
        {"abc", 'o', 'a', {"a-b-c", "ABC-x"}, {"a-b-c", "ABC-x"}, {"kilo", "lima"}, {"kilo", "lima"}, true},
        // loose and case-sensitive, then case-sensitive only
        {"abc", 'c', 'a', {"a-b-c"}, {"a-b-c"}, {"kilo"}, {"kilo"}, true},
        {"abc", 'o', 'a', {}, {}, {}, {}, false},
        {"ABC", 0, 'a', {"ABC-x"}, {"ABC-x"}, {"lima"}, {"lima"}, true},
        // case-insensitive again; a client marks its access point
        {"MIKE", 'c', 'i', {"delta"}, {"delta"}, {"mike"}, {"mike"}, true},
        // both panes: each selects its own matches, nothing is marked across
        {"kilo", 0, 'l', {}, {}, {"kilo"}, {"kilo"}, true},
        {"elt", 0, 'l', {"delta"}, {"delta"}, {"mike"}, {"mike"}, true},
        // an empty text: every row back, found, nothing selected
        {"", 0, 'l', {}, {"a-b-c", "ABC-x", "delta"}, {}, {"kilo", "lima", "mike"}, true},
    };
    Open();
    MakeAccessPoints();
    for (const Case& c : cases) {
        if (c.option)
            Choose(c.option);
        Choose(c.scope);
        Type(c.text);
        EXPECT_EQ(RowSet(aps(), 1, true), c.apsSelected) << c.text;
        EXPECT_EQ(RowSet(aps(), 1), c.apsLeft) << c.text;
        EXPECT_EQ(RowSet(clients(), 2, true), c.clientsSelected) << c.text;
        EXPECT_EQ(RowSet(clients(), 2), c.clientsLeft) << c.text;
        EXPECT_EQ(Found() != 0, c.found) << c.text;
        COLORREF colour = EditColour();
        if (!*c.text)
            EXPECT_TRUE(colour != kGreen && colour != kRed) << c.text;
        else
            EXPECT_EQ(colour, c.found ? kGreen : kRed) << c.text;
        Type("");
    }
}

TEST_F(Finder, NothingFoundEmptiesThePaneUntilTheTextChanges)
{
    Open();
    MakeAccessPoints();
    Choose('a');
    Type("zzz");
    EXPECT_EQ(aps()->GetItemCount(), 0);
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(Command(IDC_ZW_FINDER_EDIT, 3), 1);
    EXPECT_EQ(EditColour(), kRed);
    Type("zz");
    EXPECT_EQ(aps()->GetItemCount(), 0);
    Type("delta");
    EXPECT_EQ(RowSet(aps(), 1), (Set{"delta"}));
    // the right button empties the edit and refills the panes
    Command(IDM_ZW_FINDER_CLEAR, kReleased);
    skytest::PumpMessages();
    EXPECT_EQ(zwtest::Text(edit()), "");
    EXPECT_EQ(RowSet(aps(), 1), (Set{"a-b-c", "ABC-x", "delta"}));
    EXPECT_EQ(Command(IDC_ZW_FINDER_EDIT, 3), 0);
    EXPECT_EQ(Found(), 1);
}

TEST_F(Finder, MarkModeKeepsTheRowsAndMarksTheMatches)
{
    Open(true);
    MakeAccessPoints();
    Choose('a');
    Type("delta");
    EXPECT_EQ(RowSet(aps(), 1, true), (Set{"delta"}));
    EXPECT_EQ(aps()->GetItemCount(), 3);
    EXPECT_EQ(RowSet(clients(), 2, true), (Set{"mike"}));
    EXPECT_EQ(clients()->GetItemCount(), 3);
}

TEST_F(Finder, SwitchingMarkRowsOnRefillsThePanesAndMarks)
{
    Open();
    MakeAccessPoints();
    Choose('a');
    Type("delta");
    ASSERT_EQ(RowSet(aps(), 1), (Set{"delta"}));
    Command(IDM_ZW_MARK_ROWS);
    EXPECT_TRUE(window->IsMarkRows());
    EXPECT_EQ(RowSet(aps(), 1), (Set{"a-b-c", "ABC-x", "delta"}));
    EXPECT_EQ(RowSet(aps(), 1, true), (Set{"delta"}));
    EXPECT_EQ(RowSet(clients(), 2), (Set{"kilo", "lima", "mike"}));
    EXPECT_EQ(RowSet(clients(), 2, true), (Set{"mike"}));
    char stored[8] = "";
    GetPrivateProfileStringA("MainWindow", "MarkRows", "", stored, sizeof stored, iniPath.c_str());
    EXPECT_STREQ(stored, "1");
    // and off again: the unmarked rows go
    Command(IDM_ZW_MARK_ROWS);
    EXPECT_FALSE(window->IsMarkRows());
    EXPECT_EQ(RowSet(aps(), 1), (Set{"delta"}));
    EXPECT_EQ(RowSet(clients(), 2), (Set{"mike"}));
}

TEST_F(Finder, ScopeMenusCheckTheStateAndSetTheCues)
{
    Open();
    window->SetWLCPanesShown(true);
    window->ActivateGroupWLC();
    window->ActivateGroupRAPD();
    skytest::PumpMessages();
    MakeAccessPoints();
    EXPECT_EQ(Cue(), "QuickFinder");
    EXPECT_EQ(LeftIcon(), Icon(11781));

    // the AP folder's menu: options and the three scopes, "both" checked at first
    {
        MenuAnswer answer('i', {IDM_ZW_FINDER_CASE, IDM_ZW_FINDER_LOOSE, IDM_ZW_SCOPE_WLC, IDM_ZW_SCOPE_NETWORKS,
                                IDM_ZW_SCOPE_APS, IDM_ZW_SCOPE_CLIENTS, IDM_ZW_SCOPE_ALL});
        Command(IDM_ZW_FINDER_OPTIONS, kReleased);
        answer.Join();
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.present, (std::vector<bool>{true, true, false, false, true, true, true}));
        EXPECT_EQ(answer.checked, (std::vector<bool>{false, false, false, false, false, false, true}));
    }
    EXPECT_EQ(Cue(), "QuickFinder: Clients");
    Choose('o');
    {
        MenuAnswer answer(0, {IDM_ZW_FINDER_LOOSE, IDM_ZW_SCOPE_CLIENTS, IDM_ZW_SCOPE_ALL});
        Command(IDM_ZW_FINDER_OPTIONS, kReleased);
        answer.Join();
        EXPECT_EQ(answer.checked, (std::vector<bool>{true, true, false}));
    }
    // dismissed: the plain cue, the scope kept
    EXPECT_EQ(Cue(), "Search...");
    EXPECT_EQ(window->GetFinderOptions(), 2u);
    Choose('a');
    EXPECT_EQ(Cue(), "QuickFinder: Access Points");

    // the controller folder's five scopes
    Select(window->GetGroupWLC());
    EXPECT_EQ(Cue(), "QuickFinder");
    struct ScopeCase {
        char mnemonic;
        const char* cue;
    } scopes[] = {{'t', "QuickFinder: Controller"}, {'n', "QuickFinder: Network Profiles"},
                  {'a', "QuickFinder: Access Points"}, {'i', "QuickFinder: Clients"}, {'l', "QuickFinder"}};
    for (const ScopeCase& s : scopes) {
        Choose(s.mnemonic);
        EXPECT_EQ(Cue(), s.cue) << s.mnemonic;
    }
    // leaving and coming back keeps each kind's scope
    Select(root);
    EXPECT_EQ(Cue(), "QuickFinder: Access Points");

    // other folders: the two options only, the plain cue
    CGroupCommon* hall = window->GetGroupNewAPs();
    Select(hall);
    EXPECT_EQ(Cue(), "Search...");
    EXPECT_EQ(LeftIcon(), Icon(11780));
    {
        MenuAnswer answer('c', {IDM_ZW_FINDER_CASE, IDM_ZW_FINDER_LOOSE, IDM_ZW_SCOPE_ALL});
        Command(IDM_ZW_FINDER_OPTIONS, kReleased);
        answer.Join();
        EXPECT_EQ(answer.present, (std::vector<bool>{true, true, false}));
        EXPECT_EQ(answer.checked, (std::vector<bool>{false, true, false}));
    }
    EXPECT_EQ(window->GetFinderOptions(), 3u);
    EXPECT_EQ(Cue(), "Search...");
}

TEST_F(Finder, DetectionRootsShowNoMenuNoCueAndFindNothing)
{
    Open();
    window->ActivateGroupRAPD();
    skytest::PumpMessages();
    MakeAccessPoints();
    Select(tree()->GetGroup(tree()->FindItemByPath("Rogue AP Detection")));
    EXPECT_EQ(Cue(), "");
    EXPECT_EQ(LeftIcon(), Icon(11780));
    {
        NoMenu watch(1500);
        Command(IDM_ZW_FINDER_OPTIONS, kReleased);
        watch.Join();
        EXPECT_FALSE(watch.opened);
    }
    Type("delta");
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(EditColour(), kRed);

    // in the AP folder only the button's release opens the menu
    Select(root);
    NoMenu watch(1500);
    Command(IDM_ZW_FINDER_OPTIONS, WM_LBUTTONDOWN);
    watch.Join();
    EXPECT_FALSE(watch.opened);
}

// A click or a moving key in a pane starts a new selection: the found state ends, other
// keys keep it.
TEST_F(Finder, AClickOrAMovingKeyInAPaneEndsTheFoundState)
{
    Open();
    MakeAccessPoints();
    Choose('a');
    HWND list = aps()->GetHwnd();
    auto notify = [&](UINT code, NMHDR* hdr) {
        hdr->hwndFrom = list;
        hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
        hdr->code = code;
        SendMessageA(hwnd, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
        skytest::PumpMessages();
    };
    struct Case {
        UINT code;
        WORD key;
        LRESULT present;
    };
    const Case cases[] = {
        {NM_CLICK, 0, 0}, {NM_RCLICK, 0, 0}, {LVN_KEYDOWN, VK_DOWN, 0},
        {LVN_KEYDOWN, VK_HOME, 0}, {LVN_KEYDOWN, 'X', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(c.code) << " key " << c.key);
        Type("");
        Type("delta");
        ASSERT_EQ(Command(IDC_ZW_FINDER_EDIT, 3), 1);
        union {
            NMLVKEYDOWN key;
            NMITEMACTIVATE click;
        } nm = {};
        if (c.code == LVN_KEYDOWN)
            nm.key.wVKey = c.key;
        else
            nm.click.iItem = -1;
        notify(c.code, &nm.key.hdr);
        EXPECT_EQ(Command(IDC_ZW_FINDER_EDIT, 3), c.present);
    }
}

TEST_F(Finder, CtrlFFocusesTheEditWithItsTextSelected)
{
    Open();
    Type("north");
    SetFocus(tree()->GetHwnd());
    Command(IDM_ZW_FINDER_FOCUS);
    EXPECT_EQ(GetFocus(), edit());
    DWORD start = 0, end = 0;
    SendMessageA(edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
}

}  // namespace
