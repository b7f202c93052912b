// The add dialog of the volume budget view against the simulated device: the Gets with the
// peer as text index, the entry the Limit64 flag chooses, the 31-bit guard of the new limit,
// the activating SET and a refused activation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "util/umisc.h"
#include "views/ZmCVolumeBudgetAdd.h"
#include "views/zmVolumeBudget_res.h"
#include "viewharness.h"

using viewtest::ViewHarness;

namespace {

// "peer" as text index: its length, then one sub-identifier per character
const char kPeerIndex[] = ".4.112.101.101.114";
// The simulator's request log and Sets() show full OIDs, so the checks put this prefix before an
// entry, whereas the lines of Values() begin below it.
const char kArcText[] = ".1.3.6.1.4.1.32473.99";

// activate: the line of the activate object
std::string Values(const char* limit64, const char* limit32 = "300", const char* activate = ".3.5.0 string idle")
{
    // Both limits are served side by side with different defaults, so the number in the dialog
    // tells which entry was read: entry 6 holds the 64-bit limit, entry 3 the 32-bit one, and
    // entry 4 the additional volume of 100.
    return std::string(".3.4") + kPeerIndex + " gauge 100\n.3.6" + kPeerIndex + " c64 " + limit64 + "\n.3.3" +
           kPeerIndex + " gauge " + limit32 + "\n" + activate + "\n";
}

std::string Text(HWND dialog, int id)
{
    // Starts empty, so a field without text gives "". Anything beyond 127 characters would be cut.
    char text[128] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The digits of a field (the number format may group them).
std::string Digits(HWND dialog, int id)
{
    std::string digits;
    for (char c : Text(dialog, id))
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

class VolumeBudgetAdd : public ::testing::Test {
protected:
    // The add dialog of the action "Type Add, Peer peer" (more pairs after it are not read).
    HWND OpenByAction()
    {
        // Names and values each end with a zero, and one more zero ends the list. The zeros are
        // appended as single characters because a literal with embedded zeros would be cut at the
        // first one when turned into a string.
        const std::string pairs = std::string("Type") + '\0' + "Add" + '\0' + "Peer" + '\0' + "peer" + '\0' +
                                  "Limit64" + '\0' + "0" + '\0' + '\0';
        xPluginDevCommandRun(h.main(), h.device(), "VolumeBudget", "OpenView", pairs.c_str(), nullptr, nullptr);
        return Found();
    }
    HWND Found()
    {
        // EXPECT instead of ASSERT, since gtest's fatal checks can't be used in a function that
        // returns a value.
        HWND dialog = xVolumeBudgetAddWindows().FindWindowA(h.main(), nullptr, h.device());
        EXPECT_NE(nullptr, dialog);
        return dialog;
    }
    bool WaitLoaded(HWND dialog)
    {
        // Both conditions count: the new limit has a text once its parts are known, and the object
        // must have no request left, so that later checks of the log see the finished exchange.
        auto* object = CDlgBase::From<CCreateWndVolumeBudgetAdd>(dialog);
        return h.WaitFor([&] { return !Text(dialog, IDC_VOLUMEBUDGET_NEW_LIMIT).empty() && !object->Busy(); });
    }
    size_t Count(const std::string& what) const
    {
        // Counts matches that don't overlap, working on one copy of the log. The search steps on
        // by the length of the text, so the text must not be empty.
        const std::string log = h.Requests();
        size_t n = 0;
        for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    }
    ViewHarness h{"ViewsActions.dsc", "ViewsActionDev"};
};

TEST_F(VolumeBudgetAdd, GetsWithThePeerIndexThenActivate)
{
    ASSERT_TRUE(h.Start(Values("500"))) << h.Error();
    HWND dialog = OpenByAction();
    ASSERT_TRUE(WaitLoaded(dialog)) << h.Trace();
    char title[128] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_EQ("Viewdev - Activate additional volume budget", std::string(title));
    EXPECT_EQ("peer", Text(dialog, IDC_VOLUMEBUDGET_PEER));
    EXPECT_EQ("100", Text(dialog, IDC_VOLUMEBUDGET_ADDITIONAL));
    // Limit64 stayed 1: the 64-bit limit of entry 6, read after the additional volume
    EXPECT_EQ("500", Digits(dialog, IDC_VOLUMEBUDGET_LIMIT));
    // The new limit is the sum of the two fields above: 100 + 500 = 600.
    EXPECT_EQ("600", Digits(dialog, IDC_VOLUMEBUDGET_NEW_LIMIT));
    const std::string log = h.Requests();
    // The newline at the end ties the match to the whole OID; a longer one with the same beginning
    // would not be found.
    const size_t additional = log.find(std::string("get ") + kArcText + ".3.4" + kPeerIndex + "\n");
    const size_t limit = log.find(std::string("get ") + kArcText + ".3.6" + kPeerIndex + "\n");
    ASSERT_NE(std::string::npos, additional) << log;
    ASSERT_NE(std::string::npos, limit) << log;
    EXPECT_LT(additional, limit);
    // Searched without "get ", so a request of another kind for the 32-bit limit would be counted
    // too.
    EXPECT_EQ(0u, Count(std::string(".3.3") + kPeerIndex));
    EXPECT_TRUE(xUtilModelessIsRegistered(g_skyra.modeless, dialog));

    SendMessageA(dialog, WM_COMMAND, IDC_VOLUMEBUDGET_ACTIVATE, 0);
    ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); })) << h.Trace();
    // Comparing the whole vector also proves that one SET went out and no more. Its text carries
    // the peer and the additional volume of 100, not the sum of 600.
    EXPECT_EQ((std::vector<std::string>{std::string(kArcText) + ".3.5.0 string \"peer 100\""}), h.Sets());
    EXPECT_FALSE(xUtilModelessIsRegistered(g_skyra.modeless, dialog));
}

TEST_F(VolumeBudgetAdd, WithoutLimit64TheLimitOfEntry3)
{
    ASSERT_TRUE(h.Start(Values("500", "300"))) << h.Error();
    // Opened directly, because the action's Limit64 pair has no effect here; the false is what
    // selects entry 3, giving 300 + 100 = 400.
    ASSERT_NE(nullptr, xVolumeBudgetAddDevViewShow(h.main(), h.device(), "Viewdev", "peer", false, 1));
    HWND dialog = Found();
    ASSERT_TRUE(WaitLoaded(dialog)) << h.Trace();
    EXPECT_EQ("300", Digits(dialog, IDC_VOLUMEBUDGET_LIMIT));
    EXPECT_EQ("400", Digits(dialog, IDC_VOLUMEBUDGET_NEW_LIMIT));
    EXPECT_EQ(1u, Count(std::string("get ") + kArcText + ".3.3" + kPeerIndex + "\n"));
    EXPECT_EQ(0u, Count(std::string(".3.6") + kPeerIndex));
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
}

TEST_F(VolumeBudgetAdd, NewLimitStaysBelow2To31AndARefusedActivationKeepsTheDialog)
{
    struct Case {
        uint32_t current;
        uint64_t additional;
        bool fits;
    };
    // The sum may reach 2147483647: 2147483000 + 647 fits, 648 is one too many. The last two cases
    // catch 32-bit arithmetic, where 1 + 0xFFFFFFFF would wrap to 0 and 0x100000000 + 5 would
    // shrink to 5.
    for (const Case& c : {Case{0, 2147483647u, true}, Case{0, 2147483648u, false}, Case{2147483000u, 647, true},
                          Case{2147483000u, 648, false}, Case{1, 0xFFFFFFFFull, false},
                          Case{0, 0x100000000ull + 5, false}})
        EXPECT_EQ(c.fits, VolumeBudgetAddFits(c.current, c.additional)) << c.current << " + " << c.additional;

    // The activate entry answers a SET with an error, while the Gets still work and the dialog
    // loads as usual.
    ASSERT_TRUE(h.Start(Values("2147483000", "300", ".3.5.0 reply not-writable"))) << h.Error();
    HWND dialog = OpenByAction();
    ASSERT_TRUE(WaitLoaded(dialog)) << h.Trace();
    SetDlgItemTextA(dialog, IDC_VOLUMEBUDGET_ADDITIONAL, "647");
    // Read without waiting, so the dialog has to recalculate while the text is being set.
    EXPECT_EQ("2147483647", Digits(dialog, IDC_VOLUMEBUDGET_NEW_LIMIT));
    SetDlgItemTextA(dialog, IDC_VOLUMEBUDGET_ADDITIONAL, "648");
    // 648 would make 2147483648, so the field falls back to the last value that fitted and the sum
    // stays as it was.
    EXPECT_EQ("647", Text(dialog, IDC_VOLUMEBUDGET_ADDITIONAL));
    EXPECT_EQ("2147483647", Digits(dialog, IDC_VOLUMEBUDGET_NEW_LIMIT));

    SendMessageA(dialog, WM_COMMAND, IDC_VOLUMEBUDGET_ACTIVATE, 0);
    ASSERT_TRUE(h.WaitFor([&] {
        return h.Trace().find("Activate additional budget failed: peer:") != std::string::npos;
    })) << h.Trace();
    // Leaves time for a belated close, which the next check would then notice.
    h.Pump(100);
    EXPECT_TRUE(IsWindow(dialog));
    // The refused SET is listed too, and it carries 647, the value put back, not the rejected 648.
    EXPECT_EQ((std::vector<std::string>{std::string(kArcText) + ".3.5.0 string \"peer 647\""}), h.Sets());
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
}

}  // namespace
