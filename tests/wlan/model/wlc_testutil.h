// What the controller tests share: a folder member without device, typed values, and the
// feeding of a reader with one complete walk.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "wlan/model/ZmCGroup.h"
#include "wlan_host.h"

namespace wlctest {

// A member that only records how often its row was selected.
class Member : public CGroupMemberCommon {
public:
    explicit Member(const char* name, bool shown = true) : CGroupMemberCommon(nullptr, name) { SetShown(shown); }
    void DeselectAll() override {}
    void SelectItemLV() override { ++selected; }
    void BecomeVisible(bool) override {}
    void BecomeInvisible() override {}
    int selected = 0;
};

inline VarValue Text(const char* text)
{
    VarValue v;
    v.SetText(text);
    return v;
}
inline VarValue Num(uint32_t n)
{
    VarValue v;
    v.SetNumber(n);
    return v;
}
inline VarValue Octets(const char* bytes, uint32_t length = 6)
{
    VarValue v;
    v.SetOctets(bytes, length);
    return v;
}

// The commands with the id and lParam that were posted to the host, after its queue was run.
inline size_t CountPosted(wlantest::WlanHost& host, WPARAM id, LPARAM lParam)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        wlantest::t_dispatching = &msg;
        DispatchMessageA(&msg);
        wlantest::t_dispatching = nullptr;
    }
    size_t n = 0;
    for (const wlantest::Command& c : host.commands)
        n += c.id == id && c.lParam == lParam && c.posted;
    return n;
}

// One value of a walk: the reduced OID of column and row index.
struct WalkValue {
    std::string oid;
    VarValue value;
};
using Walk = std::vector<WalkValue>;

// Hands a reader one complete walk: a packet with the values, then one with only end markers.
inline void Deliver(CInterfaceData* reader, const Walk& walk)
{
    for (const WalkValue& c : walk)
        reader->Update(c.oid.c_str(), c.oid.c_str(), c.value);
    reader->UpdateFinished();
    reader->Update(nullptr, "1.1", VarValue());
    reader->UpdateFinished();
}

}  // namespace wlctest
