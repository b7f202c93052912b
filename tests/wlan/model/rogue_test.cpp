// Rogue detection without devices: the value equality, merging sightings, the security check,
// times through the clock, the removal of old entries, the alarms and their mails, and the
// stored form of scanned APs and seen clients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rogue_testutil.h"
#include "source/trace_capture.h"

namespace {

using namespace roguetest;

// Equality must not depend on the order of the two values, so each pair is compared both ways.
// Across kinds, a 32-bit number equals an address whose first octet is its highest byte,
// 0x0a000001 and 10.0.0.1. A text equals a number only in its plain decimal form, "7" but not
// "07". Octets equal a text that spells them in hexadecimal digits, but no number and no address.
TEST(RogueValues, EqualityOfEveryPairOfKinds)
{
    const struct {
        VarValue a;
        VarValue b;
        bool equal;
    } cases[] = {
        {Num(7), Num(7), true},
        {Num(7), Num(8), false},
        {Num(7), Num64(7), true},
        {Num(7), Num64((uint64_t{1} << 32) | 7), false},
        {Num(0x0a000001), Ip(10, 0, 0, 1), true},
        {Num(0x0100000a), Ip(10, 0, 0, 1), false},
        {Num(7), Text("7"), true},
        {Num(7), Text("07"), false},
        {Num(7), Octets("\x07", 1), false},
        {Num64(uint64_t{1} << 32), Num64(uint64_t{1} << 32), true},
        {Num64(uint64_t{1} << 32), Num64(uint64_t{2} << 32), false},
        {Num64(4294967296ull), Text("4294967296"), true},
        {Num64(7), Ip(0, 0, 0, 7), false},
        {Num64(7), Octets("\x07", 1), false},
        {Ip(10, 0, 0, 1), Ip(10, 0, 0, 1), true},
        {Ip(10, 0, 0, 1), Ip(10, 0, 0, 2), false},
        {Ip(10, 0, 0, 1), Text("10.0.0.1"), true},
        {Ip(10, 0, 0, 1), Octets("\x0a\x00\x00\x01", 4), false},
        {Text("AES"), Text("AES"), true},
        {Text("AES"), Text("aes"), false},
        {Text("001122334401"), Octets("\x00\x11\x22\x33\x44\x01", 6), true},
        {Text("001122334402"), Octets("\x00\x11\x22\x33\x44\x01", 6), false},
        {Text(""), Octets("\x00\x00\x00", 3), false},  // an empty text never equals a non-empty octet string
        {Text(""), Octets("", 0), true},
        {Octets("ab", 2), Octets("ab", 2), true},
        {Octets("ab", 2), Octets("abc", 3), false},
        {Octets("ab", 2), Octets("ac", 2), false},
    };
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(xWlanValueEquals(c.a, c.b), c.equal) << "case " << i;
        EXPECT_EQ(xWlanValueEquals(c.b, c.a), c.equal) << "case " << i << " transposed";
        ++i;
    }
}

// Merging one sighting of the view's BSSID (times: now minus the age).
CScannedAPData* Merge(CScannedAPView& view, const char* scanner, uint32_t interfaceIndex, const char* ssid,
                      int encryption, uint32_t age, int band = 1, int mode = 0)
{
    ScanRow r("\x02\x11\x22\x33\x44\x01", interfaceIndex, ssid, encryption, band, 6, mode, 40, -92, "ap-a", age);
    // With null times the view works out the time of the sighting from g_now and the age, so a
    // test sets g_now before the call.
    return view.MergeScan(CRogueRecognition(nullptr, scanner, interfaceIndex), r.row.values, nullptr, nullptr);
}

// Starts the SNMP layer for each test and ends it after the host is destroyed. The host is created
// by the first call of Rig, not in SetUp; a test that needs it merely to exist calls Rig and drops
// the result.
class Rogue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(snmptest::InitOnFreePort(), 0); }
    void TearDown() override
    {
        rig.reset();
        xSnmpExit();
    }
    RogueHost& Rig()
    {
        if (!rig)
            rig.reset(new RogueHost());
        return *rig;
    }
    std::unique_ptr<RogueHost> rig;
};

// A view keeps one record for each scanner name, and beside the records the newest values and the
// very first and very last times. The steps build on each other, so changing the time or scanner
// of one changes what the later ones must find.
TEST_F(Rogue, MergingSightingsOfScanners)
{
    Rig();
    // Times are FILETIME counts of 100 nanoseconds, so 10000000 is one second and the next steps
    // are 10 seconds apart.
    uint64_t t0 = LocalTime(2026, 12, 26, 10, 0, 0);
    g_now = t0;
    CScannedAPView view("021122334401");
    CScannedAPData* a = Merge(view, "10.0.0.1", 0, "first", 3, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(view.GetVeryLastSeen().Get(), t0);
    EXPECT_EQ(view.GetVeryFirstSeen().Get(), t0);

    // a second scanner gives a second record and the newest values
    g_now = t0 + 10 * 10000000ull;
    CScannedAPData* b = Merge(view, "10.0.0.2", 1, "second", 3, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(view.GetRecords().GetCount(), 2u);
    EXPECT_STREQ(view.GetCurrent(SCAN_SSID).Text(), "second");
    EXPECT_STREQ(view.GetLastScanner(), "10.0.0.2");
    EXPECT_EQ(view.GetLastInterface(), 1u);

    // a sighting older than the very last seen changes only its record, whose last seen goes back
    g_now = t0 + 20 * 10000000ull;
    // The sighting is from t0 + 20 s less an age of 30 s, that is t0 - 10 s, before the very last
    // seen of t0 + 10 s. The record takes its time and name all the same, while its first seen
    // stays at t0 + 10 s, later than its last seen. The very first seen of the view stays at t0.
    EXPECT_EQ(Merge(view, "10.0.0.2", 1, "older", 3, 30), b);
    EXPECT_EQ(b->GetLastSeen().Get(), t0 - 10 * 10000000ull);
    EXPECT_STREQ(b->GetValue(SCAN_SSID).Text(), "older");
    EXPECT_EQ(view.GetVeryLastSeen().Get(), t0 + 10 * 10000000ull);
    EXPECT_STREQ(view.GetCurrent(SCAN_SSID).Text(), "second");
    EXPECT_EQ(b->GetFirstSeen().Get(), t0 + 10 * 10000000ull);

    // equal names share one record whatever their interfaces; the first interface stays
    g_now = t0 + 30 * 10000000ull;
    EXPECT_EQ(Merge(view, "10.0.0.1", 1, "third", 3, 0), a);
    EXPECT_EQ(view.GetRecords().GetCount(), 2u);
    EXPECT_EQ(a->GetInterface(), 0u);
    EXPECT_EQ(a->GetFirstSeen().Get(), t0);
    EXPECT_EQ(a->GetLastSeen().Get(), g_now);
    EXPECT_EQ(view.GetVeryLastSeen().Get(), g_now);
    EXPECT_EQ(view.GetVeryFirstSeen().Get(), t0);

    // given times are taken as they are; the very first seen goes back, never forward
    FILETIME early = xWlanFt(t0 - 3600 * 10000000ull), late = xWlanFt(t0 + 3600 * 10000000ull);
    // The age in this row has no effect because both times are passed. The last seen lies after
    // the current g_now and is accepted as given.
    ScanRow r("\x02\x11\x22\x33\x44\x01", 0, "restored", 3, 1, 6, 0, 40, -92, "ap-a", 2147483647);
    CScannedAPData* c =
        view.MergeScan(CRogueRecognition(nullptr, "10.0.0.3", 0), r.row.values, &early, &late);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(view.GetVeryFirstSeen().Get(), xWlanFt64(early));
    EXPECT_EQ(view.GetVeryLastSeen().Get(), xWlanFt64(late));
    EXPECT_STREQ(view.GetCurrent(SCAN_SSID).Text(), "restored");
}

// The flag is raised when a sighting differs from the one before in network name, encryption, band
// or 108 Mbps mode. A void value, be it in the older or the newer sighting, skips that comparison,
// so a parameter that was not reported does not count as changed.
TEST_F(Rogue, TheSecurityCheckComparesTheTwoNewestSightings)
{
    Rig();
    struct Sighting {
        const char* ssid;
        int encryption;  // -1: void
        int band;
        int mode;
    };
    const struct {
        const char* name;
        std::vector<Sighting> sightings;
        bool changed;
    } cases[] = {
        {"first sighting", {{"lab", 3, 1, 0}}, false},
        {"AES to None", {{"lab", 3, 1, 0}, {"lab", 0, 1, 0}}, true},
        {"unchanged", {{"lab", 3, 1, 0}, {"lab", 3, 1, 0}}, false},
        {"void encryption skipped", {{"lab", 3, 1, 0}, {"lab", -1, 1, 0}}, false},
        {"network name", {{"lab", 3, 1, 0}, {"lab2", 3, 1, 0}}, true},
        {"band", {{"lab", 3, 1, 0}, {"lab", 3, 2, 0}}, true},
        {"108 Mbps mode", {{"lab", 3, 1, 0}, {"lab", 3, 1, 1}}, true},
        {"void band skipped", {{"lab", 3, -1, 0}, {"lab", 3, 2, 0}}, false},
    };
    for (const auto& c : cases) {
        CScannedAPView view("021122334401");
        uint64_t t = LocalTime(2026, 12, 26, 9, 0, 0);
        for (const Sighting& s : c.sightings) {
            // Each sighting comes a minute after the last, because one older than the very last
            // seen would not reach the current values.
            g_now = t += 60 * 10000000ull;
            Merge(view, "10.0.0.1", 0, s.ssid, s.encryption, 0, s.band, s.mode);
        }
        EXPECT_EQ(view.IsChanged(), c.changed) << c.name;
    }

    // while "changed" is set the previous values keep the state of the first change
    CScannedAPView view("021122334401");
    g_now = LocalTime(2026, 12, 26, 9, 0, 0);
    Merge(view, "10.0.0.1", 0, "lab", 3, 0);
    g_now += 60 * 10000000ull;
    Merge(view, "10.0.0.2", 1, "lab", 0, 0);
    g_now += 60 * 10000000ull;
    Merge(view, "10.0.0.3", 0, "lab", 2, 0);
    EXPECT_TRUE(view.IsChanged());
    // The step from 3 to 0 fixed the previous value at 3. The later step to 2 moved the current
    // value alone, so the state before the first change can still be shown.
    EXPECT_EQ(xWlanValueNumber(view.GetPrevious(SCAN_ENCRYPTION)), 3u);
    EXPECT_EQ(xWlanValueNumber(view.GetCurrent(SCAN_ENCRYPTION)), 2u);
    // Scanner and interface are those of the sighting that raised the change, not of the newest
    // one, which came from 10.0.0.3.
    EXPECT_STREQ(view.GetLastScanner(), "10.0.0.2");
    EXPECT_EQ(view.GetLastInterface(), 1u);
}

// Ages of scanned APs are in seconds and ages of seen clients in minutes. A time worked out from a
// non-zero age is cut to the whole second, while age 0 gives the exact current time.
TEST_F(Rogue, AgesCountBackFromNow)
{
    Rig();
    g_now = LocalTime(2026, 12, 26, 10, 0, 30) + 1234567;  // with a fraction of a second
    CScannedAPView ap("021122334401");
    // 10:00:30 and a fraction, less 90 seconds, gives 09:59:00 with the fraction dropped.
    CScannedAPData* a = Merge(ap, "10.0.0.1", 0, "lab", 3, 90);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ClockText(a->GetFirstSeen().Get()), "09:59:00");
    EXPECT_EQ(a->GetLastSeen().Get(), LocalTime(2026, 12, 26, 9, 59, 0));
    EXPECT_NE(std::string(ap.GetVeryLastSeen().Text()), "");

    CSeenClientView client("02dead000001");
    // The age 2 is in minutes: 10:00:30 less 2 minutes is 09:58:30.
    SeenRow r("\x02\xde\xad\x00\x00\x01", 0, 33, 2, "corp");
    CSeenClientData* c =
        client.MergeScan(CRogueRecognition(nullptr, "10.0.0.1", 0), r.row.values, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetFirstSeen().Get(), LocalTime(2026, 12, 26, 9, 58, 30));
    EXPECT_EQ(c->GetLastSeen().Get(), LocalTime(2026, 12, 26, 9, 58, 30));

    // age 0 is now itself, fraction included
    SeenRow now("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    client.MergeScan(CRogueRecognition(nullptr, "10.0.0.2", 0), now.row.values, nullptr, nullptr);
    EXPECT_EQ(client.GetVeryLastSeen().Get(), g_now);
}

TEST_F(Rogue, OldEntriesAreRemovedAfterTheDeadline)
{
    RogueHost& rig = Rig();
    // The deadline counts in days. The options are set before the lists are built, whose deadline
    // is checked right after construction.
    rig.Option("RemoveOldEntriesRAPDDeadline", "1");
    rig.Option("RemoveOldEntriesRCDDeadline", "1");
    g_now = LocalTime(2026, 12, 26, 12, 0, 0);
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    CListSeenClients clients(rig.host->Hwnd(), nullptr);
    // 900000 milliseconds are 15 minutes, the period that holds before the timer has run;
    // afterwards it is 86400000, which is 24 hours.
    EXPECT_EQ(aps.GetRemovalPeriod(), 900000u);
    EXPECT_EQ(aps.GetDeadline(), 1u);

    // At noon on the 26th the entries are 12 hours and 1 minute old, within the deadline of one
    // day. At the later run they are 24 hours, 1 minute and 1 second old, past it.
    FILETIME lastNight = xWlanFt(LocalTime(2026, 12, 25, 23, 59, 0));
    CScannedAPView* view = new CScannedAPView("021122334401");
    ScanRow r("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 2147483647);
    view->MergeScan(CRogueRecognition(nullptr, "10.0.0.1", 0), r.row.values, &lastNight, &lastNight);
    // The group member is created and tied to the view by hand, because no scan feeds the list
    // here. The client view gets none, to show that its removal reports the missing member but
    // goes on.
    view->SetMember(rig.newAPs.AddGroupMemberRAPD(rig.host->Hwnd(), view, nullptr));
    ASSERT_TRUE(aps.AddScannedAPView(view));
    CSeenClientView* client = new CSeenClientView("02dead000001");
    SeenRow s("\x02\xde\xad\x00\x00\x01", 0, 33, 2147483647, "corp");
    client->MergeScan(CRogueRecognition(nullptr, "10.0.0.1", 0), s.row.values, &lastNight, &lastNight);
    ASSERT_TRUE(clients.AddSeenClientView(client));  // without member: removed all the same

    EXPECT_FALSE(aps.RemoveOldScannedAPs());
    EXPECT_FALSE(clients.RemoveOldSeenClients());
    EXPECT_EQ(aps.GetCount(), 1u);

    // the timer's run of tomorrow removes them, then it runs daily
    g_now = LocalTime(2026, 12, 27, 0, 0, 1);
    rig.host->commands.clear();
    // The callback is called directly instead of waiting for the timer; it receives the address of
    // the list as the timer id.
    CListScannedAPs::gCallbackTimerRemoveOldScannedAPs(rig.host->Hwnd(), WM_TIMER, reinterpret_cast<UINT_PTR>(&aps), 0);
    // Started after the run for the APs, so the message about a missing member can only come from
    // the removal of the client.
    TraceCapture trace;
    CListSeenClients::gCallbackTimerRemoveOldSeenClients(rig.host->Hwnd(), WM_TIMER,
                                                         reinterpret_cast<UINT_PTR>(&clients), 0);
    EXPECT_NE(trace.Text().find("Missing group member!"), std::string::npos);
    EXPECT_EQ(aps.GetCount(), 0u);
    EXPECT_EQ(clients.GetCount(), 0u);
    EXPECT_EQ(rig.newAPs.GetMembers()->GetCount(), 0u);
    EXPECT_EQ(aps.GetRemovalPeriod(), 86400000u);
    EXPECT_EQ(clients.GetRemovalPeriod(), 86400000u);
    rig.Pump();
    EXPECT_EQ(rig.Count(IDM_WLAN_RAPD_CHANGED), 1u);
    EXPECT_EQ(rig.Count(IDM_WLAN_RCD_CHANGED), 1u);
}

// Removal works only with the switch absent or exactly 1 and a deadline other than 0. Otherwise
// deadline and period are both 0 and even an entry from 2020 is kept. Without any option the
// deadline is 30 days.
TEST_F(Rogue, RemovalActsOnlyWhenSwitchedOnExactly)
{
    RogueHost& rig = Rig();
    const struct {
        const char* enabled;  // null: absent (default 1)
        const char* deadline;
        uint32_t expected;
    } cases[] = {
        {nullptr, nullptr, 30}, {"1", "7", 7}, {"2", "7", 0}, {"0", "7", 0}, {"1", "0", 0},
    };
    for (const auto& c : cases) {
        rig.Option("RemoveOldEntriesRAPD", c.enabled);
        rig.Option("RemoveOldEntriesRAPDDeadline", c.deadline);
        CListScannedAPs aps(rig.host->Hwnd(), nullptr);
        EXPECT_EQ(aps.GetDeadline(), c.expected) << (c.enabled ? c.enabled : "-") << "/" << (c.deadline ? c.deadline : "-");
        EXPECT_EQ(aps.GetRemovalPeriod(), c.expected ? 900000u : 0u);
        CScannedAPView* view = new CScannedAPView("021122334401");
        FILETIME ancient = xWlanFt(LocalTime(2020, 1, 1, 0, 0, 0));
        ScanRow r("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
        // The given times of 2020 take the place of the age 0, so the entry is past each deadline
        // used in the table.
        view->MergeScan(CRogueRecognition(nullptr, "10.0.0.1", 0), r.row.values, &ancient, &ancient);
        aps.AddScannedAPView(view);
        EXPECT_EQ(aps.RemoveOldScannedAPs(), c.expected != 0);
    }
    // the client switch is a key of its own
    rig.Option("RemoveOldEntriesRAPD", "1");
    rig.Option("RemoveOldEntriesRAPDDeadline", "30");
    rig.Option("RemoveOldEntriesRCD", "0");
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    CListSeenClients clients(rig.host->Hwnd(), nullptr);
    EXPECT_EQ(aps.GetDeadline(), 30u);
    EXPECT_EQ(clients.GetDeadline(), 0u);
}

// The expected body of one AP of the new-AP mail.
std::string NewBlock(const CScannedAPView& view, const std::string& values)
{
    return std::string("\nScanned AP information:\n\nScanned by:     192.0.2.7\nInterface:      WLAN-1\nScan time:      ") +
           view.GetVeryLastSeen().Text() + "\n" + values + "\n\n";
}

// Follows two new APs from their rows to a single mail. The rows create the views, their members
// and the commands to the window; one check then raises one alarm for both. The mail is examined
// after messages are pumped, when the new flags must be cleared too.
TEST_F(Rogue, TheNewAPMailListsEveryNewAP)
{
    RogueHost& rig = Rig();
    rig.Option("AlarmRAPDEmail", "1");
    rig.Option("RxEmailAddr", "admin@example.org");
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    // The first argument of SetScannedAPData is null below, so the scanner's address has to come
    // from the row.
    VarValue scanner = Ip(192, 0, 2, 7);
    ScanRow full("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0, &scanner);
    // This row has little more than its BSSID, to show the texts for absent values: "--" for
    // identification, band, channel, encryption and mode, but nothing at all after NetworkName.
    ScanRow bare("\x02\x11\x22\x33\x44\x02", 0, nullptr, -1, -1, 0, -1, 10, 0, nullptr, 0, &scanner);
    CScannedAPView* a = aps.SetScannedAPData(nullptr, &full.row);
    CScannedAPView* b = aps.SetScannedAPData(nullptr, &bare.row);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rig.Count(IDM_WLAN_RAPD_NEW), 2u);
    EXPECT_EQ(rig.Count(IDM_WLAN_RAPD_CHECK_OWN), 1u);  // only the encrypted one
    EXPECT_EQ(rig.newAPs.GetMembers()->GetCount(), 2u);
    EXPECT_TRUE(a->IsNew());
    EXPECT_TRUE(aps.CheckForScannedAPNew());
    // The first check uses up the list's new flag, so a second one without new rows raises no
    // further alarm.
    EXPECT_FALSE(aps.CheckForScannedAPNew());
    rig.Pump();
    ASSERT_EQ(rig.host->mails.size(), 1u);
    const CMailRecord& mail = rig.host->mails[0];
    EXPECT_EQ(mail.recipients, "admin@example.org");
    EXPECT_EQ(mail.subject, "Skyrawave Rogue AP detection - new AP");
    std::string expected = "Skyrawave Rogue AP detection - new AP:\n\n" +
                           NewBlock(*a,
                                    "\nBSSID:          02:11:22:33:44:01 (CIMSYS Inc(local-0))"
                                    "\nIdentification: ap-a"
                                    "\nNetworkName:    lab"
                                    "\nBand:           2,4 GHz"
                                    "\nChannel:        6"
                                    "\nEncryption:     AES"
                                    "\nMode108Mbps:    No") +
                           NewBlock(*b,
                                    "\nBSSID:          02:11:22:33:44:02 (CIMSYS Inc(local-0))"
                                    "\nIdentification: --"
                                    "\nNetworkName:    "
                                    "\nBand:           --"
                                    "\nChannel:        --"
                                    "\nEncryption:     --"
                                    "\nMode108Mbps:    --");
    EXPECT_EQ(mail.body, expected);
    EXPECT_FALSE(a->IsNew());
    ASSERT_EQ(rig.alarms.size(), 1u);
    // Kind 0 is the alarm for new APs and kind 1 the one for changed APs.
    EXPECT_EQ(rig.alarms[0].kind, 0);
    EXPECT_EQ(rig.alarms[0].text.find("Rogue AP Detection:\r\rOne or more new WLAN networks were detected!\r"), 0u);
}

TEST_F(Rogue, TheChangedAPMailShowsNewAndOldParameters)
{
    RogueHost& rig = Rig();
    rig.Option("AlarmRAPDEmail", "1");
    rig.Option("RxEmailAddr", "admin@example.org");
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    VarValue scanner = Ip(192, 0, 2, 7);
    ScanRow aes("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0, &scanner);
    CScannedAPView* view = aps.SetScannedAPData(nullptr, &aes.row);
    ASSERT_NE(view, nullptr);
    // Gets the alarm and the mail for the new AP out of the way, so the ones at index 1 below
    // belong to the change.
    EXPECT_TRUE(aps.CheckForScannedAPNew());
    // Starts from the group of known APs, so that the change has something to undo: the view must
    // come back to the group of new APs.
    RogueHost::Move(view, rig.knownAPs);

    g_now += 60 * 10000000ull;
    // Only the encryption differs, 3 before and 0 now, which the mail prints as AES and None.
    ScanRow open("\x02\x11\x22\x33\x44\x01", 0, "lab", 0, 1, 6, 0, 40, -92, "ap-a", 0, &scanner);
    EXPECT_EQ(aps.SetScannedAPData(nullptr, &open.row), view);
    EXPECT_TRUE(view->IsChanged());
    EXPECT_EQ(rig.Count(IDM_WLAN_RAPD_TO_NEW), 1u);
    EXPECT_EQ(view->GetMember()->GetGroup(), &rig.newAPs);
    // Going back to the group of new APs does not make the AP new: the check for new APs finds
    // nothing, and the check for changes raises the alarm.
    EXPECT_FALSE(aps.CheckForScannedAPNew());
    EXPECT_TRUE(aps.CheckForScannedAPInsecure());
    rig.Pump();
    ASSERT_EQ(rig.host->mails.size(), 2u);
    const CMailRecord& mail = rig.host->mails[1];
    EXPECT_EQ(mail.subject, "Skyrawave Rogue AP detection - security relevant parameter changed");
    // The first part shows the current values and the second the ones kept from before the change.
    // Unlike the mail for new APs, neither part lists the channel.
    std::string expected = std::string(
                               "Skyrawave Rogue AP detection - security relevant parameter changed:\n\n"
                               "\nScanned AP information:\n"
                               "\nBSSID:          02:11:22:33:44:01 (CIMSYS Inc(local-0))"
                               "\n\nNew parameter:\n"
                               "\nScanned by:     192.0.2.7"
                               "\nInterface:      WLAN-1"
                               "\nScan time:      ") +
                           view->GetVeryLastSeen().Text() +
                           "\n"
                           "\nIdentification: ap-a"
                           "\nNetworkName:    lab"
                           "\nBand:           2,4 GHz"
                           "\nEncryption:     None"
                           "\nMode108Mbps:    No"
                           "\n\nOld parameter:\n"
                           "\nIdentification: ap-a"
                           "\nNetworkName:    lab"
                           "\nBand:           2,4 GHz"
                           "\nEncryption:     AES"
                           "\nMode108Mbps:    No"
                           "\n\n\n\n";
    EXPECT_EQ(mail.body, expected);
    EXPECT_FALSE(view->IsChanged());
    ASSERT_EQ(rig.alarms.size(), 2u);
    EXPECT_EQ(rig.alarms[1].kind, 1);
}

// Alarm and mail are separate: without a recipient the alarm is still raised, but the AP keeps its
// new flag, and so the next mail carries it together with the AP found since.
TEST_F(Rogue, WithoutRecipientTheNextMailCarriesTheAPs)
{
    RogueHost& rig = Rig();
    rig.Option("AlarmRAPDEmail", "1");
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    VarValue scanner = Ip(192, 0, 2, 7);
    ScanRow first("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0, &scanner);
    CScannedAPView* a = aps.SetScannedAPData(nullptr, &first.row);
    {
        TraceCapture trace;
        EXPECT_TRUE(aps.CheckForScannedAPNew());
        EXPECT_NE(trace.Text().find("Missing recipient e-mail address!"), std::string::npos);
    }
    rig.Pump();
    EXPECT_TRUE(rig.host->mails.empty());
    EXPECT_EQ(rig.alarms.size(), 1u);
    EXPECT_TRUE(a->IsNew());

    rig.Option("RxEmailAddr", "admin@example.org");
    ScanRow second("\x02\x11\x22\x33\x44\x02", 0, "lab2", 3, 1, 6, 0, 40, -92, "ap-b", 0, &scanner);
    CScannedAPView* b = aps.SetScannedAPData(nullptr, &second.row);
    EXPECT_TRUE(aps.CheckForScannedAPNew());
    rig.Pump();
    ASSERT_EQ(rig.host->mails.size(), 1u);
    EXPECT_NE(rig.host->mails[0].body.find("02:11:22:33:44:01"), std::string::npos);
    EXPECT_NE(rig.host->mails[0].body.find("02:11:22:33:44:02"), std::string::npos);
    EXPECT_FALSE(a->IsNew());
    EXPECT_FALSE(b->IsNew());

    // with mails off an alarm clears the flags
    rig.Option("AlarmRAPDEmail", "0");
    ScanRow third("\x02\x11\x22\x33\x44\x03", 0, "lab3", 3, 1, 6, 0, 40, -92, "ap-c", 0, &scanner);
    CScannedAPView* c = aps.SetScannedAPData(nullptr, &third.row);
    EXPECT_TRUE(aps.CheckForScannedAPNew());
    // Checked before pumping: with mails off the check itself clears the flag, as no mail will
    // follow to do it.
    EXPECT_FALSE(c->IsNew());
    rig.Pump();
    EXPECT_EQ(rig.host->mails.size(), 1u);
}

// Each walk here ends in one alarm. When it brings a new and a changed AP, the new one goes first
// and the changed flag waits; the next walk raises the alarm for it, even with no rows.
TEST_F(Rogue, ANewAndAChangedAPOfOneTableRaiseTheNewAlarmFirst)
{
    RogueHost& rig = Rig();
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    CScannedAPsCreator reader(rig.host->Hwnd(), nullptr, nullptr, &aps);
    ScanRow a("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    Walk(reader, {&a});
    rig.Pump();
    ASSERT_EQ(rig.alarms.size(), 1u);

    g_now += 60 * 10000000ull;
    ScanRow changed("\x02\x11\x22\x33\x44\x01", 0, "lab", 0, 1, 6, 0, 40, -92, "ap-a", 0);
    ScanRow fresh("\x02\x11\x22\x33\x44\x02", 0, "new", 3, 1, 6, 0, 40, -92, "ap-b", 0);
    Walk(reader, {&changed, &fresh});
    rig.Pump();
    ASSERT_EQ(rig.alarms.size(), 2u);
    EXPECT_EQ(rig.alarms[1].kind, 0);
    EXPECT_TRUE(aps.IsChangedFlag());

    g_now += 60 * 10000000ull;
    // An empty table still ends a walk, and that end is enough to raise the alarm for the waiting
    // change.
    Walk(reader, {});
    rig.Pump();
    ASSERT_EQ(rig.alarms.size(), 3u);
    EXPECT_EQ(rig.alarms[2].kind, 1);
    EXPECT_FALSE(aps.IsChangedFlag());
}

// A scanned-AP row needs a BSSID, an interface and an age; without one of them no view is created
// and no command is sent. A new view needs a group member as well.
TEST_F(Rogue, RowsWithoutKeySlotsAreIgnoredAndMembersAreRequired)
{
    RogueHost& rig = Rig();
    CListScannedAPs aps(rig.host->Hwnd(), nullptr);
    CListSeenClients clients(rig.host->Hwnd(), nullptr);
    ScanRow noAge("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    // A cleared slot is a missing age, which is not the same as age 0: that one is valid and means
    // now.
    noAge.row.values[SCAN_AGE].Clear();
    ScanRow noBssid(nullptr, 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    ScanRow noInterface("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    noInterface.row.values[SCAN_INTERFACE].Clear();
    for (ScanRow* r : {&noAge, &noBssid, &noInterface})
        EXPECT_EQ(aps.SetScannedAPData(nullptr, &r->row), nullptr);
    SeenRow noClientAge("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    noClientAge.row.values[SEEN_AGE].Clear();
    EXPECT_EQ(clients.SetSeenClientData(nullptr, &noClientAge.row), nullptr);
    EXPECT_EQ(rig.Count(IDM_WLAN_RAPD_NEW) + rig.Count(IDM_WLAN_RCD_NEW), 0u);

    // a controller row without the scanner's address gives the view unmerged
    ScanRow noAddress("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    // The address is given as a text, not as an address value, and so does not count as the
    // scanner's address.
    VarValue text = Text("192.0.2.7");
    ScanRow textAddress("\x02\x11\x22\x33\x44\x01", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0, &text);
    {
        TraceCapture trace;
        CScannedAPView* view = aps.SetScannedAPData(nullptr, &textAddress.row);
        ASSERT_NE(view, nullptr);
        // The view exists and is listed but has no record, since a record needs a scanner. It is
        // the one view that the count at the end still finds.
        EXPECT_EQ(view->GetRecords().GetCount(), 0u);
        EXPECT_NE(trace.Text().find("Missing IP address!"), std::string::npos);
    }

    // without a member the new view is dropped, in no list
    rig.refuseMembers = true;
    TraceCapture trace;
    // This needs a BSSID not used before, because the view of the first one already exists and
    // would not ask for a new member.
    ScanRow other("\x02\x11\x22\x33\x44\x05", 0, "lab", 3, 1, 6, 0, 40, -92, "ap-a", 0);
    SeenRow client("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    EXPECT_EQ(aps.SetScannedAPData(nullptr, &other.row), nullptr);
    EXPECT_EQ(clients.SetSeenClientData(nullptr, &client.row), nullptr);
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("Creating new RAPD group member failed!"), std::string::npos);
    EXPECT_NE(traced.find("Creating new RCD group member failed!"), std::string::npos);
    EXPECT_EQ(aps.GetCount(), 1u);
    EXPECT_EQ(clients.GetCount(), 0u);
    EXPECT_FALSE(aps.IsNewFlag() && aps.FindView("021122334405"));
}

// Stores a view, compares the text, restores it and stores it again: the second text must equal
// the first, so a value lost or altered on the way back shows up.
TEST_F(Rogue, StoredScannedAPsAndSeenClientsComeBack)
{
    RogueHost& rig = Rig();
    CScannedAPView view("021122334401");
    // A FILETIME is stored as its two 32-bit halves. The four numbers all differ, so mixed-up
    // halves or times would be noticed.
    FILETIME first = xWlanFt((uint64_t{30000000} << 32) | 5), last = xWlanFt((uint64_t{30000001} << 32) | 6);
    // The network name holds two characters that XML has to escape and a line feed, which is
    // written as a character reference so that it comes back unchanged.
    ScanRow r("\x02\x11\x22\x33\x44\x01", 1, "a<b&c\nd", 3, 2, 36, 1, 40, -92, "ap-a", 0);
    view.MergeScan(CRogueRecognition(nullptr, "ap-one", 1), r.row.values, &first, &last);
    skytest::TempDir dir;
    std::string path = dir.file("WLANRogueAPDetection.xml");
    {
        CXMLWriter writer(path.c_str());
        writer.OpenElement("Groups");
        view.StoreInfoScannedAP(&writer);
        writer.CloseAllElements();
    }
    std::string stored;
    // Carriage returns are dropped, so the comparison does not depend on how the file ends its
    // lines.
    for (char c : skytest::ReadFile(path)) {
        if (c != '\r')
            stored += c;
    }
    // The interface is stored counting from 1, so index 1 is written as 2 and comes back as 1. The
    // noise level -92 is written as an unsigned 32-bit number, 4294967296 - 92 = 4294967204.
    EXPECT_NE(stored.find("\t<ScannedAP>\n"
                          "\t\t<BSSID>021122334401</BSSID>\n"
                          "\t\t<NetworkName>a&lt;b&amp;c&#10;d</NetworkName>\n"
                          "\t\t<Identification>ap-a</Identification>\n"
                          "\t\t<Band>2</Band>\n"
                          "\t\t<Channel>36</Channel>\n"
                          "\t\t<Encryption>3</Encryption>\n"
                          "\t\t<Mode108Mbps>1</Mode108Mbps>\n"
                          "\t\t<AP>\n"
                          "\t\t\t<IP>ap-one</IP>\n"
                          "\t\t\t<Interface>2</Interface>\n"
                          "\t\t\t<PhySignal>40</PhySignal>\n"
                          "\t\t\t<NoiseLevel>4294967204</NoiseLevel>\n"
                          "\t\t\t<FirstSeenFtHigh>30000000</FirstSeenFtHigh>\n"
                          "\t\t\t<FirstSeenFtLow>5</FirstSeenFtLow>\n"
                          "\t\t\t<LastSeenFtHigh>30000001</LastSeenFtHigh>\n"
                          "\t\t\t<LastSeenFtLow>6</LastSeenFtLow>\n"
                          "\t\t</AP>\n"
                          "\t</ScannedAP>\n"),
              std::string::npos)
        << stored;

    CXMLRdr reader(path.c_str());
    ASSERT_NE(reader.GetRoot(), nullptr);
    CXMLNode::ChildIter iter;
    CXMLNode* element = reader.GetRoot()->GetFirstChild(iter);
    ASSERT_NE(element, nullptr);
    CScannedAPView back(element->GetValue("BSSID").c_str());
    ASSERT_TRUE(back.RestoreInfoScannedAP(element));
    EXPECT_STREQ(back.GetCurrent(SCAN_SSID).Text(), "a<b&c\nd");
    // The element holds no age, so the restored view gets the largest signed 32-bit number
    // instead; its times come from the stored first and last seen.
    EXPECT_EQ(xWlanValueNumber(back.GetCurrent(SCAN_AGE)), 2147483647u);
    EXPECT_EQ(xWlanValueNumber(back.GetCurrent(SCAN_NOISE)), 4294967204u);
    // A restored AP is not new, so it does not ask for an alarm again.
    EXPECT_FALSE(back.IsNew());
    ASSERT_EQ(back.GetRecords().GetCount(), 1u);
    EXPECT_STREQ(back.GetRecords().At(0)->GetName(), "ap-one");
    EXPECT_EQ(back.GetRecords().At(0)->GetInterface(), 1u);
    EXPECT_EQ(back.GetVeryLastSeen().Get(), xWlanFt64(last));
    EXPECT_EQ(back.GetVeryFirstSeen().Get(), xWlanFt64(first));
    std::string pathAgain = dir.file("again.xml");
    {
        CXMLWriter writer(pathAgain.c_str());
        writer.OpenElement("Groups");
        back.StoreInfoScannedAP(&writer);
        writer.CloseAllElements();
    }
    std::string storedAgain;
    for (char c : skytest::ReadFile(pathAgain)) {
        if (c != '\r')
            storedAgain += c;
    }
    EXPECT_EQ(storedAgain, stored);

    // a seen client
    CSeenClientView client("02dead000001");
    SeenRow s("\x02\xde\xad\x00\x00\x01", 0, 33, 0, "corp");
    client.MergeScan(CRogueRecognition(nullptr, "192.0.2.7", 0), s.row.values, &first, &last);
    CXMLWriter clientWriter(nullptr);
    client.StoreInfoSeenClient(&clientWriter);
    std::string clientText = clientWriter.GetBuffer();
    EXPECT_NE(clientText.find("<SeenClient>\n"
                              "\t<MACAddress>02dead000001</MACAddress>\n"
                              "\t<NetworkName>corp</NetworkName>\n"
                              "\t<AP>\n"
                              "\t\t<IP>192.0.2.7</IP>\n"
                              "\t\t<Interface>1</Interface>\n"
                              "\t\t<RxPhySignal>33</RxPhySignal>\n"
                              "\t\t<FirstSeenFtHigh>30000000</FirstSeenFtHigh>\n"
                              "\t\t<FirstSeenFtLow>5</FirstSeenFtLow>\n"
                              "\t\t<LastSeenFtHigh>30000001</LastSeenFtHigh>\n"
                              "\t\t<LastSeenFtLow>6</LastSeenFtLow>\n"
                              "\t</AP>\n"
                              "</SeenClient>"),
              std::string::npos)
        << clientText;
    (void)rig;
}

// A child that lacks a needed leaf makes the restore fail, but the scanners read before it stay
// merged. A caller that gets false may therefore hold a partly filled view.
TEST_F(Rogue, DamagedStoredElementsFail)
{
    Rig();
    skytest::TempDir dir;
    std::string path = dir.file("damaged.xml");
    const struct {
        const char* drop;  // leaf left out of the second "AP"
        const char* trace;
    } cases[] = {
        {"LastSeenFtLow", "Missing LastSeenFtLow!"},
        {"IP", "Missing IP!"},
        {"Interface", "Missing interface!"},
        {"FirstSeenFtHigh", "Missing FirstSeenFtHigh!"},
    };
    for (const auto& c : cases) {
        {
            CXMLWriter writer(path.c_str());
            writer.OpenElement("ScannedAP");
            writer.AddElement("BSSID", "021122334401");
            // The first "AP" is complete and the second lacks the leaf under test, so the failure
            // comes after one successful merge.
            for (int n = 0; n < 2; ++n) {
                writer.OpenElement("AP");
                for (const char* leaf : {"IP", "Interface", "FirstSeenFtHigh", "FirstSeenFtLow", "LastSeenFtHigh",
                                         "LastSeenFtLow"}) {
                    // The two names differ on purpose: equal names would share one record, and the
                    // count below could not tell whether the second child was merged.
                    if (n == 0 || std::string(leaf) != c.drop)
                        writer.AddElement(leaf, std::string(leaf) == "IP" ? (n ? "ap-two" : "ap-one") : "1");
                }
                writer.CloseElement();
            }
            writer.CloseAllElements();
        }
        CXMLRdr reader(path.c_str());
        ASSERT_NE(reader.GetRoot(), nullptr);
        CScannedAPView view("021122334401");
        TraceCapture trace;
        EXPECT_FALSE(view.RestoreInfoScannedAP(reader.GetRoot())) << c.drop;
        EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.drop;
        EXPECT_EQ(view.GetRecords().GetCount(), 1u) << c.drop;  // the first child stays merged
    }
    {
        CXMLWriter writer(path.c_str());
        // A client without any "AP" child fails to restore, even though its address and network
        // name are there.
        writer.OpenElement("SeenClient");
        writer.AddElement("MACAddress", "02dead000001");
        writer.AddElement("NetworkName", "corp");
        writer.CloseAllElements();
    }
    CXMLRdr reader(path.c_str());
    CSeenClientView client("02dead000001");
    TraceCapture trace;
    EXPECT_FALSE(client.RestoreInfoSeenClients(reader.GetRoot()));
    EXPECT_NE(trace.Text().find("Missing node AP!"), std::string::npos);
}

}  // namespace
