// The device-tree harness: host window, agent with the simulated device, layer and device.
#include "zmtree_harness.h"

#include <commctrl.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdev.h"
#include "support/snmpinit.h"
#include "util/utrace.h"

namespace zmtest {

namespace {

// Runs the program's device tree against a real snmpd whose answers come from a script reading a
// values file. Start brings up the agent, the object types, the SNMP layer, the host window, the
// tree view and finally the device; the destructor takes them down in an order that depends on who
// still uses what. Packets reach the host window as messages, so the tree changes only while a
// test pumps. Tests change the device by rewriting the values file and read the result back from
// the tree control itself.
const char kClass[] = "SkyZmTreeHost";

// Does not own the device; the harness frees it. Being global, it allows one live harness at a
// time.
ObjDevice* g_devices = nullptr;  // the host window's device list (one device)

ObjDevice* HostDevices(HWND)
{
    return g_devices;
}

// A device without poll actions counts as answering at once.
void HostStartPolling(ObjDevice* device)
{
    device->answered = true;
}

// Its address is handed to xZmSetTreeHost, so it has static lifetime.
const ZmTreeHost kHost = {HostDevices, HostStartPolling};

// The program's tree-view class; the host window drags nothing.
class HostTree : public CZmTreeview {
public:
    HostTree(DWORD style, HWND parent, HINSTANCE instance, int id) : CZmTreeview(style, parent, instance, id, nullptr) {}
    void MoveBranch(HTREEITEM, HTREEITEM) override {}
};

// A loopback address whose port 161 nobody holds (asked on the host: Wine's sockets see
// the port of a privileged range as taken while another process binds one).
std::string FreeLoopbackAt161()
{
    // Process id and tick count are mixed so that test runs side by side begin with different
    // addresses.
    unsigned seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 16; ++attempt) {
        seed = seed * 1103515245u + 12345u;
        // The second byte falls in 20 to 219 and the last two in 1 to 250, so a byte of 0 or 255
        // cannot occur at the end.
        char text[32];
        std::snprintf(text, sizeof(text), "127.%u.%u.%u", 20 + (seed >> 8) % 200, (seed >> 16) % 250 + 1,
                      (seed >> 24) % 250 + 1);
        if (skytest::HostShell("! ss -Hnul | grep -q -e ' " + std::string(text) + ":161 ' -e ' 0.0.0.0:161 '") == 0)
            return text;
    }
    return "";
}

// Adds a node before its children and these before its next sibling; ChildTexts depends on this
// order.
void CollectNodes(HWND tree, HTREEITEM node, int depth, std::vector<Node>* out)
{
    for (; node; node = TreeView_GetNextSibling(tree, node)) {
        char text[256] = "";
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
        tv.hItem = node;
        tv.pszText = text;
        tv.cchTextMax = sizeof(text);
        tv.stateMask = TVIS_OVERLAYMASK;
        TreeView_GetItem(tree, &tv);
        // The overlay index is held in bits 8 to 11 of the state, so 0x0200 gives 2; 0 means no
        // overlay.
        out->push_back({depth, text, tv.iImage, static_cast<int>((tv.state & TVIS_OVERLAYMASK) >> 8)});
        CollectNodes(tree, TreeView_GetChild(tree, node), depth + 1, out);
    }
}

}  // namespace

// Only notes the file paths; nothing runs until Start is called.
TreeHarness::TreeHarness(const std::string& values, const char* deviceType) : values_(values), type_(deviceType)
{
    valuesPath_ = dir_.file("device.values");
    logPath_ = dir_.file("requests.log");
    tracePath_ = dir_.file("trace.txt");
}

// Also runs after a Start that failed halfway, so each part is checked before it is taken down.
TreeHarness::~TreeHarness()
{
    if (device_) {
        // The tree items and the traps belong to the device's structures, and the layer knows the
        // device by its window, so all three are released while device and window still exist.
        HWND tree = tree_;
        DeleteSiblings(tree, &device_->rootItems, true);
        for (ObjTrap* t = device_->traps; t; t = t->next)
            xMiscTrapUnregister(t);
        xSnmpDevRemove(device_->hostName, device_->address, window_);
    }
    if (window_) {
        // A queued packet belongs to whoever receives the message. Destroying the window would
        // drop the messages and leak the packets, so they are taken out and freed first.
        MSG msg;
        while (PeekMessageA(&msg, window_, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(msg.lParam));
    }
    if (layer_)
        xSnmpExit();
    // Freed only after the layer has been shut down.
    if (device_)
        xObjTreDeviceFree(device_);
    g_devices = nullptr;
    xZmSetTreeHost(nullptr);
    treeView_.reset();
    if (window_)
        DestroyWindow(window_);
    // A tree view does not destroy the image list given to it, so this is left to the harness.
    if (images_)
        ImageList_Destroy(images_);
    if (agent_) {
        // A process halted by SIGSTOP handles a normal termination signal only after SIGCONT, so a
        // frozen agent is resumed before it is stopped.
        Thaw();
        agent_->Stop();
    }
    xObjTreFree();
    xUtilTraceCloseTargets();
}

std::string TreeHarness::Trace() const
{
    return skytest::ReadFile(tracePath_);
}

// Stops at the first step that fails and leaves the reason in error_; what was already created
// stays for the destructor to release.
bool TreeHarness::Start()
{
    xUtilTraceAddTarget(tracePath_.c_str());
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilWinsockStartup();
    address_ = FreeLoopbackAt161();
    if (address_.empty()) {
        error_ = "no free loopback address at port 161";
        return false;
    }
    // The values and an empty request log are written before the agent starts, since its script is
    // given both paths.
    SetValues(values_);
    skytest::WriteFile(logPath_, "");
    // snmpd listens only on the chosen address and passes requests below the given subtree to the
    // script, which pass_persist keeps running between requests.
    agent_.reset(new skytest::SnmpAgent({"agentAddress udp:" + address_ + ":161", "rocommunity public 127.0.0.0/8",
                                         "pass_persist .1.3.6.1.4.1.32473 /usr/bin/python3 " +
                                             skytest::PeerScript("simdevice.py") + " " +
                                             skytest::HostPath(valuesPath_) + " " + skytest::HostPath(logPath_)}));
    if (!agent_->Start()) {
        error_ = "snmpd: " + agent_->Log();
        return false;
    }
    xObjTreFree();
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/zmtree").c_str(), "ZmTree", "English");
    xObjActionsInstall();
    xMiscInstall();
    // Set before the layer is initialized, so the destructor calls xSnmpExit even if no trap port
    // is found.
    layer_ = true;
    trapPort_ = snmptest::InitOnFreePort();
    if (!trapPort_) {
        error_ = "SNMP layer did not start";
        return false;
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    // Passing this as the creation parameter lets WndProc find the harness from WM_NCCREATE on.
    window_ = CreateWindowExA(0, kClass, "tree host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 600, nullptr,
                              nullptr, wc.hInstance, this);
    if (!window_) {
        error_ = "no host window";
        return false;
    }
    treeView_.reset(new HostTree(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                     TVS_SHOWSELALWAYS,
                                 window_, wc.hInstance, ZM_TREEVIEW_ID));
    tree_ = treeView_->GetHwnd();
    if (!tree_) {
        error_ = "no tree view";
        return false;
    }
    MoveWindow(tree_, 0, 0, 400, 600, FALSE);
    // images 0..129 with the overlays 1..5 of the main window's list
    images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 130, 0);
    HDC screen = GetDC(nullptr);
    // One strip 2080 pixels wide is cut by ImageList_Add into 130 images of 16. The list keeps its
    // own copy, so the bitmap can be deleted at once.
    HBITMAP strip = CreateCompatibleBitmap(screen, 16 * 130, 16);
    ReleaseDC(nullptr, screen);
    ImageList_Add(images_, strip, nullptr);
    DeleteObject(strip);
    const int overlayImages[] = {31, 45, 46, 124, 125};
    // Overlay indexes start at 1: image 31 becomes overlay 1 and image 125 overlay 5. A Node with
    // overlay 2 therefore shows image 45.
    for (int i = 0; i < 5; ++i)
        ImageList_SetOverlayImage(images_, overlayImages[i] % 130, i + 1);
    TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);

    device_ = xObjTreDeviceCreate(type_.c_str());
    if (!device_) {
        error_ = "no device of type " + type_;
        return false;
    }
    CIPAddress ip;
    ip.FromString(address_.c_str());
    device_->address = CIPAddressPort(ip, 161);
    device_->ownerWindow = window_;
    device_->errorStatus = 1;  // a new device: its first answer builds its tree
    // The device list and the host table are in place before the device joins the layer, so code
    // that asks the host for its devices finds this one.
    g_devices = device_;
    xZmSetTreeHost(&kHost);
    // The destructor removes the device with the same host name, address and window, so these must
    // not change in between.
    if (!xSnmpDevAdd(device_->hostName, device_->address, window_, device_->access)) {
        error_ = "device not added to the layer";
        return false;
    }
    RefreshDevice(tree_, device_);
    return true;
}

LRESULT CALLBACK TreeHarness::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TreeHarness*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has stored the
    // pointer; they get the default handling.
    if (!self)
        return DefWindowProcA(window, msg, wParam, lParam);
    switch (msg) {
    case WM_APP_REFRESH_SNMP_PACKET: return self->OnMsg_WM_APP_REFRESH_SNMP_PACKET(lParam);
    case WM_APP_TEMPWINDOW: return 2;
    default: return DefWindowProcA(window, msg, wParam, lParam);
    }
}

LRESULT TreeHarness::OnMsg_WM_APP_REFRESH_SNMP_PACKET(LPARAM lParam)
{
    // The message hands over the packet, so it is freed here once the device code has used it.
    SnmpPacket* packet = reinterpret_cast<SnmpPacket*>(lParam);
    xDeviceReceivedSnmpPacket(window_, packet);
    xSnmpPacketFree(packet);
    return 0;
}

void TreeHarness::Pump(int ms)
{
    skytest::PumpFor(ms);
}

bool TreeHarness::WaitFor(const std::function<bool()>& cond, int ms)
{
    return skytest::PumpUntil(cond, ms);
}

std::vector<Node> TreeHarness::Nodes() const
{
    std::vector<Node> out;
    if (tree_)
        CollectNodes(tree_, TreeView_GetRoot(tree_), 0, &out);
    return out;
}

// Uses the first node with this text and returns only its direct children. With depths 0, 1, 2, 1,
// 0 and the first node as parent, the second and fourth are returned, and the fifth ends the scan.
std::vector<std::string> TreeHarness::ChildTexts(const std::string& parent) const
{
    std::vector<Node> nodes = Nodes();
    std::vector<std::string> out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].text != parent)
            continue;
        for (size_t j = i + 1; j < nodes.size() && nodes[j].depth > nodes[i].depth; ++j) {
            if (nodes[j].depth == nodes[i].depth + 1)
                out.push_back(nodes[j].text);
        }
        break;
    }
    return out;
}

std::vector<std::string> TreeHarness::Texts(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const Node& n : Nodes()) {
        if (n.text.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n.text);
    }
    return out;
}

// Returns a copy of the first match in tree order, so it stays valid when the tree changes later;
// null if there is none.
std::unique_ptr<Node> TreeHarness::Find(const std::string& text) const
{
    for (const Node& n : Nodes()) {
        if (n.text == text)
            return std::unique_ptr<Node>(new Node(n));
    }
    return nullptr;
}

// Each level is indented by two blanks, followed by image and overlay, as in "  eth0 [31/1]".
std::string TreeHarness::Dump() const
{
    std::string out;
    for (const Node& n : Nodes())
        out += std::string(static_cast<size_t>(n.depth) * 2, ' ') + n.text + " [" + std::to_string(n.image) + "/" +
               std::to_string(n.overlay) + "]\n";
    return out;
}

void TreeHarness::SetValues(const std::string& values)
{
    values_ = values;
    std::istringstream in(values);
    std::string line, file;
    while (std::getline(in, line)) {
        // Blank lines are skipped, such as the one a raw string literal has after its opening
        // parenthesis.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        size_t start = line.find_first_not_of(" \t");
        // Tests write object ids relative to kRoot; the prefix is added only in the file, so
        // values_ keeps the short form that Set and Remove compare with.
        file += std::string(kRoot) + line.substr(start) + "\n";
    }
    // the simulated device reads a changed file again; write it whole, then rename
    skytest::WriteFile(valuesPath_ + ".new", file);
    MoveFileExA((valuesPath_ + ".new").c_str(), valuesPath_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void TreeHarness::Set(const std::string& oid, const std::string& type, const std::string& value)
{
    std::istringstream in(values_);
    std::string line, out;
    bool done = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // The line is replaced where it stands, which keeps the order of the others. Further lines
        // with the same id are dropped, and an unknown id is appended after the loop.
        if (first == oid) {
            if (!done)
                out += oid + " " + type + " " + value + "\n";
            done = true;
            continue;
        }
        out += line + "\n";
    }
    if (!done)
        out += oid + " " + type + " " + value + "\n";
    SetValues(out);
}

void TreeHarness::Remove(const std::string& oid)
{
    std::istringstream in(values_);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Compares the whole first word, so removing ".1.1" leaves ".1.10" in place.
        if (first != oid)
            out += line + "\n";
    }
    SetValues(out);
}

std::string TreeHarness::Requests() const
{
    return skytest::ReadFile(logPath_);
}

void TreeHarness::ClearRequests()
{
    // Empties the existing file in place and does not replace it.
    skytest::HostShell(": > " + skytest::HostPath(logPath_));
}

bool TreeHarness::Trap(const std::string& trapOid, const std::string& bindings)
{
    std::string rest;
    std::istringstream in(bindings);
    std::string oid, type, value;
    // Bindings are read in groups of three words, as in ".9.2.0 s eth0", so a value cannot contain
    // blanks and an incomplete last group is left out.
    while (in >> oid >> type >> value)
        rest += " " + std::string(kRoot) + oid + " " + type + " " + skytest::ShellQuote(value);
    std::string out;
    // The client address makes the trap come from the device's own address and not from 127.0.0.1.
    // The 0 before the trap id is the uptime that snmptrap expects there.
    int rc = skytest::HostShell("snmptrap -v 2c -c public --clientaddr=" + address_ + " 127.0.0.1:" +
                                    std::to_string(trapPort_) + " 0 " + kRoot + trapOid + rest,
                                10000, &out);
    if (rc != 0)
        error_ = "snmptrap: " + out;
    return rc == 0;
}

// A halted agent keeps its port but answers nothing, so requests to it time out. False if no agent
// was created or the command failed.
bool TreeHarness::Freeze()
{
    return agent_ && skytest::HostShell("kill -STOP $(cat " + agent_->hostDir() + "/pid)") == 0;
}

// Has no effect on an agent that is already running, so the destructor can call it in either
// state.
bool TreeHarness::Thaw()
{
    return agent_ && skytest::HostShell("kill -CONT $(cat " + agent_->hostDir() + "/pid)") == 0;
}

}  // namespace zmtest
