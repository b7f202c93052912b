// The dispatcher, the chains and the plug-in data over recording kind records.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/ZmProcess.h"
#include "source/zmobjdev.h"
#include "views/zmplugin.h"
#include "views/zmwndlist.h"

namespace {

// Log that all recorders append to, in call order. Run and SetUp clear it; a test that calls the
// library directly has to clear it itself.
std::vector<std::string> g_events;
// Window that each recorded open returns. Null by default, so that nothing is registered as
// modeless unless a test asks for it.
HWND g_openResult = nullptr;
const PluginOpenArgs* g_lastArgs = nullptr;
// Copy of the arguments of the latest open, so that tests can look at them after the call has
// returned.
PluginOpenArgs g_args;
// Kind whose closeAll refuses. Kinds count from 0, so -1 refuses nowhere.
int g_refuseAt = -1;

// The kind is a template parameter because the entries are plain function pointers without a
// context: each kind needs a function of its own to log its own name. The show value is logged
// too, as in "Ping:open1".
template <int K>
HWND RecOpen(const PluginOpenArgs& args)
{
    g_args = args;
    g_lastArgs = &g_args;
    g_events.push_back(std::string(xPluginKindName(static_cast<PluginKind>(K))) + ":open" +
                       std::to_string(args.show));
    return g_openResult;
}
template <int K>
void RecRefresh(HWND, ObjDevice*)
{
    g_events.push_back(std::string(xPluginKindName(static_cast<PluginKind>(K))) + ":refresh");
}
template <int K>
void RecProperties(HWND, ObjDevice*, const char*)
{
    g_events.push_back(std::string(xPluginKindName(static_cast<PluginKind>(K))) + ":properties");
}
// Number of release callbacks run; tests set it to 0 before the calls they count.
int g_released = 0;
// Frees the data as an int, so each entry registered with it has to hold a pointer from new int.
void ReleaseCounter(void* data)
{
    ++g_released;
    delete static_cast<int*>(data);
}
// Plays a module that keeps data between insert commands. The first call finds *data null and
// allocates a counter; a later call for the same pair gets that counter back and raises it, so its
// value tells how often the data was handed over. The caller stores what is left in *data together
// with the release callback.
template <int K>
void RecInsert(HWND, ObjDevice*, const char*, PluginExpandCallback, void*, void** data, void (**release)(void*))
{
    g_events.push_back(std::string(xPluginKindName(static_cast<PluginKind>(K))) + ":insert");
    if (K == PLUGIN_KIND_GRAPH)
        return;  // keeps nothing
    if (!*data)
        *data = new int(0);
    ++*static_cast<int*>(*data);
    *release = ReleaseCounter;
}
template <int K>
BOOL RecRegister(HINSTANCE)
{
    g_events.push_back("register" + std::to_string(K));
    return TRUE;
}
template <int K>
void RecUnregister()
{
    g_events.push_back("unregister" + std::to_string(K));
}
template <int K>
void RecCloseDevice(HWND, ObjDevice*)
{
    g_events.push_back("closedev" + std::to_string(K));
}
// Logs before it answers, so the refusing kind itself is the last entry in the log.
template <int K>
BOOL RecCloseAll(HWND)
{
    g_events.push_back("closeall" + std::to_string(K));
    return K != g_refuseAt;
}
// Returns 1 for each kind, which makes the sum over the chain the number of kinds that were
// reached.
template <int K>
int RecHide(HWND)
{
    g_events.push_back("hide" + std::to_string(K));
    return 1;
}
template <int K>
int RecShow(HWND)
{
    g_events.push_back("show" + std::to_string(K));
    return 1;
}

// Entries not set here stay null, restore among them.
template <int K>
PluginKindEntries Recorder()
{
    PluginKindEntries e = {};
    e.open = RecOpen<K>;
    e.refresh = RecRefresh<K>;
    e.insert = RecInsert<K>;
    e.properties = RecProperties<K>;
    e.registerClass = RecRegister<K>;
    e.unregisterClass = RecUnregister<K>;
    e.closeDevice = RecCloseDevice<K>;
    e.closeAll = RecCloseAll<K>;
    e.hideAll = RecHide<K>;
    e.showAll = RecShow<K>;
    return e;
}

// The kind has to be a compile-time constant to select Recorder<K>, hence a fold over a sequence
// and not a loop.
template <int... K>
void InstallAll(std::integer_sequence<int, K...>)
{
    ((xPluginKind(static_cast<PluginKind>(K)) = Recorder<K>()), ...);
}

int RecTraces(HWND, const char*, ObjDevice*)
{
    g_events.push_back("traces");
    return 0;
}
int RecConfig(HWND, ObjDevice*)
{
    g_events.push_back("configure");
    return 0;
}
int RecLoginError(HWND, ObjDevice*, const char*, PluginExpandCallback, void*)
{
    g_events.push_back("loginerror");
    return 0;
}
std::string g_url;
// Returns 42 because ShellExecute reports success with a value above 32.
HINSTANCE RecShell(HWND, const char* url, int)
{
    g_url = url;
    g_events.push_back("browser");
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// Replaces the record of each kind and the application services by recorders. Both are global, so
// SetUp saves the records and TearDown puts them back; otherwise later tests in the same process
// would run against the recorders.
class Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            saved_[k] = xPluginKind(static_cast<PluginKind>(k));
        InstallAll(std::make_integer_sequence<int, PLUGIN_KIND_COUNT>());
        // Filled by position: traces, configuration, login error, shell.
        PluginAppServices services = {RecTraces, RecConfig, RecLoginError, RecShell};
        xPluginInstall(services);
        // Made once and then shared by later tests, so a test has to take its own windows out
        // again.
        if (!g_skyra.modeless)
            g_skyra.modeless = xUtilModelessCreate();
        main_ = CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        g_events.clear();
        g_openResult = nullptr;
        g_refuseAt = -1;
        // Gives the "open0" that most of the expected texts contain.
        PluginShowFlag = 0;
    }
    void TearDown() override
    {
        for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
            xPluginKind(static_cast<PluginKind>(k)) = saved_[k];
        xPluginInstall(PluginAppServices{});
        DestroyWindow(main_);
        // Each data entry carries its own release callback, so it can still be freed after the
        // kind records have been put back.
        xPluginDataFree(&device_);
        xPluginDataFree(&other_);
    }
    // A device with those plug-in links.
    ObjDevice* Device(std::initializer_list<const char*> links)
    {
        links_.clear();
        // Each call rebuilds the links of the one device_, so the links of an earlier call are
        // gone. Plug-in data already attached to the device stays.
        links_.reserve(links.size());
        for (const char* l : links) {
            links_.emplace_back();
            links_.back().name = l;
        }
        // Linked in a second pass, once the vector has stopped growing: an element added later
        // could move the earlier ones and leave next pointing at freed memory.
        for (size_t i = 0; i + 1 < links_.size(); ++i)
            links_[i].next = &links_[i + 1];
        device_.plugins = links_.empty() ? nullptr : &links_[0];
        return &device_;
    }
    // Runs one command and returns what it reached, joined by blanks: "" means that no recorder
    // was called. The dispatcher's return value goes to result if that is given.
    std::string Run(HWND main, ObjDevice* device, const char* module, const char* action, int* result = nullptr)
    {
        g_events.clear();
        int r = xPluginDevCommandRun(main, device, module, action, nullptr, nullptr, nullptr);
        if (result)
            *result = r;
        std::string all;
        for (const std::string& e : g_events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }
    PluginKindEntries saved_[PLUGIN_KIND_COUNT];
    HWND main_ = nullptr;
    std::vector<ObjPlugin> links_;
    ObjDevice device_;
    ObjDevice other_;
};

TEST_F(Plugin, ModuleTableTakesTheRowsByNameLinkAndNeeds)
{
    // A row with device but without link uses a device that has no links; without device the link
    // is not used. An empty expected text also means a return value of 1.
    struct Case {
        const char* module;
        const char* action;
        bool device;
        bool main;
        const char* link;
        const char* expected;
    } cases[] = {
        {"activitylog", "openview", false, true, nullptr, "ActivityLog:open0"},
        {"ACCOUNTING", nullptr, true, true, "Accounting", "Accounting:open0"},
        {"Accounting", nullptr, true, true, "DHCP", ""},
        {"Accounting", nullptr, false, false, nullptr, "Accounting:open0"},
        {"iPerfTCP", nullptr, true, true, "iPerfUDP", "iPerf:open0"},
        {"Vpn", nullptr, false, true, nullptr, ""},
        {"Vpn", nullptr, true, true, "VPN", "Vpn:open0"},
        {"Firewall", nullptr, false, true, nullptr, ""},
        {"FWIPv6", nullptr, false, true, nullptr, ""},
        {"P2PAdjust", nullptr, false, true, nullptr, ""},
        {"P2PAdjust", nullptr, true, true, nullptr, "P2PAdjust:open0"},
        {"Graph", nullptr, false, true, nullptr, ""},
        {"SpecAnalyzer", nullptr, true, false, nullptr, ""},
        {"Browser", nullptr, true, false, nullptr, ""},
        {"Browser", nullptr, false, true, nullptr, ""},
        {"Traces", nullptr, false, false, nullptr, ""},
        {"traces", nullptr, false, true, nullptr, "traces"},
        {"Configure", "OpenView", true, true, nullptr, "configure"},
        {"Ping", nullptr, false, false, nullptr, "Ping:open0"},
        {"Firewall", "RefreshView", true, true, "firewall", "Firewall:refresh"},
        {"vpn", "refreshview", true, true, "vpn", "Vpn:refresh"},
        {"FWIPv6", "RefreshView", true, true, "plgnFWIPv6", "FWIPv6:refresh"},
        {"Accounting", "RefreshView", false, true, nullptr, ""},
        {"BTScan", "RefreshView", false, true, nullptr, ""},
        {"Accounting", "Unknown", false, true, nullptr, ""},
        {"RadioFieldOptimization", "RestoreOpenView", false, true, nullptr, ""},
        {"ActivityLog", "Properties", false, true, nullptr, "ActivityLog:properties"},
        {"NoSuchModule", nullptr, false, true, nullptr, ""},
        {"Common", "RefreshDevice", true, true, nullptr, "loginerror"},
        {"Common", "RefreshDevice", false, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The table shows that module and action names ignore case and that a null action opens
        // the view. A link is asked for only when there is a device: Accounting opens without a
        // device but not on one that has only a DHCP link. P2PAdjust needs a device but no link,
        // and either iPerf link opens either iPerf module.
        ObjDevice* device = c.device ? (c.link ? Device({c.link}) : Device({})) : nullptr;
        // -1 is neither of the two answers, so a result that was never written fails the check.
        int result = -1;
        EXPECT_EQ(c.expected, Run(c.main ? main_ : nullptr, device, c.module, c.action, &result))
            << c.module << " / " << (c.action ? c.action : "(null)");
        // 0 says that the command was carried out, 1 that nothing matched or something it needs
        // was absent.
        EXPECT_EQ(*c.expected ? 0 : 1, result) << c.module;
    }
    Run(main_, Device({"vpn"}), "Vpn", nullptr);
    EXPECT_EQ(&PluginShowFlag, g_args.showFlag);
    Run(main_, Device({"iPerfTCP"}), "iPerfUDP", nullptr);
    // The variant follows the module name and not the link: the device has only the TCP link, and
    // the UDP module still asks for UDP.
    EXPECT_EQ(PLUGIN_IPERF_UDP, g_args.variant);
    Run(main_, Device({"iPerfTCP"}), "iperftcp", nullptr);
    EXPECT_EQ(PLUGIN_IPERF_TCP, g_args.variant);
}

TEST_F(Plugin, RestorePassesZeroAndKeepsTheShowByte)
{
    // Both values are tried because with a flag of 0 alone, OpenView and RestoreOpenView would log
    // the same text.
    for (BYTE flag : {BYTE(0), BYTE(1)}) {
        PluginShowFlag = flag;
        EXPECT_EQ("BTScan:open" + std::to_string(flag), Run(main_, nullptr, "BTScan", "OpenView"));
        EXPECT_EQ("BTScan:open0", Run(main_, nullptr, "btscan", "RestoreOpenView"));
        EXPECT_EQ(flag, PluginShowFlag);
    }
}

TEST_F(Plugin, ReturnedWindowsAreRegisteredOnlyForTheModelessRows)
{
    // The last column tells whether a window returned by open has to end up in the modeless list.
    struct Case {
        const char* module;
        bool device;
        bool registered;
    } cases[] = {
        {"BTScan", false, true}, {"Messages", false, true}, {"ActivityLog", false, true},
        {"Ping", false, true}, {"P2PAdjust", true, true}, {"Accounting", false, false},
        {"Firewall", true, false}, {"Graph", true, false}, {"UTMCFLog", false, false},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh window, so an entry from the row before can't be mistaken for its
        // own.
        g_openResult = CreateWindowExA(0, "STATIC", "view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Opened and then restored with the same window, as when a view is already open. The
        // second call must not add a second entry, which the single removal below would leave
        // behind.
        Run(main_, c.device ? Device({}) : nullptr, c.module, nullptr);
        Run(main_, c.device ? Device({}) : nullptr, c.module, "RestoreOpenView");
        EXPECT_EQ(c.registered, xUtilModelessIsRegistered(g_skyra.modeless, g_openResult)) << c.module;
        // registered once: one removal leaves nothing
        xUtilModelessUnregister(g_skyra.modeless, g_openResult);
        EXPECT_FALSE(xUtilModelessIsRegistered(g_skyra.modeless, g_openResult)) << c.module;
        DestroyWindow(g_openResult);
    }
}

TEST_F(Plugin, InsertCommandsKeepOneEntryPerPairWithCase)
{
    ObjDevice* d = Device({"ActivityLog"});
    Run(main_, d, "ActivityLog", "InsertString");
    Run(main_, d, "ActivityLog", "InsertString");
    ASSERT_EQ(1u, d->pluginDataCount);
    // 2 proves that the second command got the counter of the first one back.
    EXPECT_EQ(2, *static_cast<int*>(xPluginDataFind(d, "ActivityLog", "InsertString")));
    // The dispatcher ignores case but the stored pair does not: this call reaches the same module,
    // finds no data for its spelling and starts a new counter at 1.
    Run(main_, d, "activitylog", "InsertString");
    EXPECT_EQ(2u, d->pluginDataCount);
    EXPECT_EQ(1, *static_cast<int*>(xPluginDataFind(d, "activitylog", "InsertString")));
    EXPECT_EQ(nullptr, xPluginDataFind(d, "ActivityLog", "insertstring"));
    // The command is carried out, but as the module leaves no data the number of entries stays at
    // 2.
    EXPECT_EQ("Graph:insert", Run(main_, d, "Graph", "InsertValue"));
    EXPECT_EQ(2u, d->pluginDataCount);
    EXPECT_EQ("", Run(main_, d, "Graph", "InsertString"));

    // a pair added again takes the new data; a pair with null data is passed over by find
    int* old = static_cast<int*>(xPluginDataFind(d, "ActivityLog", "InsertString"));
    int* replaced = new int(7);
    // The entry is overwritten in place without calling the release callback for the old data, so
    // the old pointer is taken beforehand and deleted below.
    xPluginDataAdd(d, "ActivityLog", "InsertString", replaced, ReleaseCounter);
    EXPECT_EQ(2u, d->pluginDataCount);
    EXPECT_EQ(replaced, xPluginDataFind(d, "ActivityLog", "InsertString"));
    delete old;  // the module's to free, not the registry's
    xPluginDataAdd(&other_, "Graph", "InsertValue", nullptr, nullptr);
    EXPECT_EQ(nullptr, xPluginDataFind(&other_, "Graph", "InsertValue"));

    int* more = new int(1);
    xPluginDataAdd(&other_, "X", "Y", more, ReleaseCounter);
    // Chains the second device behind the first, since freeing all follows next.
    d->next = &other_;
    g_released = 0;
    xPluginDataFreeAll(d);
    d->next = nullptr;
    // Two entries of the first device and X/Y of the second make 3. The Graph pair has no callback
    // and adds nothing.
    EXPECT_EQ(3, g_released) << "each callback once, over the chain";
    EXPECT_EQ(0u, d->pluginDataCount);
    EXPECT_EQ(0u, other_.pluginDataCount);
    // A second free finds an empty device and releases nothing again; TearDown relies on this.
    xPluginDataFree(d);
    EXPECT_EQ(3, g_released);
}

// Same form as the text from Run, for tests that call the library directly.
std::string Joined(const std::vector<std::string>& events)
{
    std::string all;
    for (const std::string& e : events)
        all += (all.empty() ? "" : " ") + e;
    return all;
}

TEST_F(Plugin, ChainsRunInFrameworkOrder)
{
    // Four of the 21 kinds, 8, 9, 10 and 15, are passed over even though their recorders are set,
    // which leaves 17. The null instance will do because the recorders don't use it.
    xPluginClassesRegister(nullptr);
    EXPECT_EQ("register0 register1 register2 register3 register4 register5 register6 register7 register11 "
              "register12 register13 register14 register16 register17 register18 register19 register20",
              Joined(g_events));
    g_events.clear();
    xPluginClassesUnregister();
    EXPECT_EQ(17u, g_events.size());
    EXPECT_EQ("unregister0", g_events.front());
    EXPECT_EQ("unregister20", g_events.back());

    g_events.clear();
    ObjDevice* d = Device({});
    xPluginDataAdd(d, "M", "A", new int(0), ReleaseCounter);
    g_released = 0;
    // Closing the windows of a device also frees its plug-in data, hence the one release counted
    // below.
    xPluginDevWindowsClose(main_, d);
    // Stops the test here on a wrong count, as the loop below indexes the log up to 20.
    ASSERT_EQ(21u, g_events.size());
    for (int k = 0; k < 21; ++k)
        EXPECT_EQ("closedev" + std::to_string(k), g_events[k]);
    EXPECT_EQ(1, g_released);

    g_events.clear();
    EXPECT_TRUE(xPluginWindowsCloseAll(main_));
    EXPECT_EQ(21u, g_events.size());
    g_events.clear();
    // The chain ends at the first refusal: kind 2 is still asked, kind 3 and those after it are
    // not.
    g_refuseAt = 2;
    EXPECT_FALSE(xPluginWindowsCloseAll(main_));
    EXPECT_EQ("closeall0 closeall1 closeall2", Joined(g_events));

    PluginShowFlag = 1;
    // Hiding returns the sum of the kinds' counts, here 21 times 1, and clears the show byte;
    // showing sets it again.
    EXPECT_EQ(21, xPluginWindowsHideAll(main_));
    EXPECT_EQ(0, PluginShowFlag);
    EXPECT_FALSE(xPluginViewsShown());
    xPluginWindowsShowAll(main_);
    EXPECT_EQ(1, PluginShowFlag);
    EXPECT_TRUE(xPluginViewsShown());
}

TEST_F(Plugin, EmptyRecordsDoNothing)
{
    // A module may leave any entry null, and each chain has to step over it. Closing then still
    // succeeds, since no kind refused.
    for (int k = 0; k < PLUGIN_KIND_COUNT; ++k)
        xPluginKind(static_cast<PluginKind>(k)) = PluginKindEntries{};
    EXPECT_EQ("", Run(main_, nullptr, "Accounting", nullptr));
    EXPECT_TRUE(xPluginWindowsCloseAll(main_));
    EXPECT_EQ(0, xPluginWindowsHideAll(main_));
    EXPECT_EQ(0, xPluginClassesRegister(nullptr));
}

TEST_F(Plugin, EngineHookReachesTheDispatcher)
{
    g_events.clear();
    // Calls the entry that the engine uses and expects the same answers as from the dispatcher: 0
    // for a known module, 1 for an unknown one.
    EXPECT_EQ(0, xPluginDevCommand(main_, nullptr, "Ping", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("Ping:open0", Joined(g_events));
    EXPECT_EQ(1, xPluginDevCommand(main_, nullptr, "Nothing", nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
