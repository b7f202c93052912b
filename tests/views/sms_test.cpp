// The SMS view against the simulated device: UTF-8 messages, the states of both boxes, the
// switch between them, box resets, and marks and deletions of the selection in passes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "source/zmobjdev.h"
#include "views/zmSMS.h"
#include "viewharness.h"

using viewtest::Column;
using viewtest::DialogDriver;
using viewtest::Headers;
using viewtest::ListOf;
using viewtest::SelectAll;
using viewtest::MenuState;
using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

// Text by which each DialogDriver for a login finds its dialog.
const char kPrompt[] = "Administrator:";

// Hex bytes of a UTF-8 text for the simulated device's "octet" type.
std::string Hex(const std::string& text)
{
    // Each byte becomes two digits and a space, so U+00E4, stored as c3 a4, gives "c3 a4". The
    // buffer holds exactly those three characters and the terminator. The loop variable must be
    // unsigned: a negative char would be widened to ffffffc3 and cut to "fff".
    std::string out;
    char b[4];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    // Drops the space after the last byte. An empty text has none, and pop_back on an empty string
    // is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

// One row of a box. The index ends the OID of each cell, and the state is the value of column 5.
struct Message {
    int index;
    std::string address, text;
    int state;
};

// Rows of a box (".4.1.1" inbox, ".4.2.1" outbox) with their writable columns 5 and 8.
std::string Box(const char* entry, const std::vector<Message>& messages)
{
    // Index 1 with state 7 in ".4.1.1" gives, among others, the line ".4.1.1.5.1 integer 7". With
    // no messages the result is empty, so the device has no rows for that box.
    std::string out;
    for (const Message& m : messages) {
        const std::string row = "." + std::to_string(m.index) + " ";
        out += std::string(entry) + ".4" + row + "octet " + Hex(m.address) + "\n";
        out += std::string(entry) + ".5" + row + "integer " + std::to_string(m.state) + "\n";
        // All rows get the same time. DatesFarApartSortInTheirOrder searches for this exact text
        // to replace it, so both places must change together.
        out += std::string(entry) + ".6" + row + "gauge 3912345678\n";
        out += std::string(entry) + ".7" + row + "octet " + Hex(m.text) + "\n";
        out += std::string(entry) + ".8" + row + "integer 0\n";
    }
    return out;
}

std::string Resets()
{
    // BoxResetAndItsRefusal sees the inbox reset as a write to .4.3.0.
    return ".4.3.0 string x\n.4.4.0 string x\n.4.5.0 string 9.20.0567\n";
}

// Reads a cell as UTF-16, so the result does not depend on the ANSI code page. The row goes in
// wParam, which is why iItem stays unset. Texts longer than 511 units are cut.
std::wstring WideCell(HWND list, int item, int column)
{
    WCHAR text[512] = L"";
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv));
    return text;
}

class SMSView : public ::testing::Test {
protected:
    HWND Open(const char* type)
    {
        // The pairs form a list of null-terminated strings closed by an empty one: Type, Inbox,
        // end. The nulls are appended as single characters, because a literal with embedded nulls
        // would be cut at the first one when converted to std::string.
        std::string pairs = std::string("Type") + '\0' + type + '\0' + '\0';
        xPluginDevCommandRun(h.main(), h.device(), "Messages", "OpenView", pairs.c_str(), nullptr, nullptr);
        HWND view = h.Find(PLUGIN_KIND_MESSAGES, h.device());
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns a handle.
        EXPECT_NE(nullptr, view);
        EXPECT_TRUE(h.WaitIdle(view));
        return view;
    }
    // Walks of a box's first column so far.
    size_t Walks(const char* entry) const
    {
        // The line break at the end limits the match to the request that starts a walk. Later
        // steps ask for ".4.1.1.4.1" and so on, and these do not match ".4.1.1.4" followed by a
        // line break.
        const std::string what = std::string("getnext .1.3.6.1.4.1.32473.99") + entry + ".4\n";
        size_t n = 0;
        const std::string log = h.Requests();
        // The condition moves to the next match and the step skips past it, otherwise the same
        // match would be found forever.
        for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
};

TEST_F(SMSView, InboxShowsUtf8MessagesAndStates)
{
    // The literal is split before the last "e", because a hex escape takes every hex digit that
    // follows and would read \x9fe as one value.
    const std::string greek = "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 Gr\xc3\xbc\xc3\x9f" "e";
    // The third text is a character of four UTF-8 bytes, outside the range of a single UTF-16
    // unit. States 7 and 8 must show as New and Read below.
    ASSERT_TRUE(h.Start(Resets() + Box(".4.1.1", {{1, "+49301234", greek, 7}, {2, "+49305678", "\xc3\xa4", 8},
                                                 {3, "+4930", "\xf0\x9f\x98\x80", 7}})))
        << h.Error();
    HWND view = Open("Inbox");
    EXPECT_EQ("Viewdev - SMS Inbox", WindowText(view));
    HWND list = ListOf(view);
    ASSERT_EQ(3, static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0))) << h.Trace();
    EXPECT_EQ((std::vector<std::string>{"", "Sender", "Message", "Date", "State"}), Headers(list));
    EXPECT_EQ(L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 Gr\u00fc\u00dfe", WideCell(list, 0, 2));
    EXPECT_EQ(L"\u00e4", WideCell(list, 1, 2));
    // On Windows this literal is a surrogate pair of two units, so a conversion that handles only
    // single units fails here.
    EXPECT_EQ(L"\U0001F600", WideCell(list, 2, 2));
    EXPECT_EQ((std::vector<std::string>{"+49301234", "+49305678", "+4930"}), Column(list, 1));
    EXPECT_EQ((std::vector<std::string>{"New", "Read", "New"}), Column(list, 4));
    EXPECT_EQ(105, viewtest::ItemImage(list, 0));
    EXPECT_EQ(101, viewtest::ItemImage(list, 1));
    // The check mark follows the box shown: 18111 for the inbox, 18112 for the outbox. 18110 is
    // the box reset, available here because the box has rows.
    EXPECT_EQ(MF_CHECKED, MenuState(view, 18111) & MF_CHECKED);
    EXPECT_EQ(0u, MenuState(view, 18112) & MF_CHECKED);
    EXPECT_EQ(0u, MenuState(view, 18110) & MF_GRAYED);
}

TEST_F(SMSView, SwitchToTheOutboxAndItsStates)
{
    std::vector<Message> outbox;
    // Leaves out 7 and 8, the states used for the inbox rows. Indexes run upward from 100 to 111
    // with a gap, so list positions 0 to 6 hold states 0 to 6, and positions 7 to 9 hold states 9
    // to 11.
    for (int state : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11})
        outbox.push_back({100 + state, "+4930" + std::to_string(state), "out", state});
    ASSERT_TRUE(h.Start(Resets() + Box(".4.1.1", {}) + Box(".4.2.1", outbox))) << h.Error();
    HWND view = Open("Inbox");
    HWND list = ListOf(view);
    EXPECT_EQ(0, static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
    // an empty box cannot be deleted
    EXPECT_EQ(MF_GRAYED, MenuState(view, 18110) & MF_GRAYED);

    // "Outbox" for the device whose window shows the inbox switches that window
    const size_t walks = Walks(".4.2.1");
    HWND again = Open("Outbox");
    EXPECT_EQ(view, again);
    ASSERT_TRUE(h.WaitFor([&] { return Walks(".4.2.1") > walks; }));
    EXPECT_TRUE(h.WaitIdle(view));
    EXPECT_EQ("Viewdev - SMS Outbox", WindowText(view));
    // The list handle from before the switch is still used, so the view must keep its list control
    // and change only headers and rows.
    EXPECT_EQ((std::vector<std::string>{"", "Recipient", "Message", "Date", "State"}), Headers(list));
    EXPECT_EQ(MF_CHECKED, MenuState(view, 18112) & MF_CHECKED);
    EXPECT_EQ(static_cast<UINT>(-1), MenuState(view, 18114));  // no marks in the outbox menu
    // By list position: states 0, 1 and 3 have image 105, the others 101.
    const int images[] = {105, 105, 101, 105, 101, 101, 101, 101, 101, 101};
    auto states = Column(list, 4);
    ASSERT_EQ(10u, states.size()) << h.Trace();
    EXPECT_EQ("Unsent", states[0]);
    EXPECT_EQ("Sent", states[7]);
    EXPECT_EQ("Temporary error, delivery to the service center has failed", states[9]);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(images[i], viewtest::ItemImage(list, i)) << i;
}

TEST_F(SMSView, MarkReadInPassesOf32ThenOneRefresh)
{
    std::vector<Message> inbox;
    // 40 rows do not fit one pass of 32 and leave 8 for a second. The checks below look at the
    // combined result: 40 writes in index order and a single new walk.
    for (int i = 1; i <= 40; ++i)
        inbox.push_back({i, "+49", "m" + std::to_string(i), 7});
    ASSERT_TRUE(h.Start(Resets() + Box(".4.1.1", inbox))) << h.Error();
    HWND view = Open("Inbox");
    HWND list = ListOf(view);
    ASSERT_EQ(40, static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0))) << h.Trace();
    const size_t walks = Walks(".4.1.1");
    SelectAll(list);
    SendMessageA(view, WM_COMMAND, 18114, 0);
    // a second command while indexes are pending does nothing
    SendMessageA(view, WM_COMMAND, 18114, 0);
    // Waits for the refresh and not for the first write, because writes are still outstanding
    // after the first pass.
    ASSERT_TRUE(h.WaitFor([&] { return Walks(".4.1.1") > walks; })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i)
        expected.push_back(".1.3.6.1.4.1.32473.99.4.1.1.5." + std::to_string(i) + " integer 8");
    // An exact comparison, so a repeated write from the second command would fail it as much as a
    // missing one.
    EXPECT_EQ(expected, h.Sets());
    EXPECT_EQ(walks + 1, Walks(".4.1.1"));
    EXPECT_EQ(std::vector<std::string>(40, "Read"), Column(list, 4));

    // delete selection writes column 8 with 6
    h.ClearSets();
    // Item -1 addresses all items. With state still 0 under the mask this clears the whole
    // selection, then item 2 alone is selected. Positions count from 0, so it is the message with
    // index 3.
    LVITEMA lv = {};
    lv.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv));
    lv.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&lv));
    SendMessageA(view, WM_COMMAND, 18113, 0);
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    EXPECT_EQ((std::vector<std::string>{".1.3.6.1.4.1.32473.99.4.1.1.8.3 integer 6"}), h.Sets());
}

TEST_F(SMSView, CancelledPromptSendsNothingAndATypedLoginIsGone)
{
    std::vector<Message> inbox;
    // 33 is one more than a pass holds, so the second pass carries a single row and brings its own
    // prompt.
    for (int i = 1; i <= 33; ++i)
        inbox.push_back({i, "+49", "m", 8});
    ASSERT_TRUE(h.Start(Resets() + Box(".4.1.1", inbox))) << h.Error();
    ObjDevice* device = h.device();
    // Without a stored login the write has to ask for one.
    device->writeLogin = ObjWriteLogin{};
    HWND view = Open("Inbox");
    HWND list = ListOf(view);
    SelectAll(list);
    {
        DialogDriver prompt(kPrompt, DialogDriver::Press(IDCANCEL));
        SendMessageA(view, WM_COMMAND, 18115, 0);
        h.WaitFor([&] { return prompt.Found(); }, 15000);
        EXPECT_TRUE(prompt.Found());
    }
    // Keeps handling messages for a while, so that a write sent late would still be noticed.
    h.Pump(100);
    EXPECT_TRUE(h.Sets().empty());
    // the pending list was cleared: the next command collects again; one prompt per pass
    {
        // Each prompt has its own driver and scope, so the second Found can only come from a
        // dialog that appeared after the first one was answered.
        DialogDriver prompt(kPrompt, DialogDriver::Login(viewtest::kAdmin, viewtest::kPassword));
        SendMessageA(view, WM_COMMAND, 18115, 0);
        ASSERT_TRUE(h.WaitFor([&] { return prompt.Found(); }, 15000));
    }
    {
        DialogDriver prompt(kPrompt, DialogDriver::Login(viewtest::kAdmin, viewtest::kPassword));
        ASSERT_TRUE(h.WaitFor([&] { return prompt.Found(); }, 15000)) << h.Trace();
    }
    ASSERT_TRUE(h.WaitFor([&] { return h.Sets().size() == 33u; })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    // Command 18115 writes state 7, the reverse of 18114. That index 1 comes first shows the
    // collection began anew after the cancelled prompt.
    EXPECT_EQ(".1.3.6.1.4.1.32473.99.4.1.1.5.1 integer 7", h.Sets().front());
    EXPECT_EQ("", std::string(device->writeLogin.password));
    EXPECT_EQ("", std::string(device->writeLogin.administrator));
}

TEST_F(SMSView, BoxResetAndItsRefusal)
{
    ASSERT_TRUE(h.Start(Resets() + Box(".4.1.1", {{1, "+49", "m", 7}}))) << h.Error();
    HWND view = Open("Inbox");
    {
        DialogDriver question("Do you really want to delete the SMS inbox?", DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, 18110, 0);
        // Checked without waiting, because the question must be asked and answered inside
        // SendMessage. The write itself comes later and is waited for.
        EXPECT_TRUE(question.Found());
    }
    ASSERT_TRUE(h.WaitFor([&] { return !h.Sets().empty(); })) << h.Trace();
    EXPECT_TRUE(h.WaitIdle(view));
    EXPECT_EQ((std::vector<std::string>{".1.3.6.1.4.1.32473.99.4.3.0 string \"\""}), h.Sets());

    // a refused reset shows the failure box
    h.SetValues(Box(".4.1.1", {{1, "+49", "m", 7}}) + ".4.3.0 reply not-writable\n");
    // Created ahead of the question and outside its block, because the failure appears only after
    // the question is closed.
    DialogDriver failure("Messages could not be deleted.", DialogDriver::Press(IDOK));
    {
        DialogDriver question("Do you really want to delete the SMS inbox?", DialogDriver::Press(IDYES));
        SendMessageA(view, WM_COMMAND, 18110, 0);
        EXPECT_TRUE(question.Found());
    }
    EXPECT_TRUE(h.WaitFor([&] { return failure.Found(); }, 30000)) << h.Trace();
    EXPECT_NE(std::string::npos, h.Trace().find("Reset table failed:"));
}

TEST_F(SMSView, DatesFarApartSortInTheirOrder)
{
    std::string values = Resets() + Box(".4.1.1", {{1, "+491", "a", 7}, {2, "+492", "b", 7}, {3, "+493", "c", 7}});
    // 1900 plus 100 s, 2,000,000,000 s and 3,912,345,678 s: more than 2^31 s apart
    for (auto [row, time] : {std::pair<const char*, const char*>{".6.1 ", "100"}, {".6.3 ", "2000000000"}}) {
        // Must equal the text written by Box; if it is not found, replace throws out_of_range. The
        // space in ".6.1 " ends the index. Row 2 keeps 3912345678.
        const std::string line = std::string(".4.1.1") + row + "gauge 3912345678";
        values.replace(values.find(line), line.size(), std::string(".4.1.1") + row + "gauge " + time);
    }
    ASSERT_TRUE(h.Start(values)) << h.Error();
    HWND view = Open("Inbox");
    HWND list = ListOf(view);
    ASSERT_EQ(3u, Column(list, 1).size()) << h.Trace();
    // Ascending by time: 100, 2000000000, 3912345678. Rows 1 and 2 differ by 3912345578, which as
    // a signed 32-bit number is -382621718, so comparing by such a difference would turn their
    // order round.
    const std::vector<std::string> up = {"+491", "+493", "+492"}, down = {"+492", "+493", "+491"};
    viewtest::ClickHeader(view, 3);
    const std::vector<std::string> first = Column(list, 1);
    // Either direction is accepted for the first click on the date column; the second click must
    // give the opposite one.
    EXPECT_TRUE(first == up || first == down) << testing::PrintToString(first);
    viewtest::ClickHeader(view, 3);
    EXPECT_EQ(first == up ? down : up, Column(list, 1));
}

}  // namespace
