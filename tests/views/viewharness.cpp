// The view harness: main windows, engine, SNMP layer, snmpd with the simulated device, and
// the readers and dialog driver of the view tests.
#include "viewharness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "app/common/ZmDlg_res.h"
#include "app/common/ZmProcess.h"
#include "app/zm/ZmCWndZm.h"
#include "snmp/target.h"
#include "source/zmmisc.h"
#include "source/zmobjdev.h"
#include "source/zmobjtre.h"
#include "source/zmsnmp.h"
#include "source/zmvalue.h"
#include "util/CSettingsPath.h"
#include "util/umisc.h"
#include "util/usystem.h"
#include "util/utrace.h"
#include "views/zmtablewnd.h"
#include "views/zmviews.h"
#include "support/snmpinit.h"

namespace viewtest {

namespace {

// Tells a file name from value lines by the absence of blanks and line ends: "vcmcl.values" is
// read from the fixtures, while ".1.0 string x" is returned as it stands. A fixture's name must
// therefore contain no blank.
std::string Lines(const std::string& values)
{
    if (values.find(' ') == std::string::npos && values.find('\n') == std::string::npos)
        return skytest::ReadFile(skytest::SourcePath("tests/fixtures/simdevice/views/" + values));
    return values;
}

// The values with kArc put before each OID; the type "c64" (a 64-bit column) becomes a
// decimal text, which SNMPv1 can carry, or with v3 a Counter64.
std::string BelowArc(const std::string& values, bool v3)
{
    std::istringstream in(Lines(values));
    std::string line, out;
    while (std::getline(in, line)) {
        // Indented lines are accepted; blank lines and those starting with '#' are left out of the
        // result.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::string rest = line.substr(start);
        // The blanks belong to the match, so an OID or value that merely contains "c64" stays as
        // it is. For example ".1.2.0 c64 5000000000" becomes ".1.2.0 string 5000000000", or with
        // v3 ".1.2.0 counter64 5000000000".
        size_t type = rest.find(" c64 ");
        if (type != std::string::npos)
            rest.replace(type, 5, v3 ? " counter64 " : " string ");
        // Joined without a separator, so the OID of a line has to begin with its own dot.
        out += std::string(kArc) + rest + "\n";
    }
    return out;
}

}  // namespace

// Settles the file paths and starts nothing. The harness can thus be a plain member of a test
// fixture, and failures show up in Start(), which can report them.
ViewHarness::ViewHarness(const std::string& dsc, const std::string& deviceType) : dsc_(dsc), type_(deviceType)
{
    ini_ = dir_.file("views.ini");
    valuesPath_ = dir_.file("device.values");
    valuesV3Path_ = dir_.file("device-v3.values");
    setLog_ = dir_.file("sets.log");
    requestLog_ = dir_.file("requests.log");
    tracePath_ = dir_.file("trace.txt");
}

// Takes down whatever Start() got running, also after it failed halfway, which is why the parts
// are checked one by one. The order matters: views, devices, main windows, SNMP layer, then the
// agents it talked to.
ViewHarness::~ViewHarness()
{
    // the views first: they close through their main window's list
    for (HWND m : mains_)
        if (IsWindow(m))
            xPluginWindowsCloseAll(m);
    // Lets messages posted during the closing be handled while the devices still exist.
    Pump(50);
    // Devices given to DeleteDevice() have left this list, so none is freed twice.
    for (ObjDevice* d : devices_) {
        if (d->ownerWindow)
            xPluginDevWindowsClose(static_cast<HWND>(d->ownerWindow), d);
        xObjTreDeviceFree(d);
    }
    for (HWND m : mains_)
        if (IsWindow(m))
            DestroyWindow(m);
    Pump(20);
    if (layer_)
        xSnmpExit();
    if (g_skyra.modeless) {
        xUtilModelessDestroy(g_skyra.modeless);
        g_skyra.modeless = nullptr;
    }
    if (agent_)
        agent_->Stop();
    if (agentV3_)
        agentV3_->Stop();
    // Comes last so that what the steps above trace still reaches the trace file.
    xUtilTraceCloseTargets();
}

// Stops at the first part that fails and leaves the reason in error_. Later steps rely on earlier
// ones, so their order is part of the function.
bool ViewHarness::Start(const std::string& values)
{
    xUtilTraceAddTarget(tracePath_.c_str());
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&icc);
    xUtilWinsockStartup();
    g_skyra.instance = GetModuleHandleA(nullptr);
    CSettingsPath::Initialize("views_harness.ini", "Movaru", "SkyrameterViewsTest", true);
    // Before the agents, whose configuration names these two value files.
    SetValues(values);
    // the SNMPv3 device has an agent of its own: its values may hold Counter64
    agent_.reset(new skytest::SnmpAgent(
        {"rocommunity public 127.0.0.1", std::string("rwcommunity ") + kAdmin + ":" + kPassword + " 127.0.0.1",
         skytest::SimDeviceLine(skytest::HostPath(valuesPath_), skytest::HostPath(requestLog_),
                                skytest::HostPath(setLog_))}));
    agentV3_.reset(new skytest::SnmpAgent(
        {std::string("createUser ") + kV3User + " SHA-256 " + kV3Password + " AES-256 " + kV3Password,
         std::string("rwuser ") + kV3User + " priv",
         skytest::SimDeviceLine(skytest::HostPath(valuesV3Path_), skytest::HostPath(requestLog_),
                                skytest::HostPath(setLog_))}));
    // The second agent is not started when the first one fails; the text joins the logs of both.
    if (!agent_->Start() || !agentV3_->Start()) {
        error_ = "snmpd: " + agent_->Log() + agentV3_->Log();
        return false;
    }
    // Set before the attempt, so the destructor calls xSnmpExit() after a failed start of the
    // layer too.
    layer_ = true;
    if (!snmptest::InitOnFreePort()) {
        error_ = "SNMP layer did not start";
        return false;
    }
    g_skyra.modeless = xUtilModelessCreate();
    xPluginViewsInstall();
    xPluginInstall(PluginAppServices{});
    // main_ is still null during this call, so NewMain() leaves the ini path alone; it is pointed
    // at the harness's file further down.
    main_ = NewMain(false);
    if (!main_) {
        error_ = "no main window";
        return false;
    }
    // the main window has read the (absent) descriptions beside the test program
    xObjTreFree();
    // "ViewsRead.dsc" gives "ViewsRead"; a name without a dot is used whole.
    std::string stem = dsc_.substr(0, dsc_.find('.'));
    ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc/views").c_str(), stem.c_str(), "English");
    xMiscInstall();
    // Removed first, so that the views begin without stored entries, and then made the current ini
    // file.
    DeleteFileA(ini_.c_str());
    std::strcpy(g_skyra.iniPath, ini_.c_str());
    // Needs the descriptions loaded above, since a device is created by the name of its type.
    device_ = MakeDevice(main_, agent_->port(), false, nullptr);
    v3device_ = MakeDevice(main_, agentV3_->port(), true, nullptr);
    if (!device_ || !v3device_) {
        error_ = "no device of type " + type_;
        return false;
    }
    return true;
}

// Returns null when the window could not be made, and in that case deletes the object itself.
// Otherwise the handle goes into mains_, from where the destructor closes its views and destroys
// it.
HWND ViewHarness::NewMain(bool temporary)
{
    StartOptions options = {};
    options.edition = START_EDITION_MAIN;
    options.mode = temporary ? START_MODE_TEMPORARY : START_MODE_NORMAL;
    CWndZm* w = new CWndZm(GetModuleHandleA(nullptr), skytest::ExePath().c_str(), options);
    HWND window = w->Hwnd();
    if (!window) {
        delete w;
        return nullptr;
    }
    ShowWindow(window, SW_HIDE);
    mains_.push_back(window);
    // a new window reads its own ini file; the views keep writing the harness's
    if (main_)
        std::strcpy(g_skyra.iniPath, ini_.c_str());
    return window;
}

// Returns null for a type that cannot be created; a null type means the harness's own. The host
// names count up, so Start() makes viewdev1 for the community device and viewdev2 for the SNMPv3
// one. The device is freed through devices_.
ObjDevice* ViewHarness::MakeDevice(HWND mainWindow, int port, bool v3, const char* type)
{
    ObjDevice* d = xObjTreDeviceCreate(type ? type : type_.c_str());
    if (!d)
        return nullptr;
    CIPAddress ip;
    ip.FromString("127.0.0.1");
    d->address = CIPAddressPort(ip, static_cast<uint16_t>(port));
    // distinct device keys in the ini file
    std::snprintf(d->hostName, sizeof d->hostName, "viewdev%d", ++hostCount_);
    d->ownerWindow = mainWindow;
    std::strcpy(d->password, "public");
    if (v3) {
        // The password comes before the user name in this call.
        d->logins.AddNew(kV3Password, kV3User, LOGIN_USAGE_SNMPV3);
    } else {
        // Joined by a colon, these two are the community "root:secret" that the agent accepts for
        // writing.
        std::strcpy(d->writeLogin.administrator, kAdmin);
        std::strcpy(d->writeLogin.password, kPassword);
        d->writeLogin.storeMode = 2;
    }
    devices_.push_back(d);
    return d;
}

ObjDevice* ViewHarness::AddDevice(HWND mainWindow, int port, bool v3, const char* type)
{
    return MakeDevice(mainWindow, port, v3, type);
}

// Does nothing for a device the harness does not hold or whose main window is gone. device() and
// v3device() are not reset, so a test must not use such a pointer after deleting its device.
void ViewHarness::DeleteDevice(ObjDevice* device)
{
    CWndZm* zm = CWndBase::From<CWndZm>(static_cast<HWND>(device->ownerWindow));
    auto at = std::find(devices_.begin(), devices_.end(), device);
    if (!zm || at == devices_.end())
        return;
    // Gives up the harness's hold first, as the main window frees the device below and the
    // destructor would otherwise free it again.
    devices_.erase(at);
    // in the window's list, where the delete finds it
    device->next = *zm->DeviceListHead();
    *zm->DeviceListHead() = device;
    zm->DeleteDevice(device);
}

void ViewHarness::SetAnswerTimeout(int ms)
{
    // The target counts in hundredths of a second: 2500 ms becomes 250, and a remainder below 10
    // ms is dropped.
    SnmpTarget::set_default_timeout(static_cast<unsigned long>(ms / 10));
}

// Gives 0 as long as Start() has not created the agent.
int ViewHarness::agentPort(bool v3) const
{
    const auto& agent = v3 ? agentV3_ : agent_;
    return agent ? agent->port() : 0;
}

// The command hands back no window, so the result is looked up afterwards and is null when no view
// was opened.
HWND ViewHarness::Open(const char* module, PluginKind kind, ObjDevice* device, HWND mainWindow, const char* action)
{
    HWND m = mainWindow ? mainWindow : main_;
    xPluginDevCommandRun(m, device, module, action, nullptr, nullptr, nullptr);
    return Find(kind, device, m);
}

HWND ViewHarness::Find(PluginKind kind, ObjDevice* device, HWND mainWindow) const
{
    return xPluginWindowList(kind).FindWindowA(mainWindow ? mainWindow : main_, nullptr, device);
}

void ViewHarness::Pump(int ms)
{
    skytest::PumpFor(ms);
}

bool ViewHarness::WaitFor(const std::function<bool()>& cond, int ms)
{
    return skytest::PumpUntil(cond, ms);
}

// Ends after three idle looks in a row. A view whose window object no longer exists counts as
// idle, so true does not prove that the view is still there.
bool ViewHarness::WaitIdle(HWND view, int ms)
{
    // idle with no completion waiting in the queue, twice in a row (a completion's follow-up
    // may start the next request)
    int seen = 0;
    return WaitFor(
        [view, &seen] {
            CTableWnd* w = CWndBase::From<CTableWnd>(view);
            MSG msg;
            // Looks at the completion message without removing it: it must stay in the queue for
            // the view to handle.
            bool idle = !w || (!w->IsBusy() && !PeekMessageA(&msg, view, WM_APP + 101, WM_APP + 101, PM_NOREMOVE));
            // One busy look starts the count afresh: idle, idle, busy, idle, idle, idle ends at
            // the sixth look.
            seen = idle ? seen + 1 : 0;
            return seen >= 3;
        },
        ms);
}

// Unlike WaitIdle() alone, this fails when the view has gone before it was shown. Both waits get
// the full time, so together they may take twice ms.
bool ViewHarness::WaitShownIdle(HWND view, int ms)
{
    return WaitFor(
               [view] {
                   CTableWnd* w = CWndBase::From<CTableWnd>(view);
                   return w && IsWindowVisible(view) && !w->IsBusy();
               },
               ms) &&
           WaitIdle(view, ms);
}

std::string ViewHarness::Ini(const char* section, const std::string& key) const
{
    char value[1024];
    // The default text tells a missing key from one with an empty value.
    GetPrivateProfileStringA(section, key.c_str(), "<none>", value, sizeof value, ini_.c_str());
    return value;
}

std::string ViewHarness::IniText() const
{
    return skytest::ReadFile(ini_);
}

std::string ViewHarness::Key(ObjDevice* device) const
{
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    return xObjGetDeviceHost(device, buffer);
}

// Writes a second file and moves it over the old one, so an agent reading in between finds either
// the old values or the new ones and no half-written file. The v3 file differs in how "c64" lines
// come out.
void ViewHarness::SetValues(const std::string& values)
{
    for (const std::string* path : {&valuesPath_, &valuesV3Path_}) {
        skytest::WriteFile(*path + ".new", BelowArc(values, path == &valuesV3Path_));
        MoveFileExA((*path + ".new").c_str(), path->c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

// Both agents write to the same log, so SETs to the community device and to the SNMPv3 device
// appear together; the same holds for Requests().
std::vector<std::string> ViewHarness::Sets() const
{
    return skytest::SimDeviceSets(skytest::HostPath(setLog_));
}

void ViewHarness::ClearSets()
{
    // Truncates the log where it lies, through the host's shell, so the path has to be the host's
    // form and quoted.
    skytest::HostShell(": > " + skytest::ShellQuote(skytest::HostPath(setLog_)));
}

std::string ViewHarness::Requests() const
{
    return skytest::ReadFile(requestLog_);
}

std::string ViewHarness::Trace() const
{
    return skytest::ReadFile(tracePath_);
}

// ---- readers -------------------------------------------------------------------------------

std::string PeerValues(const std::string& values)
{
    return BelowArc(values, false);
}

std::string FixtureWithVersion(const char* name, const char* suffix, const std::string& version)
{
    std::string text =
        skytest::ReadFile(skytest::SourcePath(std::string("tests/fixtures/simdevice/views/") + name + ".values"));
    // For suffix ".21.1.0" and version "3.5" this adds ".21.1.0 string 3.5". The fixture has to
    // end with a line end, or the text would run on from its last line.
    if (!version.empty())
        text += std::string(suffix) + " string " + version + "\n";
    return text;
}

// Looks at direct children of the view and gives the first list view, or null when there is none.
HWND ListOf(HWND view)
{
    return FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr);
}

std::vector<std::vector<std::string>> Rows(HWND list)
{
    std::vector<std::vector<std::string>> rows;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    // The width of a row comes from the headers, so each row has one text per column, empty cells
    // included.
    int columns = static_cast<int>(Headers(list).size());
    for (int r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) {
            char text[512] = "";
            LVITEMA item = {};
            item.iSubItem = c;
            item.pszText = text;
            // Cells longer than 511 characters are cut to fit.
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

// Gives one text per row even when the column does not exist; the texts are then empty.
std::vector<std::string> Column(HWND list, int column)
{
    std::vector<std::string> out;
    for (const auto& row : Rows(list))
        out.push_back(column < static_cast<int>(row.size()) ? row[static_cast<size_t>(column)] : "");
    return out;
}

std::vector<std::string> Headers(HWND list)
{
    std::vector<std::string> out;
    for (int c = 0;; ++c) {
        char text[256] = "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        // The message fails for the index after the last column, which is what ends the loop.
        if (!SendMessageA(list, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&column)))
            break;
        out.push_back(text);
    }
    return out;
}

int RowImage(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

std::string TimeText(uint32_t seconds)
{
    char text[DLG_VALUE_TEXT_SIZE];
    xDlgGetDateTimeFormat(seconds, text, sizeof text, true, true, false);
    return text;
}

std::string WindowText(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

UINT MenuState(HWND window, UINT id)
{
    HMENU menu = GetMenu(window);
    // Menu states are brought up to date when a menu is about to open, so the window is told this
    // before the state is read. An id missing from the menu gives 0xFFFFFFFF, in which every flag
    // appears set.
    SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    return GetMenuState(menu, id, MF_BYCOMMAND);
}

int ItemImage(HWND list, int item)
{
    LVITEMA lv = {};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
    return lv.iImage;
}

void SelectAll(HWND list)
{
    LVITEMA lv = {};
    lv.stateMask = LVIS_SELECTED;
    lv.state = LVIS_SELECTED;
    // Index -1 applies the state to all items at once; stateMask confines the change to the
    // selection.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv));
}

// Sends the view the notification that the list would send, with no mouse or visible window
// needed. It is sent and not posted, so the view has handled it on return.
void ClickHeader(HWND view, int column)
{
    HWND list = ListOf(view);
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageA(view, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

// ---- dialogs ---------------------------------------------------------------------------

namespace {

// Carries the text to look for into EnumWindows and the window found back out.
struct FindState {
    const std::string* match;
    HWND found;
};

BOOL CALLBACK gCollect(HWND child, LPARAM lParam)
{
    std::string* texts = reinterpret_cast<std::string*>(lParam);
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    if (text[0])
        *texts += std::string(text) + "\n";
    return TRUE;
}

// Reading texts of controls sends them messages, so when called from a driver's thread it needs
// the dialog's own thread to be handling messages.
std::string DialogTexts(HWND dialog)
{
    std::string texts = WindowText(dialog) + "\n";
    EnumChildWindows(dialog, gCollect, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

BOOL CALLBACK gFindDialog(HWND window, LPARAM lParam)
{
    FindState* state = reinterpret_cast<FindState*>(lParam);
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // These checks come before the texts are read, so windows of other processes are not asked for
    // theirs.
    if (std::strcmp(cls, "#32770") != 0 || pid != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    if (DialogTexts(window).find(*state->match) == std::string::npos)
        return TRUE;
    state->found = window;
    // FALSE ends the enumeration at the first match; the TRUE returns above let it go on.
    return FALSE;
}

}  // namespace

// The thread starts during construction, which works because found_ and texts_ are declared before
// thread_ and so are ready by then. match and act are copied into it, so the caller's arguments
// may go away.
DialogDriver::DialogDriver(const std::string& match, std::function<void(HWND)> act)
    : thread_([this, match, act] {
          for (int i = 0; i < 1500; ++i) {
              FindState state = {&match, nullptr};
              EnumWindows(gFindDialog, reinterpret_cast<LPARAM>(&state));
              if (state.found) {
                  // Stored before found_ is set, so a test that sees Found() return true can read
                  // Texts() while the action is still running.
                  texts_ = DialogTexts(state.found);
                  found_ = true;
                  act(state.found);
                  return;
              }
              Sleep(10);
          }
      })
{
}

DialogDriver::~DialogDriver()
{
    // With no matching dialog this waits until the thread has used up its 1500 tries of 10 ms.
    thread_.join();
}

std::function<void(HWND)> DialogDriver::Press(int id)
{
    // Posted, so the driver's thread does not wait for what the button sets off.
    return [id](HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
}

std::function<void(HWND)> DialogDriver::Login(const char* admin, const char* password)
{
    // Copies the texts, as the returned action runs later on another thread.
    std::string a = admin, p = password;
    return [a, p](HWND dialog) {
        // the switch variant has no administrator box
        if (HWND admin = GetDlgItem(dialog, IDC_CRED_ADMIN))
            SendMessageA(admin, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.c_str()));
        SendMessageA(GetDlgItem(dialog, IDC_CRED_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(p.c_str()));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
}

std::function<void(HWND)> DialogDriver::FilePath(const std::string& path, bool* stillOpen)
{
    return [path, stillOpen](HWND dialog) {
        // the file name box: the edit of the combo box cmb13, else edt1
        HWND edit = FindWindowExA(GetDlgItem(dialog, 0x47c), nullptr, "Edit", nullptr);
        if (HWND combo = FindWindowExA(GetDlgItem(dialog, 0x47c), nullptr, "ComboBox", nullptr))
            edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
        if (!edit)
            edit = GetDlgItem(dialog, 0x480);
        // the folder first (the dialog goes there), then the name: a dialog without path
        // validation would take a whole path as a name in its current folder
        size_t slash = path.find_last_of('\\');
        for (const std::string& part : {path.substr(0, slash + 1), path.substr(slash + 1)}) {
            if (part.empty())
                continue;
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(part.c_str()));
            // handled when it returns: an accepted file has ended (and hidden) the dialog
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        // Still shown after OK means that the dialog did not take the file. The flag is written on
        // the driver's thread, so a test should read it once the driver has been destroyed.
        bool open = IsWindow(dialog) && IsWindowVisible(dialog);
        if (stillOpen)
            *stillOpen = open;
        // a dialog that did not take the file is not left to hang the test
        for (int i = 0; open && !stillOpen && i < 500; ++i) {
            Sleep(10);
            open = IsWindow(dialog) && IsWindowVisible(dialog);
        }
        // With stillOpen this follows at once; without it the dialog first gets up to 500 waits of
        // 10 ms to close by itself.
        if (open)
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
}

}  // namespace viewtest
