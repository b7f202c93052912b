// The radio field dialog opened and closed 200 times against the scripted peer: no copy of a
// tag group's name stays, and the bytes the process holds stay where they were. A program of
// its own, run with windows no window manager would wait for (sky_test_unmanaged).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "source/zmobjdev.h"
#include "views/ZmCRadioFieldOptimization_res.h"
#include "viewharness.h"

using viewtest::ViewHarness;

namespace {

// Blocks in use on the process's heaps that hold exactly the text (with its end).
int HeapBlocksHolding(const std::string& text)
{
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    int found = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.cbData >= text.size() + 1 &&
                std::memcmp(entry.lpData, text.c_str(), text.size() + 1) == 0)
                ++found;
        HeapUnlock(heaps[i]);
    }
    return found;
}

TEST(RadioFieldLeak, OpenedAndClosed200TimesLeavesNoGroupNameBehind)
{
    const char values[] = ".3.1.1.1.1 string Aisle-North-7\n.3.1.1.1.2 string Aisle-South-9\n.3.2.0 string idle\n";
    ViewHarness h{"DialogViews.dsc", "RfoDev"};
    ASSERT_TRUE(h.Start(values)) << h.Error();
    skytest::WriteFile(h.dir().file("peer.values"), viewtest::PeerValues(values));
    skytest::ScriptedPeer peer(skytest::HostPath(h.dir().file("peer.values")), "[]", 900);
    ASSERT_TRUE(peer.Start());
    ObjDevice* device = h.AddDevice(h.main(), peer.port(), false);
    auto round = [&] {
        HWND dialog = h.Open("RadioFieldOptimization", PLUGIN_KIND_RADIOFIELDOPTI, device);
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(h.WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_RFO_EXECUTE)) != 0; }));
        // shown in front, as without the setting
        ASSERT_TRUE(IsWindowVisible(dialog));
        ASSERT_EQ(dialog, GetForegroundWindow());
        ASSERT_EQ(2, SendDlgItemMessageA(dialog, IDC_RFO_LIST, LVM_GETITEMCOUNT, 0, 0)) << h.Trace();
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(h.WaitFor([&] { return !IsWindow(dialog); }));
    };
    // the first rounds fill what the program and Wine keep once
    for (int i = 0; i < 10 && !HasFatalFailure(); ++i)
        round();
    const size_t before = skytest::HeapBytesInUse();
    for (int i = 0; i < 200 && !HasFatalFailure(); ++i)
        round();
    ASSERT_FALSE(HasFatalFailure());
    // every round's copies of the names are gone with its dialog
    EXPECT_LT(HeapBlocksHolding("Aisle-North-7"), 3);
    EXPECT_LT(HeapBlocksHolding("Aisle-South-9"), 3);
    const size_t after = skytest::HeapBytesInUse();
    EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
}

}  // namespace
