// In-process harness of the device tree: a hidden host window with the real tree view, the
// real engine and SNMP layer, and one device polled from snmpd, whose simulated device serves
// a values file that a test changes between polls. Table views reuse it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/zm/ZmCWndControls.h"
#include "app/zm/ZmZm.h"
#include "support/testsupport.h"
#include "support/unixhost.h"

namespace zmtest {

// One node as the tree shows it.
struct Node {
    int depth;
    std::string text;
    int image;
    int overlay;
    bool operator==(const Node& o) const
    {
        return depth == o.depth && text == o.text && image == o.image && overlay == o.overlay;
    }
};

// Maker's arc of the fixture device (its description's root).
constexpr char kRoot[] = ".1.3.6.1.4.1.32473.20";

class TreeHarness {
public:
    // values: "OID TYPE VALUE" lines below kRoot (the OID without the root), the device type
    // of tests/fixtures/zmtree.
    explicit TreeHarness(const std::string& values, const char* deviceType = "ZmTreeDev");
    ~TreeHarness();
    TreeHarness(const TreeHarness&) = delete;
    TreeHarness& operator=(const TreeHarness&) = delete;

    // Agent, layer, host window and device, refreshed once; false (with the reason in
    // Error()) when a part did not start.
    bool Start();
    const std::string& Error() const { return error_; }
    // The trace lines written since Start.
    std::string Trace() const;

    // Pumps the host window's messages until cond holds or ms have passed.
    bool WaitFor(const std::function<bool()>& cond, int ms = 20000);
    // Pumps messages for ms (only to let nothing happen).
    void Pump(int ms);

    // The nodes in display order, depth 0 for device roots.
    std::vector<Node> Nodes() const;
    // Texts of the children of the first node with that text (empty when none).
    std::vector<std::string> ChildTexts(const std::string& parent) const;
    // Texts of the nodes that begin with prefix, in display order.
    std::vector<std::string> Texts(const std::string& prefix) const;
    // The first node with that text, or null.
    std::unique_ptr<Node> Find(const std::string& text) const;
    // One line per node: indentation by depth, text, "[image/overlay]".
    std::string Dump() const;

    // Replaces the values file, or sets and removes single values (OIDs below kRoot).
    void SetValues(const std::string& values);
    void Set(const std::string& oid, const std::string& type, const std::string& value);
    void Remove(const std::string& oid);
    // Requests the simulated device has seen so far ("get .1.3..." lines).
    std::string Requests() const;
    void ClearRequests();

    // snmptrap -v 2c from the device's address to the layer's trap port: trap OID and
    // bindings below kRoot as "OID TYPE VALUE ..." (snmptrap's type letters).
    bool Trap(const std::string& trapOid, const std::string& bindings);
    // Stops and continues the agent process (SIGSTOP, SIGCONT).
    bool Freeze();
    bool Thaw();

    HWND window() const { return window_; }
    HWND tree() const { return tree_; }
    ObjDevice* device() const { return device_; }
    const std::string& address() const { return address_; }

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsg_WM_APP_REFRESH_SNMP_PACKET(LPARAM lParam);

    std::string values_;
    std::string type_;
    std::string error_;
    skytest::TempDir dir_;
    std::string valuesPath_, logPath_, tracePath_;
    std::string address_;  // 127.x.y.z of the device, at port 161
    std::unique_ptr<skytest::SnmpAgent> agent_;
    int trapPort_ = 0;
    bool layer_ = false;
    HWND window_ = nullptr;
    HWND tree_ = nullptr;
    std::unique_ptr<CZmTreeview> treeView_;
    HIMAGELIST images_ = nullptr;
    ObjDevice* device_ = nullptr;
};

}  // namespace zmtest
