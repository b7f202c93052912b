// The antenna alignment window over the view harness: the check list and station walks of
// both link kinds, a measurement of the simulated device's signal sequence with what the
// value field, the tones and the companion DLL's histogram get, a time-out, the interval
// setting, closes during a measurement and during a station walk, and no DLL at all.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/skyradll.h"
#include "companion/skyra.h"
#include "source/zmobjdev.h"
#include "support/testsupport.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "views/ZmCP2PAdjust.h"
#include "views/ZmCP2PAdjust_res.h"
#include "viewharness.h"

using viewtest::ViewHarness;
using viewtest::WindowText;

namespace {

// Kind 1: two access points, the first with a name; kind 2: two links with a 6-byte and a
// 4-byte index.
const char kValues[] =
    ".4.1.1.1.1 integer 1\n.4.1.1.1.2 integer 2\n"
    ".4.1.1.2.1 string 02c0de112233\n.4.1.1.2.2 string 02c0de445566\n"
    ".4.1.1.5.1 seq:integer 40|80|60|0\n.4.1.1.5.2 integer 10\n"
    ".4.1.1.28.1 string Roof-North\n.4.1.1.28.2 string\n"
    ".4.2.1.3.0.16.32.48.64.80 string wds1\n.4.2.1.3.10.0.0.1 string wds2\n"
    ".4.2.1.4.0.16.32.48.64.80 integer 55\n.4.2.1.4.10.0.0.1 integer 7\n";

// ---- what the window plays and shows ------------------------------------------------------

std::vector<std::string> g_sounds;
// The dialog opened last. The sound sink gets no window handle, so the recorder finds the pause
// through this; with several windows open it is the newest one's.
HWND g_dialog = nullptr;

CCreateWndP2PAdjust* Object(HWND dialog)
{
    return CDlgBase::From<CCreateWndP2PAdjust>(dialog);
}

// "BEEPLOW loop", "stop", and "BEEPHIGH <pause>" with the pause in force when it sounds.
void RecordSound(const char* name, const void* wave, bool loop)
{
    // A call without a name or a wave is how the window ends a sound.
    if (!name || !wave) {
        g_sounds.push_back("stop");
        return;
    }
    std::string entry = name;
    if (loop)
        entry += " loop";
    CCreateWndP2PAdjust* object = Object(g_dialog);
    if (!loop && object)
        entry += " " + std::to_string(object->Data().pause);
    g_sounds.push_back(entry);
}
// The sink is registered by address, so it is a constant that lives as long as the program.
const P2PSoundSink kRecorder = {RecordSound};

// Every text the value field is given.
std::vector<std::string> g_texts;
LRESULT CALLBACK ValueTexts(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    // Other messages and a null text are passed on unrecorded.
    if (msg == WM_SETTEXT && lParam) {
        // the subclass sees the message in its wide form
        char text[256] = "";
        // The window's own form decides how lParam is read. A wide "40 40" read as bytes would end
        // after the first character, since its second byte is zero.
        if (IsWindowUnicode(window))
            WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(lParam), -1, text, sizeof text, nullptr,
                                nullptr);
        else
            lstrcpynA(text, reinterpret_cast<const char*>(lParam), sizeof text);
        g_texts.push_back(text);
    }
    // The message has to go on, or the field would not take the text that was recorded.
    return DefSubclassProc(window, msg, wParam, lParam);
}

// The values for the scripted peer: whole OIDs, no sequences.
std::string PeerValues()
{
    // Dropping the sequence line leaves the first access point without a signal value, while its
    // address and name stay. Tests that measure against the peer therefore use the second station,
    // whose signal is 10.
    std::string values;
    std::istringstream lines(kValues);
    for (std::string line; std::getline(lines, line);)
        if (line.find("seq:") == std::string::npos)
            values += std::string(viewtest::kArc) + line + "\n";
    return values;
}

std::string Params(const std::vector<std::string>& items)
{
    // The items follow each other with a zero after each, and one more zero ends the list: "Type"
    // and "Other" become Type\0Other\0\0. Names and values alternate.
    std::string list;
    for (const std::string& item : items)
        list += item + '\0';
    return list + '\0';
}

std::vector<std::string> ComboItems(HWND dialog)
{
    std::vector<std::string> items;
    const int count = static_cast<int>(SendDlgItemMessageA(dialog, IDC_P2P_STATIONS, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer size, so the items must stay below 256 characters including
        // the terminator.
        char text[256] = "";
        SendDlgItemMessageA(dialog, IDC_P2P_STATIONS, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Shown as far as the dialog goes (the harness keeps its windows hidden).
bool Shown(HWND dialog, int id)
{
    // IsWindowVisible would say no for each control here, because it also asks the hidden parents.
    // The control's own style bit is what the dialog sets.
    return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

void Click(HWND dialog, int id)
{
    // The click is sent, not posted: the dialog has handled it when this returns, so the next line
    // of a test may check the controls.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::vector<std::string> Prefix(const std::vector<std::string>& all, size_t n)
{
    // Cutting at the vector's size keeps the range valid when fewer entries came; the comparison
    // then fails in the ordinary way. Tests compare a prefix because a running measurement keeps
    // adding entries.
    return std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())));
}

bool Has(const std::vector<std::string>& all, const std::string& entry)
{
    for (const std::string& e : all)
        if (e == entry)
            return true;
    return false;
}

class P2PAdjust : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a single test in the same process, so what an earlier one recorded
        // has to go first.
        g_sounds.clear();
        g_texts.clear();
        g_dialog = nullptr;
        xP2PAdjustSetSoundSink(&kRecorder);
        log_ = h.dir().file("calls.txt");
        // The variable names the file that Calls reads back. It has to be set before a window
        // loads the DLL and calls it.
        SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, log_.c_str());
        // The harness directory joins the DLL search path. Whether a skyra.dll is found there
        // depends on Start.
        SetDllDirectoryA(h.dir().path().c_str());
    }
    void TearDown() override
    {
        // TearDown runs even when a test stopped at a failed ASSERT, so a measurement may still be
        // going on. The windows have to be gone before the sink and the settings they use are
        // taken away.
        CListWindow& windows = xPluginWindowList(PLUGIN_KIND_P2PADJUST);
        windows.CloseWindows(h.main(), WNDLIST_ANY_DEVICE);
        // A window that is measuring or walking closes later than asked, so the test waits until
        // the list is empty.
        EXPECT_TRUE(h.WaitFor([&] { return windows.GetCount() == 0; }, 30000));
        xP2PAdjustSetSoundSink(nullptr);
        SetEnvironmentVariableA(SKYRA_CALL_LOG_VARIABLE, nullptr);
        SetDllDirectoryA(nullptr);
    }

    void Start(bool dll = true)
    {
        // Without the copy the harness directory holds no DLL, which is how the last but one test
        // gets a system without it. A failed ASSERT leaves this method but not the test that
        // called it.
        if (dll) {
            ASSERT_TRUE(CopyFileA(skytest::BinaryPath("companion/skyra.dll").c_str(),
                                  h.dir().file("skyra.dll").c_str(), FALSE));
        }
        ASSERT_TRUE(h.Start(kValues)) << h.Error();
    }
    // A new window of the device through the dispatcher, its value field recorded.
    HWND Open(ObjDevice* device, const std::vector<std::string>& params = {})
    {
        CListWindow& windows = xPluginWindowList(PLUGIN_KIND_P2PADJUST);
        const uint32_t before = windows.GetCount();
        // The list lives in a local string, so the pointer passed on is valid for the whole
        // command. Without parameters a null is passed instead of an empty list.
        std::string list = Params(params);
        xPluginDevCommandRun(h.main(), device, "P2PAdjust", "OpenView", params.empty() ? nullptr : list.c_str(),
                             nullptr, nullptr);
        // The count must have grown by exactly one. Otherwise no new window came, and an older one
        // of the same device must not be returned in its place.
        if (windows.GetCount() != before + 1)
            return nullptr;
        HWND dialog = nullptr;
        // A device can have several of these windows. The search goes on from the last hit until
        // nothing more is found, and the last match is taken as the new window.
        for (HWND w = windows.FindWindowA(h.main(), nullptr, device); w; w = windows.FindWindowA(h.main(), w, device))
            dialog = w;
        g_dialog = dialog;
        // The field is watched from here on, so texts set while the dialog was being built are not
        // recorded and the first entry comes from the measurement.
        SetWindowSubclass(GetDlgItem(dialog, IDC_P2P_VALUE), ValueTexts, 1, 0);
        return dialog;
    }
    // The check list up to the walk's end.
    bool ReadStations(HWND dialog)
    {
        // The box is a toggle, so it must be unchecked before: a click on a checked one takes the
        // step back and starts no walk. The second box becoming available marks the walk's end.
        Click(dialog, IDC_P2P_CONFIGURED);
        return h.WaitFor([&] { return Enabled(dialog, IDC_P2P_STATION_OK); });
    }
    // The check list worked through with the station at row.
    void Confirm(HWND dialog, int row)
    {
        ASSERT_TRUE(ReadStations(dialog)) << h.Trace();
        // CB_SETCURSEL sends the dialog no notification. The row therefore counts only because the
        // dialog reads the selection when the second box is clicked, so this order must stay.
        SendDlgItemMessageA(dialog, IDC_P2P_STATIONS, CB_SETCURSEL, row, 0);
        Click(dialog, IDC_P2P_STATION_OK);
        Click(dialog, IDC_P2P_ALIGNED);
        ASSERT_TRUE(Enabled(dialog, IDC_P2P_START));
    }
    // Also false when the dialog has no object, so it may be asked while a window is going away.
    bool Measuring(HWND dialog) { return Object(dialog) && Object(dialog)->Data().measurement; }
    bool WaitTexts(size_t n)
    {
        // The count is a lower bound, since more values can arrive between two looks.
        return h.WaitFor([&] { return g_texts.size() >= n; }, 30000);
    }
    // The companion DLL's calls: the export and its arguments after the handle.
    std::vector<std::vector<std::string>> Calls(const char* name)
    {
        // Each line is split at blanks and quotes are kept, so a quoted title spans several
        // arguments. The handle is read and dropped, which means calls for different windows
        // cannot be told apart.
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(skytest::ReadFile(log_));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::istringstream words(line);
            std::string export_, handle, word;
            words >> export_ >> handle;
            if (export_ != name)
                continue;
            std::vector<std::string> args;
            while (words >> word)
                args.push_back(word);
            calls.push_back(args);
        }
        return calls;
    }
    std::vector<std::string> Appended(const char* series)
    {
        // An append has two arguments, the value and then the series. Series "0" gets the signal
        // and "1" the maximum so far.
        std::vector<std::string> values;
        for (const auto& args : Calls("HistogramAppend"))
            if (args.size() == 2 && args[1] == series)
                values.push_back(args[0]);
        return values;
    }

    ViewHarness h{"P2PViews.dsc", "P2PDev"};
    std::string log_;
};

// ---- pure parts ----------------------------------------------------------------------------

TEST(P2PAdjustParts, KindOfTheTypeParameter)
{
    // Names and values match in upper or lower case, and the first Type counts when there are two.
    // No list, an unknown value or one that merely begins with WDSLinks gives kind 1.
    const struct {
        std::vector<std::string> params;
        int kind;
    } cases[] = {
        {{}, 1},
        {{"Type", "InterpointAP"}, 1},
        {{"type", "wdslinks"}, 2},
        {{"TYPE", "WDSLINKS"}, 2},
        {{"Type", "Other"}, 1},
        {{"Name", "x", "Type", "WDSLinks", "Type", "InterpointAP"}, 2},
        {{"Type", "WDSLinksAndMoreThan15"}, 1},
    };
    for (const auto& c : cases) {
        std::string list = Params(c.params);
        EXPECT_EQ(c.kind, P2PAdjustKindOf(c.params.empty() ? nullptr : list.c_str())) << list;
    }
}

TEST(P2PAdjustParts, BeepPauseAndIndexTexts)
{
    // The pause grows with the distance from the maximum, 1900 * (maximum - signal) / maximum: for
    // 60 of 80 that is 1900 * 20 / 80 = 475, and for no signal the full 1900.
    EXPECT_EQ(475u, P2PAdjustBeepPause(60, 80));
    EXPECT_EQ(1900u, P2PAdjustBeepPause(0, 80));
    EXPECT_EQ(633u, P2PAdjustBeepPause(2, 3));  // 633.33 truncated

    VarValue number, big, ip, text, mac, four, other;
    number.SetNumber(4000000000u);
    big.type = VAR_UINT64;
    // High and low word of 1 make 4294967296 + 1, so dropping the high word would show as "1".
    big.u.num64.low = 1;
    big.u.num64.high = 1;
    ip.type = VAR_IPADDR;
    const uint8_t address[4] = {192, 168, 1, 2};
    std::memcpy(ip.u.ip, address, 4);
    text.SetText("link-a");
    const uint8_t six[6] = {0x02, 0xc0, 0xde, 0x0b, 0xcd, 0xef};
    mac.SetOctets(six, 6);
    const uint8_t bytes4[4] = {0x0a, 0x00, 0x00, 0x01};
    four.SetOctets(bytes4, 4);
    other.SetOctets("abc", 3);
    EXPECT_EQ("4000000000", P2PAdjustIndexText(number));
    EXPECT_EQ("4294967297", P2PAdjustIndexText(big));
    EXPECT_EQ("192.168.1.2", P2PAdjustIndexText(ip));
    EXPECT_EQ("link-a", P2PAdjustIndexText(text));
    // Six bytes are written as lower-case hex with leading zeros kept.
    EXPECT_EQ("02c0de0bcdef", P2PAdjustIndexText(mac));
    // Four bytes read as one number with the first byte highest: 10 * 16777216 + 1 = 167772161,
    // not as a dotted address. Other lengths are taken as characters.
    EXPECT_EQ("167772161", P2PAdjustIndexText(four));
    EXPECT_EQ("abc", P2PAdjustIndexText(other));
}

// ---- the window ----------------------------------------------------------------------------

TEST_F(P2PAdjust, OpensForADeviceOnlyWithANewWindowEachTime)
{
    Start();
    HWND dialog = Open(h.device());
    ASSERT_NE(nullptr, dialog) << h.Trace();
    const std::string title = WindowText(dialog);
    EXPECT_NE(std::string::npos, title.find(" - Adjusting Point-to-Point WLAN Antennas")) << title;
    EXPECT_EQ("Start", WindowText(GetDlgItem(dialog, IDC_P2P_START)));
    // Before a walk the list holds this one placeholder, in the English dialog too.
    EXPECT_EQ((std::vector<std::string>{"Keine MAC-Adresse vorhanden"}), ComboItems(dialog));
    EXPECT_TRUE(Shown(dialog, IDC_P2P_LABEL_AP));
    EXPECT_FALSE(Shown(dialog, IDC_P2P_LABEL_WDS));
    for (int id : {IDC_P2P_STATION_OK, IDC_P2P_STATIONS, IDC_P2P_ALIGNED, IDC_P2P_START, IDC_P2P_STOP})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_CONFIGURED));
    EXPECT_TRUE(Object(dialog)->HasHistogram());
    const auto init = Calls("HistogramInit");
    ASSERT_EQ(1u, init.size());
    // One quoted title arrives as four words here, because Calls splits at blanks.
    EXPECT_EQ((std::vector<std::string>{"\"Time\"", "\"Link", "signal", "strength", "(%)\""}), init[0]);

    // the digits at 70 % of the field's height
    HWND value = GetDlgItem(dialog, IDC_P2P_VALUE);
    RECT rc;
    GetWindowRect(value, &rc);
    LOGFONTA font = {};
    GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(value, WM_GETFONT, 0, 0)), sizeof font, &font);
    HDC dc = GetDC(value);
    // Seven tenths of the height in pixels are taken as points and converted with the screen's
    // resolution; the minus sign makes it a character height. A field 50 pixels high at 96 dpi
    // gives 35 * 96 / 72, rounded to 47, so -47.
    EXPECT_EQ(-MulDiv((rc.bottom - rc.top) * 7 / 10, GetDeviceCaps(dc, LOGPIXELSY), 72), font.lfHeight);
    ReleaseDC(value, dc);

    HWND second = Open(h.device());
    ASSERT_NE(nullptr, second);
    EXPECT_NE(dialog, second);
    // Each window holds a use of the DLL of its own, so two windows count as 2.
    EXPECT_EQ(2, xSkyraDllUseCount());

    // without a device no window
    EXPECT_EQ(nullptr, xP2PAdjustDevViewShow(h.main(), nullptr, "x", nullptr, 0));
    EXPECT_NE(std::string::npos, h.Trace().find("Missing device structure!"));
    EXPECT_EQ(2u, xPluginWindowList(PLUGIN_KIND_P2PADJUST).GetCount());

    // the German dialog keeps the station list's item
    xUtilSetResLanguage(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    HWND german = Open(h.device());
    // The language is set back before the result is checked. A failing ASSERT would otherwise
    // leave the German resources in force for the tests that follow.
    xUtilSetResLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(nullptr, german);
    EXPECT_NE(std::string::npos, WindowText(german).find(" - Point-to-Point-WLAN-Antennen ausrichten"));
    EXPECT_EQ("Stopp", WindowText(GetDlgItem(german, IDC_P2P_STOP)));
    EXPECT_EQ((std::vector<std::string>{"Keine MAC-Adresse vorhanden"}), ComboItems(german));

    // No walk or measurement is running, so the windows close within the call and nothing has to
    // be waited for. Three destroyed histograms and a use count of 0 show that each window gave
    // back what it took.
    xPluginWindowList(PLUGIN_KIND_P2PADJUST).CloseWindows(h.main(), WNDLIST_ANY_DEVICE);
    EXPECT_EQ(0u, xPluginWindowList(PLUGIN_KIND_P2PADJUST).GetCount());
    EXPECT_EQ(3u, Calls("HistogramDestroy").size());
    EXPECT_EQ(0, xSkyraDllUseCount());
}

TEST_F(P2PAdjust, CheckListAndTheStationsOfAnAccessPointLink)
{
    Start();
    HWND dialog = Open(h.device());
    ASSERT_NE(nullptr, dialog);

    // a link without stations: the second step cannot be checked
    std::string empty;
    std::istringstream lines(kValues);
    // The rows of the first kind are left out and those of the second kept, so the walk finds a
    // device that answers but has no access point.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(".4.1.", 0) != 0)
            empty += line + "\n";
    h.SetValues(empty);
    ASSERT_TRUE(ReadStations(dialog)) << h.Trace();
    EXPECT_TRUE(ComboItems(dialog).empty());
    Click(dialog, IDC_P2P_STATION_OK);
    // The click does not stick: without a station to choose, the box is cleared again and the
    // third step stays closed.
    EXPECT_FALSE(Checked(dialog, IDC_P2P_STATION_OK));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_ALIGNED));

    // read again: column 28 replaces column 2 when it has a text; the first is chosen
    Click(dialog, IDC_P2P_CONFIGURED);
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STATION_OK));
    h.SetValues(kValues);
    ASSERT_TRUE(ReadStations(dialog)) << h.Trace();
    EXPECT_TRUE(Checked(dialog, IDC_P2P_CONFIGURED));
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_CONFIGURED));
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_STATIONS));
    // The first access point has a name in column 28 and shows it. The second one's is empty, so
    // its address from column 2 stays.
    EXPECT_EQ((std::vector<std::string>{"Roof-North", "02c0de445566"}), ComboItems(dialog));
    EXPECT_NE(std::string::npos, h.Requests().find("getnext .1.3.6.1.4.1.32473.99.4.1.1.28")) << h.Requests();

    SendDlgItemMessageA(dialog, IDC_P2P_STATIONS, CB_SETCURSEL, 1, 0);
    Click(dialog, IDC_P2P_STATION_OK);
    EXPECT_TRUE(Checked(dialog, IDC_P2P_STATION_OK));
    // A confirmed station locks the list, so the choice cannot change while the later steps rest
    // on it.
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STATIONS));
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_ALIGNED));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_START));
    Click(dialog, IDC_P2P_ALIGNED);
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_START));
    // Start follows the third box both ways, so the check list cannot be left half undone with
    // Start still open.
    Click(dialog, IDC_P2P_ALIGNED);
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_START));
    Click(dialog, IDC_P2P_ALIGNED);

    // taking the first step back undoes the others
    Click(dialog, IDC_P2P_CONFIGURED);
    EXPECT_FALSE(Checked(dialog, IDC_P2P_STATION_OK));
    EXPECT_FALSE(Checked(dialog, IDC_P2P_ALIGNED));
    for (int id : {IDC_P2P_STATION_OK, IDC_P2P_STATIONS, IDC_P2P_ALIGNED, IDC_P2P_START, IDC_P2P_STOP})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
}

TEST_F(P2PAdjust, SignalSequenceGivesMaximaTonesAndHistogram)
{
    Start();
    HWND dialog = Open(h.device());
    ASSERT_NE(nullptr, dialog);
    // The tone is chosen before Start because the box is locked while a measurement runs.
    Click(dialog, IDC_P2P_ACOUSTIC);
    Confirm(dialog, 0);
    Click(dialog, IDC_P2P_START);
    ASSERT_TRUE(Measuring(dialog));
    for (int id : {IDC_P2P_CONFIGURED, IDC_P2P_STATION_OK, IDC_P2P_ALIGNED, IDC_P2P_ACOUSTIC, IDC_P2P_START, IDCANCEL})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_STOP));

    ASSERT_TRUE(WaitTexts(4)) << h.Trace();
    // Each text is the signal and the highest signal so far, both padded to two places. The
    // maximum stays at 80 when the signal falls to 60 and 0.
    EXPECT_EQ((std::vector<std::string>{"40 40", "80 80", "60 80", " 0 80"}), Prefix(g_texts, 4));
    EXPECT_EQ(80u, Object(dialog)->Data().maximum);
    EXPECT_EQ(1900u, Object(dialog)->Data().pause);
    // the steady low tone for 40 and 80, beeps 475 ms apart from 60 on, 1900 ms from 0 on
    ASSERT_GE(g_sounds.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"BEEPLOW loop", "stop", "BEEPHIGH 475"}), Prefix(g_sounds, 3));
    // The beep for 60 may sound several times before the pause for 0 takes over, so the entry is
    // searched for and not expected at a fixed place.
    EXPECT_TRUE(h.WaitFor([] { return Has(g_sounds, "BEEPHIGH 1900"); }, 30000));

    Click(dialog, IDC_P2P_STOP);
    // Stop is a request: until the measurement has really ended, neither Start nor Stop is
    // available, so a second one cannot begin beside it.
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_START));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STOP));
    ASSERT_TRUE(h.WaitFor([&] { return !Measuring(dialog); }, 30000));
    EXPECT_EQ("stop", g_sounds.back());
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_START));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STOP));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));

    // The histogram gets the same pairs as the value field, with the signal and the maximum as
    // separate series.
    EXPECT_EQ((std::vector<std::string>{"40", "80", "60", "0"}), Prefix(Appended("0"), 4));
    EXPECT_EQ((std::vector<std::string>{"40", "80", "80", "80"}), Prefix(Appended("1"), 4));
    EXPECT_EQ(1u, Calls("HistogramReset").size());
    EXPECT_NE(std::string::npos, h.Requests().find("get .1.3.6.1.4.1.32473.99.4.1.1.5.1")) << h.Requests();
}

TEST_F(P2PAdjust, WdsLinksInLowerCaseOpenTheSecondKind)
{
    Start();
    HWND dialog = Open(h.device(), {"type", "wdslinks"});
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(Shown(dialog, IDC_P2P_LABEL_WDS));
    EXPECT_FALSE(Shown(dialog, IDC_P2P_LABEL_AP));
    const auto init = Calls("HistogramInit");
    ASSERT_EQ(1u, init.size());
    // The second word is enough to tell this kind's title from "Link signal strength (%)" of the
    // first.
    EXPECT_EQ("\"Rx", init[0].at(1));
    Confirm(dialog, 1);
    EXPECT_EQ((std::vector<std::string>{"001020304050", "167772161"}), ComboItems(dialog));
    EXPECT_NE(std::string::npos, h.Requests().find("getnext .1.3.6.1.4.1.32473.99.4.2.1.3")) << h.Requests();
    // The first kind's table must not be asked at all.
    EXPECT_EQ(std::string::npos, h.Requests().find("99.4.1.1")) << h.Requests();
    Click(dialog, IDC_P2P_START);
    ASSERT_TRUE(WaitTexts(1)) << h.Trace();
    // Padding to two places makes this a blank and 7, a separating blank, then a blank and 7
    // again.
    EXPECT_EQ(" 7  7", g_texts[0]);
}

TEST_F(P2PAdjust, IntervalFromTheIniFile)
{
    Start();
    // Values below 250 are raised to 250, as 100 shows, while 251 is taken as it is. A missing
    // entry gives 500.
    const struct {
        const char* value;
        uint32_t interval;
    } cases[] = {{"100", 250}, {nullptr, 500}, {"1000", 1000}, {"250", 250}, {"251", 251}};
    for (const auto& c : cases) {
        // A null value removes the entry, which makes the second case the one without a setting.
        WritePrivateProfileStringA("Options", "P2PAdjustIntervall", c.value, h.ini().c_str());
        HWND dialog = Open(h.device());
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(c.interval, Object(dialog)->Data().interval) << (c.value ? c.value : "missing");
        SendMessageA(dialog, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(dialog));
    }
}

TEST_F(P2PAdjust, ATimeOutEndsTheMeasurement)
{
    Start();
    skytest::WriteFile(h.dir().file("peer.values"), PeerValues());
    // the walk's three requests and one Get answered, then silence
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")),
                               R"(["answer","answer","answer","answer","drop","drop","drop","drop","drop","drop"])", 90);
    ASSERT_TRUE(peer.Start());
    HWND dialog = Open(h.AddDevice(h.main(), peer.port(), false));
    ASSERT_NE(nullptr, dialog);
    // The second station is used because the peer's values hold no signal for the first.
    Confirm(dialog, 1);
    Click(dialog, IDC_P2P_START);
    ASSERT_TRUE(WaitTexts(1)) << h.Trace();
    EXPECT_EQ("10 10", g_texts[0]);
    // Stop is not pressed here: the missing answer alone ends the measurement and gives the
    // buttons back.
    EXPECT_TRUE(h.WaitFor([&] { return !Measuring(dialog); }, 30000)) << h.Trace();
    EXPECT_TRUE(Enabled(dialog, IDC_P2P_START));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STOP));
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
}

TEST_F(P2PAdjust, ClosingDuringTheMeasurementEndsItFirst)
{
    Start();
    HWND dialog = Open(h.device());
    ASSERT_NE(nullptr, dialog);
    Confirm(dialog, 0);
    Click(dialog, IDC_P2P_START);
    // The first shown value proves that the measurement is under way, so the close really meets a
    // running one.
    ASSERT_TRUE(WaitTexts(1)) << h.Trace();
    SendMessageA(dialog, WM_CLOSE, 1, 0);
    // The close is noted and put off; the window must stay until the measurement has ended,
    // because that still works on the window's data.
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(Object(dialog)->Data().measurement->closePending);
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }, 30000)) << h.Trace();
    EXPECT_EQ(0u, xPluginWindowList(PLUGIN_KIND_P2PADJUST).GetCount());
    EXPECT_EQ(1u, Calls("HistogramDestroy").size());
    EXPECT_EQ(0, xSkyraDllUseCount());
}

// The end of the walk and the destruction of the watched dialog, in their order.
std::vector<std::string> g_order;
// The hooks below see the messages of each window on the thread, so they filter by this handle.
HWND g_watched = nullptr;
LRESULT CALLBACK WatchGet(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // PM_REMOVE keeps a message that was merely looked at from being counted twice. This hook sees
    // posted messages only, which is how the walk reports its end.
    if (code >= 0 && wParam == PM_REMOVE && msg->hwnd == g_watched && msg->message == WM_APP_P2P_STATIONS_DONE)
        g_order.push_back("walk ended");
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
// WM_DESTROY is sent and does not pass through the message queue, so a second kind of hook is
// needed to see it.
LRESULT CALLBACK WatchCall(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code >= 0 && msg->hwnd == g_watched && msg->message == WM_DESTROY)
        g_order.push_back("destroyed");
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(P2PAdjust, ClosingDuringTheStationWalkWaitsForItsEnd)
{
    Start();
    skytest::WriteFile(h.dir().file("peer.values"), PeerValues());
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")),
                               R"(["delay:700","delay:700","delay:700"])", 90);
    ASSERT_TRUE(peer.Start());
    HWND dialog = Open(h.AddDevice(h.main(), peer.port(), false));
    ASSERT_NE(nullptr, dialog);
    Click(dialog, IDC_P2P_CONFIGURED);
    // A GetNextRequest (161) in the log means that the walk is waiting for its first delayed
    // answer, so the close falls into the middle of it.
    ASSERT_TRUE(h.WaitFor([&] { return peer.RequestLog().find("\"type\": 161") != std::string::npos; }));

    g_order.clear();
    g_watched = dialog;
    // Both hooks are limited to this thread, on which the dialog and the test run. They are
    // removed before the order is checked.
    HHOOK get = SetWindowsHookExA(WH_GETMESSAGE, WatchGet, nullptr, GetCurrentThreadId());
    HHOOK call = SetWindowsHookExA(WH_CALLWNDPROC, WatchCall, nullptr, GetCurrentThreadId());
    SendMessageA(dialog, WM_CLOSE, 1, 0);
    EXPECT_TRUE(IsWindow(dialog));  // the walk still runs
    EXPECT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }, 30000)) << h.Trace();
    UnhookWindowsHookEx(get);
    UnhookWindowsHookEx(call);
    // The reverse order would mean that the walk's end was posted to a window already gone.
    EXPECT_EQ((std::vector<std::string>{"walk ended", "destroyed"}), g_order);
    EXPECT_EQ(0u, xPluginWindowList(PLUGIN_KIND_P2PADJUST).GetCount());
}

TEST_F(P2PAdjust, WithoutTheDllItMeasuresAndBeeps)
{
    Start(false);
    HWND dialog = Open(h.device());
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(Object(dialog)->HasHistogram());
    EXPECT_NE(std::string::npos, h.Trace().find("The skyra.dll isn't present on the system!"));
    Click(dialog, IDC_P2P_ACOUSTIC);
    Confirm(dialog, 0);
    Click(dialog, IDC_P2P_START);
    ASSERT_TRUE(WaitTexts(3)) << h.Trace();
    // The field and the tones give the same start of the sequence as with the DLL; the histogram
    // is the one part that is missing.
    EXPECT_EQ((std::vector<std::string>{"40 40", "80 80", "60 80"}), Prefix(g_texts, 3));
    EXPECT_EQ((std::vector<std::string>{"BEEPLOW loop", "stop", "BEEPHIGH 475"}), Prefix(g_sounds, 3));
    EXPECT_EQ(0, xSkyraDllUseCount());
}

TEST_F(P2PAdjust, ALinkWithoutOidsStartsNoWalk)
{
    Start();
    ObjDevice* bare = h.AddDevice(h.main(), h.agentPort(), false, "P2PBareDev");
    HWND dialog = Open(bare);
    ASSERT_NE(nullptr, dialog);
    Click(dialog, IDC_P2P_CONFIGURED);
    h.Pump(100);
    EXPECT_NE(std::string::npos, h.Trace().find("Missing OIDs!"));
    EXPECT_FALSE(Enabled(dialog, IDC_P2P_STATION_OK));
    // An empty log also shows that opening the window asks the device nothing; the missing OIDs
    // are noticed before a request goes out.
    EXPECT_EQ("", h.Requests());
}

}  // namespace
