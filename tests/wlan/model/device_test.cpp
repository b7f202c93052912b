// WLAN device base over the SNMP layer with recording sessions: reduced and full OIDs, device
// lists and new-device parameters, registrations as the layer sees them, and the hand-over of
// hand-built answer packets to recording readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers_testutil.h"
#include "source/snmp_fixture.h"
#include "source/trace_capture.h"
#include "wlan/model/ZmCDevZw.h"

using wlantest::Entry;
using wlantest::RecReader;

namespace {

// The device root of the newer family. Reduced OIDs with first number 1 are put below it, as the
// table in the first test shows.
const char kRoot13[] = "1.3.6.1.4.1.32473.13";

// Stands in for the network on both sides: requests end up in recording sessions, and answers are
// built with NewPacket and passed to the device with Dispatch. Countdown and Parties look into the
// layer's request lists to see what a registration did there.
class WlanDevice : public snmptest::LayerFixture {
protected:
    // An access point of the type with that ident at 10.0.0.5, known to the layer.
    CDevZw* Make(const char* ident = "SWAP210", const char* address = "10.0.0.5")
    {
        // The caller owns the returned device and has to delete it or hand it to a list. Readers
        // on it must be deleted first, as the tests here do.
        CDevNew params(window);
        CIPAddress a;
        a.FromString(address);
        params.Init(a, 161, CSNMPUser("public", 0, "", 0), nullptr, ident, nullptr, DEVTYPE_SUBMODE_AP);
        CDevZw* device = new CDevZw(window, params);
        // The layer gets the same address, window and access data the device was built with, so
        // that Node can find its OIDs.
        xSnmpDevAdd(nullptr, device->GetAddress(), window, &device->GetAccess());
        return device;
    }
    // The layer's node of the full OID, or null.
    SnmpOidNode* Node(const char* dotted)
    {
        ObjOid oid = Coded(dotted);
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, Address("10.0.0.5"), false, nullptr);
        SnmpOidNode* node = dev ? OidTreeInsert(&oid, dev, false, SNMP_TREE_NONE) : nullptr;
        xSnmpUnlock();
        return node;
    }
    static int Parties(CListRequest* list) { return list ? static_cast<int>(list->GetCount()) : 0; }
    // A missing or empty list gives -1, which keeps it apart from 0, the countdown of a request
    // that has just been sent.
    static int Countdown(CListRequest* list) { return list && list->GetCount() ? list->countdown : -1; }

    // A packet for the device: (received, requested or null, value text) per value.
    SnmpPacket* NewPacket(int kind, int errorStatus,
                          const std::vector<std::tuple<const char*, const char*, const char*>>& values,
                          int fixed = 0)
    {
        // The packet is handed to the caller and freed by Dispatch, so each one can be dispatched
        // once.
        SnmpPacket* p = new SnmpPacket;
        SnmpPacketInit(p);
        p->window = window;
        p->address = Address("10.0.0.5");
        p->kind = kind;
        p->errorStatus = errorStatus;
        for (const auto& v : values) {
            // The walk test passes the length of the column's coded OID as fixed, for the received
            // and the requested OID alike; Get packets leave it at 0.
            ObjOid received = Coded(std::get<0>(v), fixed);
            ObjOid requested = std::get<1>(v) ? Coded(std::get<1>(v), fixed) : ObjOid();
            // Without a requested OID the local is still initialised, but the append below gets a
            // null pointer instead of an empty OID.
            if (!std::get<1>(v))
                ObjOidInit(&requested);
            VarValue value;
            value.SetText(std::get<2>(v));
            SnmpPacketAppend(p, window, &received, std::get<1>(v) ? &requested : nullptr, value);
        }
        return p;
    }
    void Dispatch(CDevCommon* device, SnmpPacket* packet)
    {
        // The values stay in place until the device has handed them to its readers; then they are
        // cleared and the packet itself is freed.
        device->DispatchSnmpPacket(packet);
        SnmpPacketClearValues(packet);
        delete packet;
    }
};

TEST_F(WlanDevice, ReducedAndFullOidsOfEveryRoot)
{
    CDevZw* device = Make();
    EXPECT_EQ(device->GetRadioCount(), 2);
    EXPECT_TRUE(device->IsRootOID13());
    const struct {
        const char* reduced;
        int32_t root;
        const char* full;
    } cases[] = {
        {"1.2.1.0", ROOT_DEVICE, "1.3.6.1.4.1.32473.13.2.1.0"},
        {"1.1.3.32.1.9", ROOT_DEVICE, "1.3.6.1.4.1.32473.13.1.3.32.1.9"},
        {"2.1.5.0", ROOT_MIB2, "1.3.6.1.2.1.1.5.0"},
        {"3.1.1.3.0", ROOT_SNMPV3, "1.3.6.1.6.3.15.1.1.3.0"},
    };
    for (const auto& c : cases) {
        ObjOid oid;
        ObjOidInit(&oid);
        // The returned root is needed for the way back: GetReducedOID takes it to decide which
        // root to cut off and which first number to write.
        EXPECT_EQ(device->GetFullObjID(&oid, c.reduced), c.root) << c.reduced;
        char text[OBJ_OID_TEXT_MAX];
        xSnmpOidToText(&oid, text, sizeof text);
        EXPECT_STREQ(text, c.full);
        EXPECT_TRUE(device->GetReducedOID(&oid, text, sizeof text, c.root));
        EXPECT_STREQ(text, c.reduced);
    }
    TraceCapture trace;
    ObjOid oid = Coded("1.3.6.1.2.1.1.5.0");
    // A pseudo OID has no leading root number. It yields ROOT_NONE and a trace instead of an OID
    // below some root.
    EXPECT_EQ(device->GetFullObjID(&oid, "addrIndex"), ROOT_NONE);
    char text[OBJ_OID_TEXT_MAX];
    EXPECT_FALSE(device->GetReducedOID(&oid, text, sizeof text, 7));
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("ZmCDevice.cpp("), std::string::npos);
    EXPECT_NE(traced.find("Unknown root OID"), std::string::npos);
    EXPECT_NE(traced.find("Unknown type of root OID."), std::string::npos);

    // the root compare: exact for the new family, without case where asked
    EXPECT_TRUE(device->IsRoot(kRoot13, false));
    EXPECT_FALSE(device->IsRoot("1.3.6.1.4.1.32473.11", true));
    // The second address gives this device its own record in the layer next to the first device.
    CDevZw* old = Make("SWAP310", "10.0.0.6");
    EXPECT_FALSE(old->IsRootOID13());
    EXPECT_EQ(old->GetRadioCount(), 3);
    delete old;
    delete device;
}

TEST_F(WlanDevice, NewDeviceParameters)
{
    CIPAddress a;
    a.FromString("10.0.0.9");
    CDevNew params;
    // One character over the limit of 256. Init reports failure but still keeps the first 256
    // characters and marks the host name as present.
    std::string longName(257, 'h');
    EXPECT_FALSE(params.Init(a, 161, CSNMPUser(), longName.c_str(), nullptr, nullptr, DEVTYPE_SUBMODE_AP));
    EXPECT_EQ(std::string(params.hostName), longName.substr(0, 256));
    EXPECT_TRUE(params.hasHostName);

    // An empty host name counts as none. With no ident given, the ident is looked up by the module
    // name, so AP-310 leads to SWAP310 and a table row.
    EXPECT_TRUE(params.Init(a, 1161, CSNMPUser(), "", nullptr, "SkyraWave AP-310", DEVTYPE_SUBMODE_AP));
    EXPECT_STREQ(params.ident, "SWAP310");
    ASSERT_NE(params.row, nullptr);
    EXPECT_FALSE(params.hasHostName);
    EXPECT_EQ(params.address.GetPort(), 1161);

    TraceCapture trace;
    // An ident that is in no table does not make Init fail. The row is null and the trace is the
    // one other sign, so callers have to check the row.
    EXPECT_TRUE(params.Init(a, 161, CSNMPUser(), nullptr, "SWNONE", nullptr, DEVTYPE_SUBMODE_AP));
    EXPECT_EQ(params.row, nullptr);
    // An ident that does not fit does fail, unlike one that is merely unknown.
    std::string tooLong(300, 'i');
    EXPECT_FALSE(params.Init(a, 161, CSNMPUser(), "ap", tooLong.c_str(), nullptr, DEVTYPE_SUBMODE_AP));
    // a failed ident leaves the host name out
    EXPECT_FALSE(params.hasHostName);
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("Device type is not found for 'SWNONE'"), std::string::npos);
    EXPECT_NE(traced.find("The device type is too long"), std::string::npos);

    // The buffer starts non-empty so that the check below proves that a failed lookup clears it.
    char ident[32] = "x";
    EXPECT_EQ(CDevType::gCopyIdentByModule("SkyraWave Controller-50", ident, sizeof ident, DEVTYPE_SUBMODE_AP),
              nullptr);
    EXPECT_STREQ(ident, "");
    // The same module name is found once the submode matches; as an access point it was not.
    EXPECT_NE(CDevType::gCopyIdentByModule("SkyraWave Controller-50", ident, sizeof ident,
                                           DEVTYPE_SUBMODE_CONTROLLER),
              nullptr);
    EXPECT_STREQ(ident, "SWC50");
}

TEST_F(WlanDevice, DeviceListsFindByAddressHostNameAndLinkLocalScope)
{
    // Devices added here belong to the list, which deletes those still in it when the test ends.
    CListDevices list;
    CDevZw* a = Make("SWAP210", "10.0.0.5");
    CDevZw* b = Make("SWAP110", "10.0.0.6");
    EXPECT_TRUE(list.AddDevice(a));
    EXPECT_TRUE(list.AddDevice(b));
    EXPECT_EQ(list.Find(Address("10.0.0.6"), false), b);
    // The port is part of the key: the same address with port 1161 is a different device.
    EXPECT_EQ(list.Find(Address("10.0.0.6", 1161), false), nullptr);

    // by host name: the layer's record of the address names the host
    CDevNew named(window);
    CIPAddress loop;
    loop.FromString("127.0.0.1");
    named.Init(loop, 161, CSNMPUser(), "localhost", "SWAP110", nullptr, DEVTYPE_SUBMODE_AP);
    CDevZw* c = new CDevZw(window, named);
    xSnmpDevAdd("localhost", c->GetAddress(), window, &c->GetAccess());
    list.AddDevice(c);
    EXPECT_EQ(list.Find(Address("127.0.0.1"), true), c);
    EXPECT_EQ(list.Find(Address("10.0.0.5"), true), nullptr);

    // stored without scope id, found by an answer with scope 5, which the device takes
    CDevNew ll(window);
    CIPAddress unscoped;
    unscoped.FromString("fe80::1");
    ll.Init(unscoped, 161, CSNMPUser(), nullptr, "SWAP110", nullptr, DEVTYPE_SUBMODE_AP);
    CDevZw* d = new CDevZw(window, ll);
    list.AddDevice(d);
    uint8_t bytes[16];
    // The same 16 bytes are set again with a scope id, so the two addresses differ in the scope
    // and nothing else.
    std::memcpy(bytes, unscoped.GetIPv6(), 16);
    CIPAddress scoped;
    scoped.SetIPv6(bytes, 5);
    // This lookup also changes the device: it takes over scope 5 from the address searched for, so
    // Find is not a pure query on link-local addresses.
    EXPECT_EQ(list.Find(CIPAddressPort(scoped, 161), false), d);
    EXPECT_EQ(d->GetAddress().GetScopeId(), 5u);

    TraceCapture trace;
    // A host name key without a name cannot match. The compare returns non-zero, which means
    // different, and traces the reason; an unknown key type is treated the same way.
    CListDevices::Key key{CListDevices::KEY_HOSTNAME, CIPAddressPort(), ""};
    EXPECT_NE(CListDevices::gCbCompare(c, &key, 1), 0);
    key.type = 9;
    EXPECT_NE(CListDevices::gCbCompare(c, &key, 1), 0);
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("No host name is given!"), std::string::npos);
    EXPECT_NE(traced.find("Wrong device attribute type: 9!"), std::string::npos);

    // taken out without being deleted; the list deletes the rest
    list.RemoveDevice(b);
    // Four devices were added and one was taken out. That one belongs to the test again and has to
    // be deleted here.
    EXPECT_EQ(list.GetCount(), 3u);
    delete b;
}

// The name OID is given twice with periods of 600 and 100, and the column OID twice as a walked
// column and as a scalar. The tests use the pairs to see how two readers share one registration.
const COID kNameGet[] = {Entry(0, "1.2.1.0", COID_SCALAR, 600)};
const COID kNameShort[] = {Entry(0, "1.2.1.0", COID_SCALAR, 100)};
const COID kColumnWalk[] = {Entry(0, "1.1.3.32.1.9", COID_COLUMN, 600, COID_INDEX_MAC)};
const COID kColumnAsGet[] = {Entry(0, "1.1.3.32.1.9", COID_SCALAR, 100)};

const char kName[] = "1.3.6.1.4.1.32473.13.2.1.0";
const char kColumn[] = "1.3.6.1.4.1.32473.13.1.3.32.1.9";

TEST_F(WlanDevice, ASecondReaderWithAShorterPeriodPollsAtOnceAndKeepsTheMode)
{
    CDevZw* device = Make();
    RecReader* first = new RecReader(kColumnWalk, 1, device, true);
    SnmpOidNode* node = Node(kColumn);
    ASSERT_TRUE(node && node->getNext);
    // Creating the reader already registered its OID. A countdown of 1 means the request is due in
    // the next pass, and 0 after that pass means it was sent.
    EXPECT_EQ(Countdown(node->getNext), 1);
    Pass();
    EXPECT_EQ(Countdown(node->getNext), 0);
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GETNEXT);

    // The second reader asks for the same OID as a plain Get every 100. Both share one record,
    // which keeps GETNEXT because the first reader walks the column, takes the shorter period and
    // is due again at once.
    RecReader* second = new RecReader(kColumnAsGet, 1, device, false);
    CRegisterOID* record = device->GetRegisteredOIDs()->FindByText("1.1.3.32.1.9");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mode, REGOID_GETNEXT);
    EXPECT_EQ(record->period, 100u);
    EXPECT_EQ(Countdown(node->getNext), 1);
    // No separate Get list may appear for the column, or the OID would be polled in two ways.
    EXPECT_EQ(node->get, nullptr);
    delete second;
    delete first;
    delete device;
}

TEST_F(WlanDevice, DeletingOneOfTwoReadersKeepsTheOidPolled)
{
    CDevZw* device = Make();
    RecReader* a = new RecReader(kNameGet, 1, device, false);
    RecReader* b = new RecReader(kNameShort, 1, device, false);
    SnmpOidNode* node = Node(kName);
    ASSERT_TRUE(node && node->get);
    // Two readers, but one entry in the layer: the device registers an OID once and spreads the
    // answers itself.
    EXPECT_EQ(Parties(node->get), 1);
    delete a;
    // The node is looked up anew because the deletion may have changed the layer's tree.
    node = Node(kName);
    ASSERT_TRUE(node && node->get);
    EXPECT_EQ(Parties(node->get), 1);
    Pass();
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].oids, std::vector<std::string>{kName});
    delete b;
    node = Node(kName);
    // The layer may drop the node or keep it with an empty list; either way nothing is polled any
    // more.
    EXPECT_TRUE(!node || Parties(node->get) == 0);
    EXPECT_EQ(device->GetRegisteredOIDs()->GetCount(), 0u);
    delete device;
}

TEST_F(WlanDevice, AGetAnswerReachesEveryReaderOfItsOid)
{
    CDevZw* device = Make();
    RecReader* a = new RecReader(kNameGet, 1, device, false);
    RecReader* b = new RecReader(kNameShort, 1, device, false);
    // Reads a different OID and must stay untouched by the name's answer.
    RecReader* other = new RecReader(kColumnWalk, 1, device, true);
    Pass();
    Dispatch(device, NewPacket(SNMP_KIND_GET, 0, {{kName, nullptr, "ap-7"}}));
    for (RecReader* r : {a, b}) {
        ASSERT_EQ(r->delivered.size(), 1u);
        EXPECT_EQ(r->delivered[0].oid, "1.2.1.0");
        // A Get answer carries no requested OID, which the recording reader shows as empty text.
        // In a walk it holds the row or column that was asked for.
        EXPECT_EQ(r->delivered[0].requested, "");
        EXPECT_EQ(r->Scalar(0), "ap-7");
        EXPECT_EQ(r->finished, 1);
    }
    // Each reader keeps a value object of its own, so deleting one reader does not pull the value
    // away from the other.
    EXPECT_NE(a->GetValue(0), b->GetValue(0));
    // nothing in the packet for this reader: no end of packet either
    EXPECT_EQ(other->finished, 0);
    // the next poll comes after the record's period (the shorter one)
    SnmpOidNode* node = Node(kName);
    ASSERT_TRUE(node && node->get);
    // The two readers ask for 600 and 100, so the shared record is polled every 100.
    EXPECT_EQ(Countdown(node->get), 100);
    delete other;
    delete b;
    delete a;
    delete device;
}

TEST_F(WlanDevice, AColumnWalkDeliversItsRowsAndOneEndMarker)
{
    CDevZw* device = Make();
    RecReader* reader = new RecReader(kColumnWalk, 1, device, true);
    const std::string col = kColumn;
    // The six numbers after the column form the MAC index. The reader shows them as the row's key,
    // such as 0.1.2.3.4.1.
    const std::string rows[] = {col + ".0.1.2.3.4.1", col + ".0.1.2.3.4.2", col + ".0.1.2.3.4.3"};
    int fixed = Coded(kColumn).length;
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{rows[0].c_str(), kColumn, "a"}}, fixed));
    // the walk goes on at the row at once; the column waits for the walk's end
    SnmpOidNode* row = Node(rows[0].c_str());
    ASSERT_TRUE(row && row->getNext);
    EXPECT_EQ(Countdown(row->getNext), 1);
    // The column has no request of its own while the walk is on, hence -1. A second request here
    // would start another walk in parallel.
    EXPECT_EQ(Countdown(Node(kColumn) ? Node(kColumn)->getNext : nullptr), -1);
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{rows[1].c_str(), rows[0].c_str(), "b"}}, fixed));
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{rows[2].c_str(), rows[1].c_str(), "c"}}, fixed));
    // The answer to the last row lies in column 10, outside the walked column. It becomes the end
    // marker, and its value "left" is not passed on.
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{"1.3.6.1.4.1.32473.13.1.3.32.1.10.0.1.2.3.4.1",
                                                     rows[2].c_str(), "left"}}, fixed));
    // Three rows and one end marker. The marker's requested OID is the last row, which shows where
    // the walk stopped.
    ASSERT_EQ(reader->delivered.size(), 4u);
    EXPECT_EQ(reader->delivered[0].oid, "1.1.3.32.1.9.0.1.2.3.4.1");
    EXPECT_EQ(reader->delivered[0].requested, "1.1.3.32.1.9");
    EXPECT_EQ(reader->delivered[2].requested, "1.1.3.32.1.9.0.1.2.3.4.2");
    EXPECT_TRUE(reader->delivered[3].endMarker);
    EXPECT_EQ(reader->delivered[3].requested, "1.1.3.32.1.9.0.1.2.3.4.3");
    EXPECT_EQ(reader->delivered[3].text, "");
    ASSERT_EQ(reader->walks.size(), 1u);
    EXPECT_EQ(reader->walks[0], (std::vector<std::string>{"0.1.2.3.4.1|a", "0.1.2.3.4.2|b", "0.1.2.3.4.3|c"}));
    // the column is polled again after its period, counted from the end marker; no row stays
    SnmpOidNode* column = Node(kColumn);
    ASSERT_TRUE(column && column->getNext);
    EXPECT_EQ(Countdown(column->getNext), 600);
    // The rows were requested just as steps of the walk. If their requests stayed, they would go
    // on being polled beside the column.
    for (const std::string& r : rows) {
        SnmpOidNode* n = Node(r.c_str());
        EXPECT_TRUE(!n || Parties(n->getNext) == 0) << r;
    }

    // an error status ends the walk at once
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{rows[0].c_str(), kColumn, "a"}}, fixed));
    // The packet holds a value, but error status 2 makes it an end marker: "b" is not delivered,
    // and the walk closes with the single row that came before.
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 2, {{rows[1].c_str(), rows[0].c_str(), "b"}}, fixed));
    ASSERT_EQ(reader->delivered.size(), 6u);
    EXPECT_TRUE(reader->delivered[5].endMarker);
    ASSERT_EQ(reader->walks.size(), 2u);
    EXPECT_EQ(reader->walks[1], std::vector<std::string>{"0.1.2.3.4.1|a"});

    // deleting the reader in the middle of a walk takes the walk's row out of the layer too
    Dispatch(device, NewPacket(SNMP_KIND_GETNEXT, 0, {{rows[0].c_str(), kColumn, "a"}}, fixed));
    // At this point the pending request sits on the row and not on the column, so clearing just
    // the reader's own OID would leave the walk running.
    delete reader;
    for (const char* oid : {kColumn, rows[0].c_str()}) {
        SnmpOidNode* n = Node(oid);
        EXPECT_TRUE(!n || Parties(n->getNext) == 0) << oid;
    }
    delete device;
}

TEST_F(WlanDevice, MessagesWaitInTheQueueWhileItExists)
{
    CDevZw* device = Make();
    TraceCapture trace;
    // There is no queue yet, and this message is not posted to the window either: the peek below
    // finds nothing.
    device->PushMessage(window, WM_USER + 5, 1, 2);
    EXPECT_TRUE(device->CreateMessageQueue());
    EXPECT_FALSE(device->CreateMessageQueue());
    device->PushMessage(window, WM_USER + 5, 1, 2);
    device->PushMessage(window, WM_USER + 6, 3, 4);
    MSG msg;
    // While the queue exists, messages stay in it and do not reach the window. PM_NOREMOVE makes
    // this a look without side effects.
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_USER + 5, WM_USER + 6, PM_NOREMOVE));
    // Flushing posts the messages in the order they were pushed. It has to come before the queue
    // is deleted.
    device->FlushMessages();
    device->DeleteMessageQueue();
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER + 5, WM_USER + 6, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER + 5, WM_USER + 6, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 6));
    device->FlushMessages();
    EXPECT_NE(trace.Text().find("Missing queue!"), std::string::npos);
    delete device;
}

}  // namespace
