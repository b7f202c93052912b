// Item and trap registration of a description-file device: OIDs for the state's interval or
// a forced request, instance changes, GetNext columns of samples and rows, listeners, traps;
// and end to end over a simulated router: polled values reach the items' states, a trap from
// snmptrap reaches its trap's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "objdev_fixture.h"
#include "snmp_fixture.h"
#include "source/zmaction.h"
#include "source/zmmisc.h"
#include "source/zmobject.h"
#include "support/unixhost.h"
#include "trace_capture.h"

using namespace snmptest;

namespace {

const char kMiscDsc[] =
    "device MiscDev\n"
    "name    \"Misc device\"\n"
    "root    1.3.6.1.4.1.32473\n"
    "childs  Load Table\n"
    "traps   Down, Cold\n"
    "\n"
    "item Load\n"
    "uses    1.2.1.0, 1.2.2.$(i)\n"
    "states  \"$1 > 50\"\n"
    "text    \"load $1\", \"high $1\"\n"
    "refresh \"time:20 event:Again\", \"time:5\"\n"
    "\n"
    "item Table\n"
    "uses    1.4.1.3.$(getnext)\n"
    "text    \"$1\"\n"
    "flags   \"clone\"\n"
    "refresh \"time:30\"\n"
    "\n"
    "trap Down\n"
    "trapOID 1.2.0.1\n"
    "uses    1.2.1.1.$*\n"
    "states  \"$1 != \\\"\\\"\"\n"
    "\n"
    "trap Cold\n"
    "genspecids 0, 0\n"
    "uses    1.1.1.1.0\n";

// Refresh callback that does nothing: these tests look at the registrations and the requests, not
// at what a refresh would draw.
void NoRefresh(const char*, ObjItem*, uint32_t, const VarValue*, int, int, const ObjOid*) {}

std::string Text(const ObjOid& oid)
{
    char text[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&oid, text, sizeof(text));
    return text;
}

// Drives the layer by hand: a test registers items or traps of one device, runs passes and looks
// at what the recording session was given. The item pointers belong to the device and are valid
// only as long as it is.
class Registration : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        templates.reset(new objtest::Templates(objtest::Templates::FromText(kMiscDsc, dir)));
        device.reset(new objtest::Device("MiscDev"));
        ASSERT_TRUE(*device);
        (*device)->address = Address("127.0.0.5");
        (*device)->ownerWindow = window;
        // The layer must know the device before its items and traps register under its address.
        ASSERT_TRUE(xSnmpDevAdd((*device)->hostName, (*device)->address, window, (*device)->access));
        load = objtest::Find(*device, "Load");
        table = objtest::Find(*device, "Table");
        ASSERT_TRUE(load && table);
    }
    // Items and traps leave the layer before the device that owns them is destroyed, since the
    // layer keeps them as contexts. This also runs on items a test has already unregistered.
    void TearDown() override
    {
        // Either pointer is null when SetUp stopped before finding the item.
        for (ObjItem* i : {load, table})
            if (i)
                xMiscItemUnregister(i);
        for (ObjTrap* t = (*device)->traps; t; t = t->next)
            xMiscTrapUnregister(t);
        device.reset();
        templates.reset();
        LayerFixture::TearDown();
    }
    SnmpOidNode* Node(const char* dotted)
    {
        ObjOid coded = Coded(dotted);
        xSnmpLock();
        // The false argument looks up without creating, so null means that the OID is not in the
        // tree. The tests use this to show that a node is gone.
        SnmpOidNode* node = OidTreeInsert(&coded, Device(Address("127.0.0.5")), false, SNMP_TREE_NONE);
        xSnmpUnlock();
        return node;
    }
    // Passes until a request goes out; the OIDs of the request, empty after maximum passes.
    std::vector<std::string> NextRequest(int maximum, int* passes = nullptr)
    {
        size_t before = session4.sent.size();
        for (int n = 1; n <= maximum; ++n) {
            Pass();
            // A grown list is the sign of a new request. The passes argument is left untouched
            // when none goes out.
            if (session4.sent.size() > before) {
                if (passes)
                    *passes = n;
                // Answering at once ends the queue's wait. Left open, the request would be sent
                // again by the schedule, and later calls would count those re-sends as new
                // requests.
                Answer(session4.sent.back(), Address("127.0.0.5"));
                Drain();
                return session4.sent.back().oids;
            }
        }
        return {};
    }

    skytest::TempDir dir;
    std::unique_ptr<objtest::Templates> templates;
    std::unique_ptr<objtest::Device> device;
    ObjItem* load = nullptr;
    ObjItem* table = nullptr;
};

const char kLoad[] = "1.3.6.1.4.1.32473.2.1.0";

TEST_F(Registration, StateIntervalChangedInstancesAndUnregistration)
{
    ASSERT_TRUE(ObjDeviceEvent(device->get(), "Again", true));  // a refresh event to listen to
    load->name = "Load:3";
    // State 0 has "time:20 event:Again", so the item gets both an interval and a place among the
    // listeners of the event.
    xMiscItemRegister(load, 0, NoRefresh, false, false);
    EXPECT_EQ(load->runtime & (OBJ_RT_REGISTERED | OBJ_RT_REFRESH_LISTENER),
              uint32_t(OBJ_RT_REGISTERED | OBJ_RT_REFRESH_LISTENER));
    SnmpOidNode* fixed = Node(kLoad);
    SnmpOidNode* third = Node("1.3.6.1.4.1.32473.2.2.3");
    ASSERT_TRUE(fixed && third);
    // The item reads its values straight from the tree nodes, so an arriving value needs no copy
    // into the item. In return the pointers must be changed whenever a node goes.
    EXPECT_EQ(load->oids[0].value, &fixed->value);
    EXPECT_EQ(load->oids[1].value, &third->value);
    ASSERT_TRUE(fixed->get->FindInterestedParty(window, load));
    // the new instance goes at once, the plain value after the state's 2 s
    int passes = 0;
    EXPECT_EQ(NextRequest(5, &passes), std::vector<std::string>{"1.3.6.1.4.1.32473.2.2.3"});
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(NextRequest(30, &passes), std::vector<std::string>{kLoad});
    // One pass is one tick: the pass that sent instance 3 and these 19 make up the 20 of the
    // state's interval.
    EXPECT_EQ(passes, 19);

    // instance 3 becomes 4: the old OID goes, the new one is asked for at once
    load->name = "Load:4";
    xMiscItemRegister(load, 1, NoRefresh, false, false);
    EXPECT_EQ(load->runtime & OBJ_RT_REFRESH_LISTENER, 0u);  // state 1 names no event
    EXPECT_EQ(Node("1.3.6.1.4.1.32473.2.2.3"), nullptr);
    SnmpOidNode* fourth = Node("1.3.6.1.4.1.32473.2.2.4");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(load->oids[1].value, &fourth->value);
    // Two passes are too few for the 5 ticks of state 1, so only the changed instance can be in
    // this request.
    EXPECT_EQ(NextRequest(2), std::vector<std::string>{"1.3.6.1.4.1.32473.2.2.4"});

    // and once more through the re-registration
    load->name = "Load:5";
    // Takes no state from the caller, yet has to notice the new instance in the name just as a
    // full registration does.
    EXPECT_TRUE(xMiscItemReRegister(load, false));
    EXPECT_EQ(Node("1.3.6.1.4.1.32473.2.2.4"), nullptr);
    ASSERT_TRUE(Node("1.3.6.1.4.1.32473.2.2.5"));
    EXPECT_EQ(NextRequest(2), std::vector<std::string>{"1.3.6.1.4.1.32473.2.2.5"});

    xMiscItemUnregister(load);
    EXPECT_EQ(load->runtime, 0u);
    // The nodes are gone from the tree, so both pointers must move to the shared void value
    // instead of being left on removed nodes.
    EXPECT_EQ(load->oids[0].value, ObjOidVoidValue());
    EXPECT_EQ(load->oids[1].value, ObjOidVoidValue());
    EXPECT_EQ(Device(Address("127.0.0.5"))->tree, nullptr);
}

TEST_F(Registration, ForcedRequestAsksEverythingAtOnceWithoutRefreshEvents)
{
    ASSERT_TRUE(ObjDeviceEvent(device->get(), "Again", true));
    load->name = "Load:2";
    // State -1 forces a request: both OIDs are due at once whatever the intervals say, and no
    // event is listened to although "Again" exists.
    xMiscItemRegister(load, -1, NoRefresh, false, false);
    EXPECT_EQ(load->runtime & OBJ_RT_REFRESH_LISTENER, 0u);
    std::vector<std::string> oids = NextRequest(2);
    // The order of the OIDs within a request is not part of what is tested.
    std::sort(oids.begin(), oids.end());
    EXPECT_EQ(oids, (std::vector<std::string>{kLoad, "1.3.6.1.4.1.32473.2.2.2"}));
    // the no-interval form arms nothing
    xMiscItemUnregister(load);
    xMiscItemRegister(load, -1, NoRefresh, false, true);
    // 40 passes are twice the item's longest interval of 20, so a countdown armed by mistake would
    // show up.
    EXPECT_TRUE(NextRequest(40).empty());
}

TEST_F(Registration, ColumnsOfSamplesAndRows)
{
    // The entry comes from $(getnext) in the description; without it the indexing below would have
    // nothing to read.
    ASSERT_FALSE(table->getNext.empty());
    const std::string column = "1.3.6.1.4.1.32473.4.1.3";
    // a sample registers its column for its interval
    xMiscItemRegister(table, 0, NoRefresh, false, false);
    EXPECT_TRUE(table->runtime & OBJ_RT_GETNEXT);
    EXPECT_TRUE(table->getNext[0].registered);
    SnmpOidNode* node = Node(column.c_str());
    ASSERT_TRUE(node && node->getNext);
    // No pass has run yet, so the countdown still has the full 30 of "time:30".
    EXPECT_EQ(node->getNext->countdown, 30);
    xMiscItemUnregister(table);
    EXPECT_FALSE(table->getNext[0].registered);
    EXPECT_EQ(table->runtime, 0u);
    EXPECT_EQ(Node(column.c_str()), nullptr);

    // Get only: no column
    xMiscItemRegister(table, 0, NoRefresh, true, false);
    EXPECT_FALSE(table->getNext[0].registered);
    EXPECT_EQ(table->runtime & OBJ_RT_GETNEXT, 0u);
    xMiscItemUnregister(table);

    // a row with an instance waits for its table, and a forced one without index is refused
    table->runtime |= OBJ_RT_CLONE;
    table->instance = 2;
    xMiscItemRegister(table, 0, NoRefresh, false, false);
    EXPECT_FALSE(table->getNext[0].registered);
    // The capture has to exist before the call whose message it is to catch.
    TraceCapture trace;
    xMiscItemRegister(table, -1, NoRefresh, false, false);
    EXPECT_NE(trace.Text().find("Wrong OID[0]: missing index!"), std::string::npos);
    EXPECT_FALSE(table->getNext[0].registered);
    xMiscItemUnregister(table);
    // Undoes the flags set by hand, because TearDown unregisters the same item once more.
    table->runtime = 0;
    table->instance = 0;
}

TEST_F(Registration, TrapsAreRegisteredOnceAndReachTheOwnerWindow)
{
    ObjTrap* down = (*device)->traps;
    ASSERT_TRUE(down && down->next);
    ObjTrap* cold = down->next;
    EXPECT_EQ(Text(down->trapOid), "1.3.6.1.4.1.32473.2.0.1");
    EXPECT_TRUE(xMiscTrapRegister(down));
    EXPECT_FALSE(xMiscTrapRegister(down));  // once per device lifetime
    EXPECT_TRUE(xMiscTrapRegister(cold));
    SnmpDev* dev = Device(Address("127.0.0.5"));
    // The device keeps one entry per registered trap, so two traps make a list of two.
    ASSERT_TRUE(dev->trapRegs && dev->trapRegs->next);
    EXPECT_EQ(dev->trapRegs->windows[0], window);

    // The second OID is the standard coldStart notification, which fits "genspecids 0, 0" of Cold.
    // Its packet therefore carries no trap OID but generic number 0, while the first keeps its
    // full OID.
    for (const char* id : {"1.3.6.1.4.1.32473.2.0.1", "1.3.6.1.6.3.1.1.5.1"}) {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_TRAP);
        pdu.set_notify_id(Oid(id));
        Vb vb{Oid("1.3.6.1.4.1.32473.2.1.1.4")};
        vb.set_value(OctetStr("tunnel"));
        pdu += vb;
        // The sender is known by its address; port 3333 shows that a trap may come from any source
        // port.
        CTarget from(SnmpUdpAddress(Address("127.0.0.5", 3333)), "public", "");
        EXPECT_TRUE(DecodeTrap(pdu, from));
    }
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Text(got[0]->trapOid), "1.3.6.1.4.1.32473.2.0.1");
    EXPECT_EQ(got[1]->trapOid.length, 0);
    EXPECT_EQ(got[1]->trapGeneric, 0);

    EXPECT_TRUE(xMiscTrapUnregister(down));
    // Clearing the flag is what allows the registration at the end of the test to succeed again.
    EXPECT_FALSE(down->registered);
    EXPECT_TRUE(xMiscTrapUnregister(cold));
    EXPECT_EQ(dev->trapRegs, nullptr);
    EXPECT_TRUE(xMiscTrapRegister(down));
}

TEST_F(Registration, SetActionsAndLeftoversGoThroughTheLayer)
{
    // Installs the layer's SET queue and the hook for leftover items. Both are global, so the end
    // of the test takes them out again for the tests that follow.
    xMiscInstall();
    struct Done {
        int calls = 0;
        // Starts at values that no check below expects, so a callback that leaves them alone is
        // noticed.
        ObjActionStatus status = {9, 9};
    } done;
    ObjOid oid = Coded("1.3.6.1.4.1.32473.1.3.1.0");
    VarValue one;
    one.SetNumber(1);
    ObjSetRequest request = {};
    request.oid = &oid;
    request.host = (*device)->hostName;
    request.address = &(*device)->address;
    request.access = (*device)->access;
    request.login = "admin:secret";
    request.value = &one;
    request.window = window;
    // The lambda captures nothing so that it converts to a plain function pointer; its Done
    // arrives through callbackContext. The status is copied because done is checked after the
    // callback has returned.
    request.callback = [](void* context, const ObjActionStatus* status) {
        Done* d = static_cast<Done*>(context);
        ++d->calls;
        d->status = *status;
    };
    request.callbackContext = &done;
    ASSERT_TRUE(xMiscSetQueue(&request));
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.back().type, SNMP_PDU_SET);
    // The whole login, name and password with the colon, travels as the write community.
    EXPECT_EQ(session4.sent.back().writeCommunity, "admin:secret");
    Answer(session4.sent.back(), Address("127.0.0.5"), SNMP_ERROR_NOT_WRITEABLE, 1,
           {Vb(Oid("1.3.6.1.4.1.32473.1.3.1.0"))});
    EXPECT_EQ(done.calls, 1);
    // The two fields are separate: status is 0 because an answer came, and errorStatus holds the
    // agent's refusal.
    EXPECT_EQ(done.status.status, 0);
    EXPECT_EQ(done.status.errorStatus, SNMP_ERROR_NOT_WRITEABLE);
    // a SET that its device takes along is freed without a call
    ASSERT_TRUE(xMiscSetQueue(&request));
    xSnmpDevFlushRequests(nullptr, Address("127.0.0.5"));
    EXPECT_EQ(done.calls, 1);
    // Without an address there is no device to queue the SET for, so the request is refused.
    request.address = nullptr;
    EXPECT_FALSE(xMiscSetQueue(&request));

    // an item freed while registered is taken out of the OID tree
    load->name = "Load:3";
    xMiscItemRegister(load, 0, NoRefresh, false, false);
    ASSERT_TRUE(Node(kLoad));
    // Reaches the layer through the hook from xMiscInstall. Without it the tree would keep an
    // interested party that points to a freed item.
    ObjItemUnregisterLeftovers(load, "test");
    EXPECT_EQ(Node(kLoad), nullptr);
    xObjActionSetQueue(nullptr);
    ObjSetUnregisterHook(nullptr);
}

// --- close query ---

const char kQuitDsc[] =
    "device QuitDev\n"
    "name    \"Quit device\"\n"
    "root    1.3.6.1.4.1.32473\n"
    "childs  Top\n"
    "\n"
    "item Top\n"
    "text    \"top\"\n"
    "action  \"exit:Ask\"\n"
    "childs  \"Child\"\n"
    "\n"
    "item Child\n"
    "text    \"child\"\n"
    "action  \"exit:Ask\"\n"
    "\n"
    "function Ask\n"
    "query   0x21, \"Close?\", Button, \"Properties\", \"Opens them\"\n"
    "infotip 1, \"closing\"\n";

// Answers the queries from a list, then with OK; counts them.
class ScriptedUI : public CObjActionUI {
public:
    int Query(HWND, const char*, const char*, int, const char*, const char*, const char*, unsigned) override
    {
        // An exhausted list answers OK, and next still counts on, so a query too many shows as a
        // wrong count rather than as a read past the end.
        int answer = next < answers.size() ? answers[next] : IDOK;
        ++next;
        return answer;
    }
    void TrayBalloon(ObjDevice*, uint32_t, const char*) override {}
    std::vector<int> answers;
    size_t next = 0;
};

TEST(CloseQuery, ExitActionsOfEveryItemDecide)
{
    skytest::TempDir dir;
    objtest::Templates templates = objtest::Templates::FromText(kQuitDsc, dir);
    struct Case {
        const char* name;
        std::vector<int> answers;  // top first, then the child
        bool closes;
        // The count shows how far the walk got: a cancel by the top item gives 1 because the child
        // is never asked, while {IDOK, 100, IDOK} gives 3 because the child is asked a second
        // time.
        size_t queries;
    } cases[] = {
        {"both agree", {IDOK, IDOK}, true, 2},
        {"the top cancels", {IDCANCEL}, false, 1},
        {"the child cancels", {IDOK, IDCANCEL}, false, 2},
        {"the child opens the properties and is asked again", {IDOK, 100, IDOK}, true, 3},
        {"the top opens the properties", {100}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new device, so nothing an earlier case did to the items can carry over.
        objtest::Device device("QuitDev");
        ASSERT_TRUE(device);
        ASSERT_TRUE(objtest::Find(device, "Top/Child"));
        ScriptedUI ui;
        ui.answers = c.answers;
        // The UI lives on the stack of this round and must be taken out again before it ends. The
        // ASSERTs come earlier, so no early return can skip that.
        xObjActionSetUI(&ui);
        EXPECT_EQ(xMiscDevicesQueryClose(nullptr, device.get()), c.closes);
        EXPECT_EQ(ui.next, c.queries);
        xObjActionSetUI(nullptr);
    }
}

// --- end to end over the simulated router ---

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        values = CopyRouterValues(dir);
        ASSERT_FALSE(values.empty());
        agent.reset(new skytest::SnmpAgent({"rocommunity public 127.0.0.1", skytest::SimDeviceLine(skytest::HostPath(values))}));
        ASSERT_TRUE(agent->Start()) << agent->Log();
        trapPort = snmptest::InitOnFreePort();
        ASSERT_NE(trapPort, 0);
        // A message-only window: it is never shown but has a queue to which packets can be posted.
        window = CreateWindowA("STATIC", "main", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        templates.reset(new objtest::Templates("SkyraRouter"));
    }
    void TearDown() override
    {
        MSG msg;
        // A posted packet is reachable only through its message, so those left over are freed
        // here. The window itself goes last, after xSnmpExit has stopped the thread that posts to
        // it.
        while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(msg.lParam));
        xSnmpExit();
        templates.reset();
        DestroyWindow(window);
    }
    // Sets address and owner window before the device is added, because the layer is given both.
    // The returned pointer still belongs to d.
    ObjDevice* Add(objtest::Device& d, const char* ip, uint16_t port)
    {
        CIPAddress a;
        a.FromString(ip);
        d->address = CIPAddressPort(a, port);
        d->ownerWindow = window;
        EXPECT_TRUE(xSnmpDevAdd(d->hostName, d->address, window, d->access));
        return d.get();
    }
    // What the main window does with a packet: values into the OID tree and the items that
    // received them evaluated; trap values into the device's trap of the packet.
    void Apply(SnmpPacket* p, ObjDevice* d)
    {
        if (p->kind == SNMP_KIND_TRAP) {
            for (ObjTrap* t = d->traps; t; t = t->next) {
                // A packet with a trap OID is matched by that OID alone. One without it needs a
                // trap that has no OID either and agrees in both the generic and the specific
                // number.
                bool mine = p->trapOid.length ? xSnmpOidEqual(&t->trapOid, &p->trapOid, false)
                                              : t->trapOid.length == 0 && int32_t(t->generic) == p->trapGeneric &&
                                                    int32_t(t->specific) == p->trapSpecific;
                if (!mine)
                    continue;
                for (const SnmpPacketVar* v = p->values; v; v = v->next) {
                    for (size_t k = 0; k < t->oids.size(); ++k) {
                        // For an OID with a fixed part the comparison is told so, which lets one
                        // OID of the trap take a value from any row.
                        if (xSnmpOidEqual(&v->received, &t->oids[k], t->oids[k].fixedLength != 0))
                            t->values[k].CopyFrom(v->value);
                    }
                }
                // Runs after all values are copied, since the trap's states are worked out from
                // them.
                trapStates.push_back(xObjTrapPerformAutoActions(t));
            }
        }
        SnmpContextNode* contexts = nullptr;
        MonResultApplyAll(&contexts, p);
        for (SnmpContextNode* c = contexts; c; c = c->next) {
            // Items register themselves as context, which makes the cast back valid.
            ObjItem* item = static_cast<ObjItem*>(c->context);
            item->state = xObjItemEvalStates(item);
        }
        xSnmpContextListFree(contexts);
        xSnmpPacketFree(p);
    }
    // All packets are applied to d, so it must be the device whose traps are expected. The
    // condition is checked before each wait and once more at the end, so a result from the last
    // round still counts. The time adds up only the sleeps of 10 ms.
    bool PumpUntil(ObjDevice* d, const std::function<bool()>& done, int ms = 10000)
    {
        for (int waited = 0; waited < ms && !done(); waited += 10) {
            MSG msg;
            while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
                Apply(reinterpret_cast<SnmpPacket*>(msg.lParam), d);
            Sleep(10);
        }
        return done();
    }

    skytest::TempDir dir;
    std::string values;
    std::unique_ptr<skytest::SnmpAgent> agent;
    std::unique_ptr<objtest::Templates> templates;
    int trapPort = 0;
    HWND window = nullptr;
    // One state for each trap that Apply matched, in order of arrival; the test waits until it is
    // no longer empty.
    std::vector<int> trapStates;
};

TEST_F(EndToEnd, PolledValuesReachTheItemsStatesAndATrapItsTrap)
{
    objtest::Device router("SkyraRouter");
    ASSERT_TRUE(router);
    ObjDevice* d = Add(router, "127.0.0.1", static_cast<uint16_t>(agent->port()));
    ObjItem* system = objtest::Find(router, "Router/System");
    ASSERT_TRUE(system);
    // State -1 asks for all values at once, so the test does not depend on the item's refresh
    // interval.
    xMiscItemRegister(system, -1, NoRefresh, false, false);
    ASSERT_TRUE(PumpUntil(d, [&] { return system->state == 2; }));
    char text[256];
    xObjGetItemText(system, system->state, text, sizeof(text));
    EXPECT_STREQ(text, "CPU load 17 %, Temperature 41 C");

    // a hot router: the next forced request brings state 1
    std::string file = skytest::ReadFile(values);
    // The agent serves this file, so the new load is seen only when the item is asked for again.
    file.replace(file.find("gauge 17"), 8, "gauge 95");
    ASSERT_TRUE(skytest::WriteFile(values, file));
    xMiscItemRegister(system, -1, NoRefresh, false, false);
    ASSERT_TRUE(PumpUntil(d, [&] { return system->state == 1; }));
    xMiscItemUnregister(system);

    // the same router's traps at 127.0.0.9, port 161: the source port is not its own
    objtest::Device trapped("SkyraRouter");
    // A second device of the same template but with another address, so that only the sender's
    // address can lead the trap to it.
    ObjDevice* t = Add(trapped, "127.0.0.9", 161);
    ObjTrap* down = t->traps;
    ASSERT_TRUE(down);
    ASSERT_TRUE(xMiscTrapRegister(down));
    std::string out;
    // The client address sets the source of the packet. After the target come the uptime 100, the
    // trap OID and one value as OID, type s and text.
    ASSERT_EQ(skytest::HostShell("snmptrap -v 2c -c public --clientaddr=127.0.0.9 127.0.0.1:" + std::to_string(trapPort) +
                                     " 100 1.3.6.1.4.1.32473.2.0.1 1.3.6.1.4.1.32473.2.1.1.7 s branch-office",
                                 10000, &out),
              0)
        << out;
    ASSERT_TRUE(PumpUntil(t, [&] { return !trapStates.empty(); }));
    EXPECT_EQ(trapStates[0], 1);
    EXPECT_STREQ(down->values[0].Text(), "branch-office");
    xMiscTrapUnregister(down);
    // Both devices leave the layer here, before the local objects that own them are destroyed at
    // the end of the test.
    xSnmpDevRemove(t->hostName, t->address, window);
    xSnmpDevRemove(d->hostName, d->address, window);
}

}  // namespace
