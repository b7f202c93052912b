// The way back from the devices against a recording session: packets per window, error
// answers, tooBig, GetNext column ends, values applied in the GUI thread, single SETs, trap
// classification and trap registrations.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "snmp_fixture.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "trace_capture.h"

using namespace snmptest;

namespace {

const char kColumn[] = "1.3.6.1.4.1.32473.2.1.1";
const int kColumnFixed = 11;  // its coded bytes

// Gives each test as many distinct scalar OIDs as it needs; Leaf(3) is 1.3.6.1.4.1.32473.1.1.3.0.
std::string Leaf(int i)
{
    return "1.3.6.1.4.1.32473.1.1." + std::to_string(i) + ".0";
}

// One known device shared by two windows. A test registers objects, runs Pass() so that the
// request lands in session4.sent, feeds an answer to the layer's callback with Answer(), and then
// reads what was posted to each window. No request thread runs, so these steps happen strictly in
// the order written.
class Answers : public LayerFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the lock, the sessions and the first window, which
        // adding the device needs.
        LayerFixture::SetUp();
        second = CreateWindowA("STATIC", "snmp2", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(second != nullptr);
        device = Address("127.0.0.5");
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, nullptr));
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, second, nullptr));
    }
    void TearDown() override
    {
        // Packets still queued must be taken out before the window goes, because its pending
        // messages vanish with it and the packets they point to would leak.
        for (SnmpPacket* p : PacketsOf(second))
            xSnmpPacketFree(p);
        // The devices, which know the second window, are freed before that window is destroyed.
        LayerFixture::TearDown();
        DestroyWindow(second);
    }
    // Takes the queued packets off the given window. Unlike Packets(), it keeps no record of them,
    // so the caller has to free what it gets; a second call returns just what was posted since.
    std::vector<SnmpPacket*> PacketsOf(HWND w)
    {
        std::vector<SnmpPacket*> out;
        MSG msg;
        while (PeekMessageA(&msg, w, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            out.push_back(reinterpret_cast<SnmpPacket*>(msg.lParam));
        return out;
    }
    // The assertion in here leaves this helper and not the calling test; the test goes on with the
    // failure recorded.
    void Register(const std::string& oid, HWND w, void* context = nullptr, uint32_t ms = 1)
    {
        ObjOid coded = Coded(oid.c_str());
        ASSERT_TRUE(xSnmpRegisterObj(&coded, nullptr, device, nullptr, nullptr, ms, w, context));
    }
    // The fixed length stays that of kColumn even when the OID is longer: with kColumn.4 the first
    // 11 bytes name the column and the .4 is the row to start behind. The cursor may be null, so
    // callers check it.
    SnmpGetNextCursor* RegisterColumn(const std::string& oid, HWND w, void* context)
    {
        ObjOid coded = Coded(oid.c_str(), kColumnFixed);
        return xSnmpRegisterGetNextObj(&coded, nullptr, device, nullptr, nullptr, 1, w, context);
    }
    // Copies the context pointers in list order for comparison. The list itself stays with the
    // caller, who frees it with xSnmpContextListFree.
    static std::vector<void*> Contexts(SnmpContextNode* list)
    {
        std::vector<void*> out;
        for (; list; list = list->next)
            out.push_back(list->context);
        return out;
    }

    HWND second = nullptr;
    CIPAddressPort device;
};

TEST_F(Answers, ThirtyTwoBindingsForTwoWindowsGiveTwoPacketsWithEachWindowsValues)
{
    for (int i = 1; i <= 32; ++i)
        Register(Leaf(i), window);
    // The odd numbers 1 to 31 give the second window 16 of the same OIDs. They add parties to
    // existing entries, so the request still carries 32 bindings and not 48.
    for (int i = 1; i <= 32; i += 2)
        Register(Leaf(i), second);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    ASSERT_EQ(session4.sent[0].oids.size(), 32u);
    // Without explicit bindings Answer() returns "v" for every OID of the request, which is the
    // text checked below.
    Answer(session4.sent[0], device);
    std::vector<SnmpPacket*> first = Packets();
    std::vector<SnmpPacket*> other = PacketsOf(second);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(first[0]->window, window);
    EXPECT_EQ(other[0]->window, second);
    EXPECT_EQ(VarCount(first[0]), 32);
    EXPECT_EQ(VarCount(other[0]), 16);
    EXPECT_EQ(other[0]->next, nullptr);
    EXPECT_EQ(other[0]->kind, SNMP_KIND_GET);
    EXPECT_EQ(other[0]->address, device);
    // separate copies: the values of one are not those of the other
    EXPECT_NE(first[0]->values, other[0]->values);
    EXPECT_STREQ(other[0]->values->value.Text(), "v");
    // These came from PacketsOf() and are freed here; those in first belong to the fixture and are
    // freed by its Drain().
    for (SnmpPacket* p : other)
        xSnmpPacketFree(p);
}

TEST_F(Answers, NoSuchNameDeliversTheNamedBindingWithItsStatusAndQueuesTheOthersAgain)
{
    for (int i = 1; i <= 4; ++i)
        Register(Leaf(i), window);
    ASSERT_TRUE(Pass());
    // A copy, not a reference: the second pass appends to the sent vector, which may move its
    // elements.
    const SentRequest first = session4.sent[0];
    // The error index counts from 1, so index 3 names oids[2], the binding expected in the packet.
    Answer(first, device, SNMP_ERROR_NO_SUCH_NAME, 3);
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->errorStatus, SNMP_ERROR_NO_SUCH_NAME);
    ASSERT_EQ(VarCount(got[0]), 1);
    char text[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&got[0]->values->received, text, sizeof(text));
    // Both sides go through Oid so that the comparison is of sub-identifiers and not of two ways
    // to print them.
    EXPECT_EQ(Oid(text), Oid(first.oids[2]));
    // the other three go again at the next pass, without the failing one
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(session4.sent[1].oids, (std::vector<std::string>{first.oids[0], first.oids[1], first.oids[3]}));
}

TEST_F(Answers, TooBigLowersTheSizeOfItsKindUntil256AndTheEntriesGoAgain)
{
    // One registration serves the five cases, since a tooBig answer puts the entry back and the
    // next pass sends it again.
    ASSERT_TRUE(RegisterColumn(kColumn, window, nullptr));
    struct Case {
        int32_t before;
        int32_t after;
        bool traced;
    } cases[] = {{1024, 768, false}, {600, 344, false}, {257, 1, false}, {256, 256, true}, {100, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        session4.sent.clear();
        ASSERT_TRUE(Pass());
        ASSERT_EQ(session4.sent.size(), 1u);
        ASSERT_EQ(session4.sent[0].type, SNMP_PDU_GETNEXT);
        // Set after the pass, so that the request goes out under the full limit and just the
        // answer meets the small one.
        g_snmp.maxPduSize[SNMP_KIND_GETNEXT] = c.before;
        TraceCapture trace;
        // Built by hand because Answer() would add values to an answer without bindings, while
        // this one is to carry the error alone.
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);
        pdu.set_request_id(session4.sent[0].id);
        pdu.set_error_status(SNMP_ERROR_TOO_BIG);
        CTarget target(SnmpUdpAddress(device), "public", "");
        callback_OnResponse(SNMP_CLASS_ASYNC_RESPONSE, nullptr, pdu, target,
                            const_cast<void*>(session4.sent[0].data));
        EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GETNEXT], c.after);
        // The limits are kept per kind of request: a GetNext that is too big must not shrink the
        // GETs.
        EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GET], SNMP_MAX_PDU_SIZE);
        EXPECT_EQ(trace.Text().find("Too big! Can't reduce") != std::string::npos, c.traced);
        EXPECT_TRUE(Packets().empty());
        // Back to the full limit, so that the next case can send its request before it sets its
        // own value.
        g_snmp.maxPduSize[SNMP_KIND_GETNEXT] = SNMP_MAX_PDU_SIZE;
    }
}

TEST_F(Answers, GetValuesAreStoredCallbacksRunAndContextsAreCollectedOncePerWindow)
{
    struct Seen {
        int calls = 0;
        int32_t status = 99;
        // The status starts at 99, which no answer here delivers, so a callback that did not run
        // cannot pass for status 0.
        HWND window = nullptr;
    } seen;
    int itemA = 0, itemB = 0, itemC = 0;
    Register(Leaf(1), window, &itemA);
    Register(Leaf(1), window, &itemB);
    Register(Leaf(1), second, &itemC);
    // The tree and the party list belong to the layer's shared state, so they are touched under
    // its lock.
    xSnmpLock();
    SnmpDev* dev = SnmpGetDev(nullptr, device, false, nullptr);
    ObjOid coded = Coded(Leaf(1).c_str());
    // The OID is registered already, so the insert yields its existing node, whose GET entry then
    // takes one more party, this time with a callback instead of a context to collect.
    SnmpOidNode* node = OidTreeInsert(&coded, dev, false, SNMP_TREE_NONE);
    ASSERT_TRUE(node);
    node->get->AddInterestedParty(second, &seen, [](HWND w, const CIPAddressPort*, void* context, int32_t status) {
        Seen* s = static_cast<Seen*>(context);
        ++s->calls;
        s->status = status;
        s->window = w;
    });
    xSnmpUnlock();
    ASSERT_TRUE(Pass());
    // The lambda is called on the spot, since Vb needs a separate call to set its value before it
    // can go into the list.
    Answer(session4.sent[0], device, 0, 0, {[] {
               Vb vb(Oid(Leaf(1)));
               vb.set_value(OctetStr("hello"));
               return vb;
           }()});
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(VarCount(got[0]), 2);  // once per party of the window

    SnmpContextNode* contexts = nullptr;
    for (const SnmpPacketVar* v = got[0]->values; v; v = v->next)
        MonResultApply(&contexts, v, got[0]);
    EXPECT_EQ(Contexts(contexts), (std::vector<void*>{&itemA, &itemB}));
    xSnmpContextListFree(contexts);
    EXPECT_STREQ(node->value.Text(), "hello");
    // Two applied values mean two calls: a callback party is told at each application, also when
    // the packet was posted to another window than its own.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.window, second);
    EXPECT_EQ(seen.status, 0);
    for (SnmpPacket* p : PacketsOf(second))
        xSnmpPacketFree(p);
}

TEST_F(Answers, GetNextCursorFollowsTheColumnAndEndsWhenItLeavesOrDoesNotAdvance)
{
    int item = 0;
    // The cursor starts behind row 4. The same cursor is examined in every case below, although
    // the object is registered again each time.
    SnmpGetNextCursor* cursor = RegisterColumn(std::string(kColumn) + ".4", window, &item);
    ASSERT_TRUE(cursor);
    struct Case {
        const char* answer;
        // An answer continues the column if its first 11 bytes match and it sorts after kColumn.4.
        // Row 4.1 qualifies because a longer OID follows its own prefix. It comes last so that it
        // also shows the end mark of the cases before being cleared.
        bool end;
    } cases[] = {
        {"1.3.6.1.4.1.32473.2.1.1.7", false},
        {"1.3.6.1.4.1.32473.2.1.2.1", true},    // the next column
        {"1.3.6.1.4.1.32473.2.1.1.4", true},    // the same OID again
        {"1.3.6.1.4.1.32473.2.1.1.3", true},    // behind the requested one
        {"1.3.6.1.4.1.32473.2.1.1.4.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // the window asks again after every answer
        ObjOid coded = Coded((std::string(kColumn) + ".4").c_str(), kColumnFixed);
        ASSERT_TRUE(xSnmpRegisterGetNextObj(&coded, nullptr, device, nullptr, nullptr, 1, window, &item));
        session4.sent.clear();
        ASSERT_TRUE(Pass());
        ASSERT_EQ(session4.sent.size(), 1u);
        Vb vb{Oid(c.answer)};
        vb.set_gauge32(5);
        // The binding carries the OID of the case, as a GetNext answer names the object found and
        // not the one requested.
        Answer(session4.sent[0], device, 0, 0, {vb});
        std::vector<SnmpPacket*> got = Packets();
        ASSERT_EQ(got.size(), 1u);
        SnmpContextNode* contexts = nullptr;
        MonResultApply(&contexts, got[0]->values, got[0]);
        // The context is collected at the end of the column too, so the window still hears that
        // the walk is over.
        EXPECT_EQ(Contexts(contexts), std::vector<void*>{&item});
        xSnmpContextListFree(contexts);
        EXPECT_EQ(cursor->end, c.end ? 1 : 0);
        // At the end the cursor drops its value; otherwise the gauge from the first case would
        // still stand there.
        EXPECT_EQ(cursor->value.type, c.end ? VAR_VOID : VAR_UINT32);
        if (!c.end) {
            char text[OBJ_OID_TEXT_MAX];
            xSnmpOidToText(&cursor->oid, text, sizeof(text));
            EXPECT_STREQ(text, c.answer);
        }
        // Packets() accumulates, so without this the next case would find two packets instead of
        // one.
        Drain();
    }
}

TEST_F(Answers, OversizedBindingOidIsDroppedWithATrace)
{
    Register(Leaf(1), window);
    ASSERT_TRUE(Pass());
    // 300 needs two base-128 bytes, so the 70 sub-identifiers take 140 and the leading 1.3 one
    // more: 141 coded bytes.
    std::string huge = "1.3";
    for (int i = 0; i < 70; ++i)
        huge += ".300";  // two coded bytes each: beyond 128
    Vb big{Oid(huge)};
    big.set_value(1);
    Vb fine{Oid(Leaf(1))};
    fine.set_value(2);
    TraceCapture trace;
    // The good binding travels in the same answer, to show that the drop concerns one binding and
    // not the packet.
    Answer(session4.sent[0], device, 0, 0, {fine, big});
    std::string text = trace.Text();
    EXPECT_NE(text.find("OID dropped"), std::string::npos) << text;
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(VarCount(got[0]), 1);
}

TEST_F(Answers, SingleSetCallsBackOnceWithTheAnswerOrMinusOneAfterTheTimeOut)
{
    struct Done {
        int calls = 0;
        int32_t status = 99;
        HWND window = nullptr;
    };
    // Captures nothing, so it can be passed as a plain function pointer; the Done to fill arrives
    // through the argument.
    auto callback = [](void* argument, const SnmpPacket* record) {
        Done* d = static_cast<Done*>(argument);
        ++d->calls;
        d->status = record->errorStatus;
        d->window = record->window;
    };
    ObjOid coded = Coded("1.3.6.1.4.1.32473.1.3.1.0");
    VarValue one;
    one.SetNumber(1);
    int context = 0;

    Done answered;
    ASSERT_TRUE(xSnmpSetObj(&coded, nullptr, device, nullptr, "admin:secret", &one, &context, callback, &answered,
                            false));
    EXPECT_STREQ(Device(device)->setCommunity, "admin:secret");
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_SET);
    EXPECT_EQ(session4.sent[0].writeCommunity, "admin:secret");
    Answer(session4.sent[0], device, 0, 0, {Vb(Oid("1.3.6.1.4.1.32473.1.3.1.0"))});
    // The first answer has finished the request, so the same request id no longer finds anything
    // to complete.
    Answer(session4.sent[0], device, 0, 0, {Vb(Oid("1.3.6.1.4.1.32473.1.3.1.0"))});  // a duplicate
    EXPECT_EQ(answered.calls, 1);
    EXPECT_EQ(answered.status, 0);
    // A SET has no window of its own; the record's window field carries the context pointer given
    // to xSnmpSetObj.
    EXPECT_EQ(answered.window, reinterpret_cast<HWND>(&context));

    Done lost;
    ASSERT_TRUE(xSnmpSetObj(&coded, nullptr, device, nullptr, nullptr, &one, &context, callback, &lost, true));
    EXPECT_STREQ(Device(device)->setCommunity, "public");  // the access data's community
    // Nobody answers this SET, so the passes let it run through its time-out. The bound of 200
    // keeps the test from hanging if the callback fails to come.
    for (int n = 0; n < 200 && lost.calls == 0; ++n)
        Pass();
    EXPECT_EQ(lost.calls, 1);
    EXPECT_EQ(lost.status, -1);

    // a device that is not known queues nothing
    Done none;
    EXPECT_FALSE(xSnmpSetObj(&coded, nullptr, Address("127.0.0.9"), nullptr, nullptr, &one, &context, callback,
                             &none, false));
    // Calls the callback directly with a status and no window. The count of 1 afterwards also
    // proves that the refused SET above did not call it.
    SnmpNotifyStatus(callback, &none, 7);
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.status, 7);
    EXPECT_EQ(none.window, nullptr);
}

// --- traps ---

const char kTunnelDown[] = "1.3.6.1.4.1.32473.2.0.1";
// The binding that Send() puts into each trap. A later test registers the same OID as an object,
// so that the trap's value finds a place to go.
const char kTunnelPeer[] = "1.3.6.1.4.1.32473.2.1.1.3";

// Feeds notifications straight to DecodeTrap, without a listening socket. A registration names a
// trap either by its OID, with the numbers 0 and 0, or by generic and specific number with an
// empty OID.
class Traps : public Answers {
protected:
    // A notification from the address with one binding.
    bool Send(const std::string& notifyId, const CIPAddressPort& from)
    {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_TRAP);
        // An empty text leaves the notification without an id, which is one of the refused inputs.
        if (!notifyId.empty())
            pdu.set_notify_id(Oid(notifyId));
        Vb vb{Oid(kTunnelPeer)};
        vb.set_value(OctetStr("peer-7"));
        pdu += vb;
        CTarget target(SnmpUdpAddress(from), "public", "");
        return DecodeTrap(pdu, target);
    }
    // The coded OID of a trap registration; empty for null.
    static ObjOid TrapOid(const char* oid)
    {
        ObjOid coded;
        ObjOidInit(&coded);
        if (oid)
            coded = Coded(oid);
        return coded;
    }
    bool RegisterTrap(const char* oid, int32_t generic, int32_t specific, HWND w)
    {
        // The empty OID marks a registration by numbers, so null must become an initialised, empty
        // ObjOid and not an unset one.
        ObjOid coded = TrapOid(oid);
        return xSnmpTrapRegister(nullptr, device, &coded, generic, specific, w);
    }
    bool UnregisterTrap(const char* oid, int32_t generic, int32_t specific, HWND w)
    {
        ObjOid coded = TrapOid(oid);
        return xSnmpTrapUnregister(nullptr, device, &coded, generic, specific, w);
    }
};

TEST_F(Traps, ClassificationByStandardNumberOidAndLastSubIdentifier)
{
    struct Case {
        const char* firstOid;  // the first registration: by OID, or by numbers (null)
        const char* notify;
        int generic;           // of the packet, -1: nothing posted
        int specific;
        const char* trapOid;   // of the packet
    } cases[] = {
        {nullptr, "1.3.6.1.6.3.1.1.5.1", 0, 0, ""},
        {nullptr, "1.3.6.1.6.3.1.1.5.4", 3, 0, ""},
        {nullptr, "1.3.6.1.4.1.32473.2.0.9", 6, 9, ""},
        {nullptr, kTunnelDown, 6, 1, ""},        // no registration by OID: by its numbers
        {kTunnelDown, kTunnelDown, 0, 0, kTunnelDown},
        {kTunnelDown, "1.3.6.1.6.3.1.1.5.1", 0, 0, ""},
        // no registration names this OID: enterprise-specific, never the coldStart one
        {kTunnelDown, "1.3.6.1.4.1.32473.2.0.77", -1, 0, ""},
        {kTunnelDown, "1.3.6.1.4.1.32473.2.0.9", 6, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notify);
        // The registration by OID goes in ahead of those by numbers; its 0 and 0 equal the numbers
        // of coldStart, which must not make the two match each other.
        if (c.firstOid) {
            ASSERT_TRUE(RegisterTrap(c.firstOid, 0, 0, window));
        }
        ASSERT_TRUE(RegisterTrap(nullptr, 0, 0, window));  // coldStart
        ASSERT_TRUE(RegisterTrap(nullptr, 3, 0, window));  // linkUp
        ASSERT_TRUE(RegisterTrap(nullptr, 6, 9, window));
        ASSERT_TRUE(RegisterTrap(nullptr, 6, 1, window));
        // True says that the device handled the trap, not that a packet was posted: the case with
        // -1 returns true as well.
        EXPECT_TRUE(Send(c.notify, device));
        std::vector<SnmpPacket*> got = Packets();
        if (c.generic < 0) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0]->kind, SNMP_KIND_TRAP);
            EXPECT_EQ(got[0]->trapGeneric, c.generic);
            EXPECT_EQ(got[0]->trapSpecific, c.specific);
            char text[OBJ_OID_TEXT_MAX];
            xSnmpOidToText(&got[0]->trapOid, text, sizeof(text));
            EXPECT_STREQ(text, c.trapOid);
            ASSERT_EQ(VarCount(got[0]), 1);
            EXPECT_STREQ(got[0]->values->value.Text(), "peer-7");
            EXPECT_EQ(got[0]->values->received.fixedLength, 0);
        }
        Drain();
        xSnmpLock();
        // Removes the registrations of this case; without it a later case would still match the
        // OID registered by an earlier one.
        SnmpTrapRegFreeAll(Device(device));
        xSnmpUnlock();
    }
}

TEST_F(Traps, RegistrationByOidBehindOnesByNumbersIsFound)
{
    ASSERT_TRUE(RegisterTrap(nullptr, 6, 1, window));
    // The trap ends in .1 and so also fits the earlier registration for 6 and 1. The match by OID
    // has to win, although it was registered later, and the first window gets nothing.
    ASSERT_TRUE(RegisterTrap(kTunnelDown, 0, 0, second));
    EXPECT_TRUE(Send(kTunnelDown, device));
    EXPECT_TRUE(Packets().empty());
    std::vector<SnmpPacket*> got = PacketsOf(second);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(got[0]->trapOid.length, 0);
    for (SnmpPacket* p : got)
        xSnmpPacketFree(p);
}

TEST_F(Traps, SourcePortFallsBackTo161AndTheAddressStaysTheDevices)
{
    ASSERT_TRUE(RegisterTrap(nullptr, 6, 9, window));
    // The device is known with port 161, while senders often use any free port. The lookup with
    // 40123 fails and is repeated with 161.
    CIPAddressPort sender = Address("127.0.0.5", 40123);
    TraceCapture trace;
    EXPECT_TRUE(Send("1.3.6.1.4.1.32473.2.0.9", sender));
    EXPECT_NE(trace.Text().find("Ignore source port: 40123"), std::string::npos);
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    // The packet must carry the device's own address: with the sender's port, applying its value
    // would find no device.
    EXPECT_EQ(got[0]->address, device);
    // the value applies to the device found by the packet's address
    int item = 0;
    // Registered after the packet was posted but before it is applied, as the object is looked up
    // when the value is applied.
    Register(kTunnelPeer, window, &item, 0);
    SnmpContextNode* contexts = nullptr;
    MonResultApply(&contexts, got[0]->values, got[0]);
    EXPECT_EQ(Contexts(contexts), std::vector<void*>{&item});
    xSnmpContextListFree(contexts);

    // a trap without bindings (SNMPv1 may send none) still reaches its registration
    Pdu bare;
    bare.set_type(SNMP_PDU_V1TRAP);
    bare.set_notify_id(Oid("1.3.6.1.4.1.32473.2.0.9"));
    CTarget from(SnmpUdpAddress(device), "public", "");
    EXPECT_TRUE(DecodeTrap(bare, from));
    got = Packets();
    // Two, because Packets() still holds the first trap's packet; the new one is at index 1.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1]->values, nullptr);
    EXPECT_EQ(got[1]->trapSpecific, 9);

    // another address is not a device: nothing
    EXPECT_FALSE(Send("1.3.6.1.4.1.32473.2.0.9", Address("127.0.0.6", 40123)));
    EXPECT_EQ(Packets().size(), 2u);
}

TEST_F(Traps, AuthenticationFailureSetsTheTimeOutCounterAndInvalidIdsAreRefused)
{
    ASSERT_TRUE(RegisterTrap(nullptr, 6, 1, window));
    EXPECT_TRUE(Send("1.3.6.1.6.3.1.1.5.5", device));
    // The counter is set although the sole registration is for another trap; the device just has
    // to have one.
    EXPECT_EQ(Device(device)->timeoutCount, 10u);
    EXPECT_TRUE(Packets().empty());  // nobody registered authenticationFailure
    TraceCapture trace;
    EXPECT_FALSE(Send("", device));
    EXPECT_FALSE(Send("1", device));
    EXPECT_NE(trace.Text().find("Invalid notify ID!"), std::string::npos);
    // without registrations the device ignores traps
    xSnmpLock();
    SnmpTrapRegFreeAll(Device(device));
    xSnmpUnlock();
    // Cleared first, so that a counter still at 0 afterwards shows that the ignored trap did not
    // touch it.
    Device(device)->timeoutCount = 0;
    EXPECT_FALSE(Send("1.3.6.1.6.3.1.1.5.5", device));
    EXPECT_EQ(Device(device)->timeoutCount, 0u);
}

TEST_F(Traps, RegistrationHoldsAtMost256WindowsAndTheLastUnregistrationFreesIt)
{
    // stand-in handles outside the range the window manager hands out, none equal to a real one
    std::vector<HWND> windows{window, second};
    for (uintptr_t h = 0x7ff00000; windows.size() < 257; h += 4) {
        HWND fake = reinterpret_cast<HWND>(h);
        if (fake != window && fake != second)
            windows.push_back(fake);
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(RegisterTrap(kTunnelDown, 0, 0, windows[i])) << i;
    // A window already listed is accepted even when the list is full, and takes no second place.
    EXPECT_TRUE(RegisterTrap(kTunnelDown, 0, 0, window));      // listed already
    EXPECT_FALSE(RegisterTrap(kTunnelDown, 0, 0, windows[256])); // the 257th
    SnmpDev* dev = Device(device);
    ASSERT_TRUE(dev->trapRegs);
    EXPECT_EQ(dev->trapRegs->windowCount, 256u);
    EXPECT_EQ(dev->trapRegs->next, nullptr);

    // the others go; the two real windows keep receiving it
    for (int i = 2; i < 256; ++i)
        ASSERT_TRUE(UnregisterTrap(kTunnelDown, 0, 0, windows[i]));
    EXPECT_TRUE(Send(kTunnelDown, device));
    EXPECT_EQ(Packets().size(), 1u);
    std::vector<SnmpPacket*> other = PacketsOf(second);
    EXPECT_EQ(other.size(), 1u);
    for (SnmpPacket* p : other)
        xSnmpPacketFree(p);

    EXPECT_TRUE(UnregisterTrap(kTunnelDown, 0, 0, window));
    EXPECT_TRUE(UnregisterTrap(kTunnelDown, 0, 0, second));
    // The device itself stays, so the pointer is still good; just its list of registrations has
    // become empty.
    EXPECT_EQ(dev->trapRegs, nullptr);
    EXPECT_FALSE(UnregisterTrap(kTunnelDown, 0, 0, second));
    // Without a registration the device would ignore the trap and Send() would return false. This
    // one, for 6 and 9, keeps it listening but does not match.
    ASSERT_TRUE(RegisterTrap(nullptr, 6, 9, window));
    EXPECT_TRUE(Send(kTunnelDown, device));
    // Still the one packet from before, which the fixture has kept.
    EXPECT_EQ(Packets().size(), 1u);  // nothing new
}

TEST_F(Traps, RegistrationNeedsAKnownDevice)
{
    ObjOid none;
    ObjOidInit(&none);
    EXPECT_FALSE(xSnmpTrapRegister(nullptr, Address("127.0.0.77"), &none, 6, 1, window));
    EXPECT_FALSE(xSnmpTrapUnregister(nullptr, Address("127.0.0.77"), &none, 6, 1, window));
}

// --- over the scripted peer ---

class LivePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer reads a copy in the test's own folder; an empty path means that the fixture
        // could not be read or written.
        values = CopyRouterValues(dir);
        ASSERT_FALSE(values.empty());
        for (HWND* w : {&one, &two})
            *w = CreateWindowA("STATIC", "peer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        for (HWND w : {one, two}) {
            MSG msg;
            while (PeekMessageA(&msg, w, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
                xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(msg.lParam));
            DestroyWindow(w);
        }
        xSnmpExit();
    }
    // Starts the peer with its script and the layer with a device for both windows.
    void Start(const std::string& script)
    {
        // The peer has to run first, because the device's address needs the port it received. From
        // xSnmpInit on, the layer's own thread sends the requests, so tests wait for packets
        // instead of running passes.
        peer.reset(new skytest::ScriptedPeer(skytest::HostPath(values), script, 60));
        ASSERT_TRUE(peer->Start());
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
        CIPAddress a;
        a.FromString("127.0.0.1");
        device = CIPAddressPort(a, static_cast<uint16_t>(peer->port()));
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, one, nullptr));
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, two, nullptr));
    }
    // Looks every 10 ms, with the default about 800 times, and returns null when nothing came. The
    // caller frees the packet. Messages of the window are taken in the order they were posted.
    SnmpPacket* Next(HWND w, int ms = 8000)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            MSG msg;
            if (PeekMessageA(&msg, w, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
                return reinterpret_cast<SnmpPacket*>(msg.lParam);
            Sleep(10);
        }
        return nullptr;
    }
    // The OID lists of the peer's requests, one text per request.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> out;
        std::string log = peer->RequestLog();
        for (size_t at = log.find("\"oids\""); at != std::string::npos; at = log.find("\"oids\"", at + 1))
            out.push_back(log.substr(at, log.find(']', at) - at + 1));
        return out;
    }

    // Members are destroyed in reverse order, so the peer goes before the folder that holds its
    // values file.
    skytest::TempDir dir;
    std::string values;
    std::unique_ptr<skytest::ScriptedPeer> peer;
    HWND one = nullptr;
    HWND two = nullptr;
    CIPAddressPort device;
};

// LivePeer does not derive from LayerFixture and so cannot use its Coded() helper.
ObjOid CodedOid(const char* dotted)
{
    ObjOid oid;
    ObjOidInit(&oid);
    OidFromString(dotted, &oid);
    return oid;
}

const char kFirmware[] = "1.3.6.1.4.1.32473.1.1.1.0";
const char kCpu[] = "1.3.6.1.4.1.32473.1.2.1.0";
const char kTemperature[] = "1.3.6.1.4.1.32473.1.2.2.0";

TEST_F(LivePeer, PolledValuesReachTwoWindowsAsSeparateCopies)
{
    Start("[]");
    for (HWND w : {one, two}) {
        for (const char* o : {kFirmware, kCpu}) {
            ObjOid coded = CodedOid(o);
            ASSERT_TRUE(xSnmpRegisterObj(&coded, nullptr, device, nullptr, nullptr, 1, w, nullptr));
        }
    }
    SnmpPacket* a = Next(one);
    SnmpPacket* b = Next(two);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(VarCount(a), 2);
    EXPECT_EQ(VarCount(b), 2);
    EXPECT_NE(a->values, b->values);
    EXPECT_EQ(a->window, one);
    EXPECT_EQ(b->window, two);
    xSnmpPacketFree(a);
    xSnmpPacketFree(b);
    EXPECT_EQ(Requests().size(), 1u);  // one request for both
}

TEST_F(LivePeer, NoSuchNameIsDeliveredAndTheOtherBindingsGoAgain)
{
    // Scripts the first reply as error status 2, noSuchName, at index 2; the second request finds
    // the script used up and gets real values.
    Start("[\"error:2:2\"]");
    for (const char* o : {kFirmware, kCpu, kTemperature}) {
        ObjOid coded = CodedOid(o);
        ASSERT_TRUE(xSnmpRegisterObj(&coded, nullptr, device, nullptr, nullptr, 1, one, nullptr));
    }
    SnmpPacket* failed = Next(one);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorStatus, SNMP_ERROR_NO_SUCH_NAME);
    EXPECT_EQ(VarCount(failed), 1);
    // The remaining two bindings arrive in a second packet without anything being registered
    // again.
    SnmpPacket* rest = Next(one);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->errorStatus, 0);
    EXPECT_EQ(VarCount(rest), 2);
    xSnmpPacketFree(failed);
    xSnmpPacketFree(rest);
    std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
}

TEST_F(LivePeer, TooBigLowersTheGetNextSizeAndTheColumnIsAskedAgain)
{
    Start("[\"toobig\"]");
    ObjOid column = CodedOid("1.3.6.1.4.1.32473.1.4.1.3");
    // The whole OID is the column, so an answer has to keep all its bytes to stay inside it.
    column.fixedLength = column.length;
    ASSERT_TRUE(xSnmpRegisterGetNextObj(&column, nullptr, device, nullptr, nullptr, 1, one, nullptr));
    SnmpPacket* p = Next(one);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, SNMP_KIND_GETNEXT);
    ASSERT_EQ(VarCount(p), 1);
    EXPECT_STREQ(p->values->value.Text(), "System started");
    xSnmpPacketFree(p);
    // lowered by 256, and grown by one for the binding of the second send
    EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GETNEXT], SNMP_MAX_PDU_SIZE - 256 + 1);
    std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The repeated request asks for the same OID: the tooBig answer has not moved the column
    // forward.
    EXPECT_EQ(requests[0], requests[1]);
}

TEST_F(LivePeer, SetIsAnsweredOnce)
{
    Start("[]");
    struct Done {
        std::atomic<int> calls{0};
        // Atomic because the layer calls back from its own thread while the test thread polls.
        std::atomic<int32_t> status{99};
    } done;
    ObjOid restart = CodedOid("1.3.6.1.4.1.32473.1.3.1.0");
    // Named with an underscore so that it does not hide the fixture's window called one.
    VarValue one_;
    one_.SetNumber(1);
    ASSERT_TRUE(xSnmpSetObj(&restart, nullptr, device, nullptr, "private", &one_, nullptr,
                            [](void* argument, const SnmpPacket* record) {
                                Done* d = static_cast<Done*>(argument);
                                // The status is stored before the count goes up, so a test that
                                // sees the new count also sees the status belonging to it.
                                d->status = record->errorStatus;
                                ++d->calls;
                            },
                            &done, false));
    // Waits up to about 8 seconds, 800 times 10 ms, and ends as soon as the callback has run.
    for (int i = 0; i < 800 && done.calls == 0; ++i)
        Sleep(10);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.status, 0);
    // a second SET completes after any repeated completion of the first would have come
    ASSERT_TRUE(xSnmpSetObj(&restart, nullptr, device, nullptr, "private", &one_, nullptr,
                            [](void* argument, const SnmpPacket*) { ++static_cast<Done*>(argument)->calls; },
                            &done, false));
    for (int i = 0; i < 800 && done.calls < 2; ++i)
        Sleep(10);
    // Exactly 2: a repeated completion of the first SET would have raised the same counter to 3.
    EXPECT_EQ(done.calls, 2);
}

}  // namespace
