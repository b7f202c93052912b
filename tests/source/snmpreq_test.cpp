// Request engine, pass by pass against a recording session: countdowns, batching, the PDU
// size budget, the re-send schedule, the time-out completion, SETs and the SNMPv3 discovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "snmp_fixture.h"

using namespace snmptest;

namespace {

class RequestEngine : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        device = Address("127.0.0.5");
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, nullptr));
    }
    VarValue* Register(const std::string& oid, uint32_t ms, void* context = nullptr)
    {
        ObjOid coded = Coded(oid.c_str());
        return xSnmpRegisterObj(&coded, nullptr, device, nullptr, nullptr, ms, window, context);
    }
    SnmpGetNextCursor* RegisterColumn(const std::string& oid, int fixed, uint32_t ms)
    {
        ObjOid coded = Coded(oid.c_str(), fixed);
        return xSnmpRegisterGetNextObj(&coded, nullptr, device, nullptr, nullptr, ms, window, nullptr);
    }
    static std::string Leaf(int i) { return "1.3.6.1.4.1.32473.1.1." + std::to_string(i) + ".0"; }

    // Passes until the session saw a new request; the number of passes run, 0 when none came.
    int PassesUntilSend(int maximum)
    {
        size_t before = session4.sent.size();
        for (int n = 1; n <= maximum; ++n) {
            Pass();
            if (session4.sent.size() > before)
                return n;
        }
        return 0;
    }

    CIPAddressPort device;
};

TEST_F(RequestEngine, CountdownArmsFromTheIntervalAndQueuesOnce)
{
    struct Case {
        uint32_t ms;
        int ticks;        // per pass
        int passesToSend; // 0: never
    } cases[] = {
        {1, 1, 1}, {100, 1, 1}, {101, 1, 2}, {1000, 1, 10}, {1000, 5, 2}, {450, 3, 2}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.ms) + " ticks " + std::to_string(c.ticks));
        ObjOid coded = Coded(Leaf(1).c_str());
        ASSERT_TRUE(xSnmpRegisterObj(&coded, nullptr, device, nullptr, nullptr, c.ms, window, nullptr));
        size_t before = session4.sent.size();
        int sentAt = 0;
        for (int n = 1; n <= 12 && !sentAt; ++n) {
            Pass(c.ticks);
            if (session4.sent.size() > before)
                sentAt = n;
        }
        EXPECT_EQ(sentAt, c.passesToSend);
        if (sentAt) {
            Answer(session4.sent.back(), device);
            // the countdown rests at 0: no further request without a new registration
            for (int n = 0; n < 30; ++n)
                Pass(c.ticks);
            EXPECT_EQ(session4.sent.size(), before + 1);
        }
        xSnmpUnregObj(&coded, nullptr, device, window, nullptr);
        Drain();
    }
}

TEST_F(RequestEngine, ShorterRunningCountdownWinsAndDuplicatesAreNotQueued)
{
    ASSERT_TRUE(Register(Leaf(1), 300));
    ASSERT_TRUE(Register(Leaf(1), 2000, reinterpret_cast<void*>(1)));  // a second party, longer
    EXPECT_EQ(PassesUntilSend(10), 3);
    ASSERT_EQ(session4.sent.back().oids.size(), 1u);

    // registered again while queued: the Get queue already holds the OID
    ASSERT_TRUE(Register(Leaf(1), 1));
    Pass();
    EXPECT_EQ(session4.sent.size(), 1u);
    SnmpDev* dev = Device(device);
    int queued = 0;
    for (SnmpRequestEntry* e = dev->getQueue.head; e; e = e->next)
        ++queued;
    EXPECT_EQ(queued, 1);
}

TEST_F(RequestEngine, FortyDueOidsGoAsThirtyTwoThenEightAfterTheAnswer)
{
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(Register(Leaf(i), 1));
    EXPECT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GET);
    EXPECT_EQ(session4.sent[0].oids.size(), 32u);
    EXPECT_FALSE(Pass());  // waits for the answer
    EXPECT_EQ(session4.sent.size(), 1u);

    Answer(session4.sent[0], device);
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(VarCount(got[0]), 32);
    EXPECT_EQ(got[0]->errorStatus, 0);

    EXPECT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(session4.sent[1].oids.size(), 8u);
    // together the two PDUs carry every OID once
    std::vector<std::string> all = session4.sent[0].oids;
    all.insert(all.end(), session4.sent[1].oids.begin(), session4.sent[1].oids.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), 40u);
    Answer(session4.sent[1], device);
    EXPECT_FALSE(Pass());
    EXPECT_EQ(session4.sent.size(), 2u);
}

TEST_F(RequestEngine, PduSizeBudgetBoundsTheBatchAndGrowsBackByOnePerBinding)
{
    // OIDs of 40 arcs: 41 bytes each when encoded (tag, length, 39 content bytes)
    std::vector<std::string> oids;
    for (int i = 1; i <= 10; ++i) {
        std::string o = "1.3";
        for (int k = 0; k < 37; ++k)
            o += ".5";
        o += "." + std::to_string(i);
        ASSERT_EQ(Oid(o).get_asn1_length(), 41u);
        oids.push_back(o);
        ASSERT_TRUE(Register(o, 1));
    }
    g_snmp.maxPduSize[SNMP_KIND_GET] = 130;  // three fit (123), four do not (164)
    EXPECT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].oids.size(), 3u);
    EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GET], 133);

    // a tooBig answer without values lowers the size by 256 while it is above 256
    g_snmp.maxPduSize[SNMP_KIND_GET] = 1024;
    Answer(session4.sent[0], device, SNMP_ERROR_TOO_BIG, 0, {Vb(Oid(oids[0]))});
    EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GET], 768);
    g_snmp.maxPduSize[SNMP_KIND_GET] = 256;
    Answer(session4.sent[0], device, SNMP_ERROR_TOO_BIG, 0, {Vb(Oid(oids[0]))});
    EXPECT_EQ(g_snmp.maxPduSize[SNMP_KIND_GET], 256);
}

TEST_F(RequestEngine, UnansweredQueueFollowsTheScheduleAndTimesOut)
{
    struct Case {
        int answerAtWait;  // -1: no answer before the cycle under test
        std::vector<int> sendWaits;
        int completeWait;
    } cases[] = {
        {-1, {0, 25, 50, 100}, 150},
        {30, {0, 50, 100, 150}, 200},  // after an answer that came late
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer at " + std::to_string(c.answerAtWait));
        ASSERT_TRUE(Register(Leaf(1), 1));
        ASSERT_TRUE(Register(Leaf(2), 1));
        if (c.answerAtWait >= 0) {
            // let one request go unanswered until its wait count passed 25, then answer it
            for (int n = 0; n < c.answerAtWait; ++n)
                Pass();
            Answer(session4.sent.back(), device, 0, 0, {Vb(Oid(session4.sent.back().oids[0]))});
            Drain();
        }
        size_t before = session4.sent.size();
        std::vector<int> waits;
        int completedAt = -1;
        for (int w = 0; w <= 210 && completedAt < 0; ++w) {
            size_t sentBefore = session4.sent.size();
            Pass();
            if (session4.sent.size() > sentBefore)
                waits.push_back(w);
            if (!Packets().empty())
                completedAt = w;
        }
        EXPECT_EQ(waits, c.sendWaits);
        EXPECT_EQ(completedAt, c.completeWait);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0]->errorStatus, -1);
        EXPECT_EQ(packets[0]->kind, SNMP_KIND_GET);
        ASSERT_EQ(VarCount(packets[0]), c.answerAtWait >= 0 ? 1 : 2);
        EXPECT_TRUE(packets[0]->values->value.IsVoid());
        // each re-send carries the same entries with a new request id
        for (size_t i = before + 1; i < session4.sent.size(); ++i)
            EXPECT_NE(session4.sent[i].id, session4.sent[i - 1].id);
        // the entries are done and removed at the next pass; nothing more is sent
        Pass();
        EXPECT_EQ(Device(device)->getQueue.head, nullptr);
        for (int n = 1; n <= 2; ++n) {
            ObjOid coded = Coded(Leaf(n).c_str());
            xSnmpUnregObj(&coded, nullptr, device, window, nullptr);
        }
        Drain();
    }
}

TEST_F(RequestEngine, NoSuchNameHoldsBackFurtherGetsButNotGetNexts)
{
    ASSERT_TRUE(Register(Leaf(1), 1));
    ASSERT_TRUE(Register(Leaf(2), 1));
    ASSERT_TRUE(Pass());
    // noSuchName for the second binding: the first one is released and stays queued
    Answer(session4.sent[0], device, SNMP_ERROR_NO_SUCH_NAME, 2);
    SnmpDev* dev = Device(device);
    EXPECT_TRUE(dev->getQueue.noSuchName);
    ASSERT_TRUE(dev->getQueue.head);
    ASSERT_TRUE(Register(Leaf(3), 1));
    ASSERT_TRUE(RegisterColumn("1.3.6.1.4.1.32473.2.1.1", 12, 1));
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 3u);
    EXPECT_EQ(session4.sent[1].type, SNMP_PDU_GETNEXT);
    EXPECT_EQ(session4.sent[2].type, SNMP_PDU_GET);
    // sent again without the failing binding; the third OID is not yet due
    EXPECT_EQ(session4.sent[2].oids, std::vector<std::string>{session4.sent[0].oids[0]});
    Answer(session4.sent[2], device);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(session4.sent.back().oids, std::vector<std::string>{Oid(Leaf(3)).get_printable()});
}

TEST_F(RequestEngine, SetsGoAloneWithTheWholeWriteLoginAndABlockedEntryStopsTheQueue)
{
    struct Done {
        int calls = 0;
        int status = 99;
    } done;
    auto callback = [](void* argument, const SnmpPacket* record) {
        Done* d = static_cast<Done*>(argument);
        ++d->calls;
        d->status = record->errorStatus;
    };
    SnmpDev* dev = Device(device);
    std::string login(63, 'a');
    login += ":" + std::string(255, 'p');  // 319 characters
    xSnmpLock();
    SnmpDevSetCommunity(dev, login.c_str());
    for (int i = 1; i <= 3; ++i) {
        SnmpRequestEntry* e = SnmpRequestEntryNew(nullptr, Oid(Leaf(i)), 0);
        e->value.SetNumber(static_cast<uint32_t>(i));
        e->setCallback = callback;
        e->setArgument = &done;
        SnmpQueueAppend(&dev->setQueue, e);
    }
    xSnmpUnlock();

    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_SET);
    EXPECT_EQ(session4.sent[0].oids.size(), 1u);
    EXPECT_EQ(session4.sent[0].writeCommunity, login);
    int32_t value = 0;
    EXPECT_EQ(session4.sent[0].pdu.vb(0).get_value(value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value, 1);
    // the device's own target keeps its write community
    EXPECT_EQ(static_cast<CTarget*>(dev->target)->writecommunity().str(), "");

    Answer(session4.sent[0], device, 0, 0, {Vb(Oid(Leaf(1)))});
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.status, 0);

    // tooBig for the second SET blocks it and the one behind it
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 2u);
    Answer(session4.sent[1], device, SNMP_ERROR_TOO_BIG, 2, {Vb(Oid(Leaf(2)))});
    EXPECT_EQ(dev->setQueue.head->blocked, -1);
    int passes = 0;
    while (done.calls == 1 && passes < 300) {
        EXPECT_FALSE(Pass());
        ++passes;
    }
    EXPECT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(done.calls, 3);  // both completed as timed out
    EXPECT_EQ(done.status, -1);
    EXPECT_EQ(passes, 151);
}

TEST_F(RequestEngine, SetCommunityIsCutToItsRoom)
{
    SnmpDev* dev = Device(device);
    std::string longText(1000, 'x');
    SnmpDevSetCommunity(dev, longText.c_str());
    EXPECT_EQ(std::strlen(dev->setCommunity), sizeof(dev->setCommunity) - 1);
}

TEST_F(RequestEngine, GetNextAnswerReachesTheColumnPartyWithBothOids)
{
    ASSERT_TRUE(RegisterColumn("1.3.6.1.4.1.32473.2.1.1", 12, 1));
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    Vb vb(Oid("1.3.6.1.4.1.32473.2.1.1.7"));
    vb.set_counter32(42);
    Answer(session4.sent[0], device, 0, 0, {vb});
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->kind, SNMP_KIND_GETNEXT);
    ASSERT_EQ(VarCount(got[0]), 1);
    char received[OBJ_OID_TEXT_MAX], requested[OBJ_OID_TEXT_MAX];
    xSnmpOidToText(&got[0]->values->received, received, sizeof(received));
    xSnmpOidToText(&got[0]->values->requested, requested, sizeof(requested));
    EXPECT_STREQ(received, "1.3.6.1.4.1.32473.2.1.1.7");
    EXPECT_STREQ(requested, "1.3.6.1.4.1.32473.2.1.1");
    EXPECT_EQ(got[0]->values->received.fixedLength, 12);
    EXPECT_EQ(got[0]->values->value.Number64(), 42u);
}

TEST_F(RequestEngine, UnusableAddressTimesOutAtTheFirstServing)
{
    SnmpDev* dev = Device(device);
    ASSERT_TRUE(Register(Leaf(1), 1));
    dev->address.Clear();
    dev->address.SetPort(161);
    EXPECT_FALSE(Pass());
    EXPECT_TRUE(session4.sent.empty());
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->errorStatus, -1);
    EXPECT_EQ(VarCount(got[0]), 1);
    dev->address = device;
}

// A walk's next steps: armed by the window while it handles the answer, sent when it has
// handled it (the packet freed), without a pass.
class WalkSteps : public RequestEngine {
protected:
    static std::string Column(int c) { return "1.3.6.1.4.1.32473.2.1." + std::to_string(c); }
    bool ServeSteps()
    {
        xSnmpLock();
        SnmpPacketClearValues(&result);
        SnmpPacketInit(&result);
        bool sent = SnmpServeWalkSteps(&result);
        xSnmpUnlock();
        return sent;
    }
    // Frees a GetNext packet of the device as a window does after handling it.
    void HandOver()
    {
        SnmpPacket* packet = new SnmpPacket();
        SnmpPacketInit(packet);
        packet->kind = SNMP_KIND_GETNEXT;
        packet->address = device;
        xSnmpPacketFree(packet);
    }
};

TEST_F(WalkSteps, HandledAnswerSendsTheNextRowAtOnceInOnePduAndTheScheduleRunsFromThere)
{
    for (int c = 1; c <= 8; ++c)
        ASSERT_TRUE(RegisterColumn(Column(c), 12, 1));
    ASSERT_TRUE(Pass());
    ASSERT_EQ(session4.sent.size(), 1u);
    std::vector<Vb> row;
    for (int c = 1; c <= 8; ++c) {
        Vb vb(Oid((Column(c) + ".1").c_str()));
        vb.set_counter32(static_cast<uint32_t>(c));
        row.push_back(vb);
    }
    Answer(session4.sent[0], device, 0, 0, row);
    std::vector<SnmpPacket*> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    packets.clear();

    // the window walks on: each column one row further, armed for the next pass
    for (int c = 1; c <= 8; ++c)
        ASSERT_TRUE(RegisterColumn(Column(c) + ".1", 12, 1));
    EXPECT_FALSE(ServeSteps());  // still being handled: nothing goes yet
    xSnmpPacketFree(got[0]);
    EXPECT_TRUE(ServeSteps());
    ASSERT_EQ(session4.sent.size(), 2u);
    EXPECT_EQ(session4.sent[1].type, SNMP_PDU_GETNEXT);
    ASSERT_EQ(session4.sent[1].oids.size(), 8u);
    EXPECT_EQ(session4.sent[1].oids[0], Column(1) + ".1");
    EXPECT_FALSE(ServeSteps());

    // the pass finds the steps sent and re-sends them by the schedule, as its own send
    EXPECT_FALSE(Pass());
    EXPECT_EQ(PassesUntilSend(30), 24);
    EXPECT_EQ(session4.sent.back().oids, session4.sent[1].oids);
}

TEST_F(WalkSteps, OnlyHandedOverStepsOfAnIdleQueueGoEarly)
{
    struct Case {
        const char* what;
        uint32_t ms;
        bool handOver;
        bool queueWaits;  // a request of the queue waits for its answer
        bool early;
        bool answeredBefore = false;  // the same OID was answered just before
    } cases[] = {
        {"handed over", 1, true, false, true},
        {"not handed over", 1, false, false, false},
        {"queue waits for an answer", 1, true, true, false},
        {"armed for a later pass", 1000, true, false, false},
        {"the OID of the answered entry again", 1, true, false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drain();
        std::string column = Column(20 + n++);
        if (c.queueWaits) {
            ASSERT_TRUE(RegisterColumn(column + ".9", 12, 1));
            ASSERT_TRUE(Pass());
        }
        if (c.answeredBefore) {
            ASSERT_TRUE(RegisterColumn(column, 12, 1));
            ASSERT_TRUE(Pass());
            Answer(session4.sent.back(), device, 0, 0, {Vb(Oid((column + ".1").c_str()))});
        }
        SnmpDev* dev = Device(device);
        int32_t waitCount = dev->getNextQueue.waitCount;
        size_t before = session4.sent.size();
        ASSERT_TRUE(RegisterColumn(column, 12, c.ms));
        if (c.handOver)
            HandOver();
        EXPECT_EQ(ServeSteps(), c.early);
        EXPECT_EQ(session4.sent.size(), before + (c.early ? 1 : 0));
        if (!c.early) {
            EXPECT_EQ(dev->getNextQueue.waitCount, waitCount);
        }
        // the pass still sends what is due (after the answer of a waiting queue)
        if (c.queueWaits)
            Answer(session4.sent.back(), device, 0, 0, {Vb(Oid((column + ".9.1").c_str()))});
        if (c.ms == 1 && !c.early) {
            EXPECT_TRUE(Pass());
        }
        if (!session4.sent.empty() && session4.sent.size() > before)
            Answer(session4.sent.back(), device);
        ObjOid coded = Coded(column.c_str(), 12);
        xSnmpUnregGetNextObj(&coded, nullptr, device, window, nullptr);
    }
}

// Ticks between passes: the countdowns take them, and the first send of what fell due goes out
// at once; the re-send schedule stays with the passes.
class CountdownSteps : public RequestEngine {
protected:
    bool Step(int ticks = 1)
    {
        return AsRequestThread([ticks](SnmpPacket* packet) { return SnmpCountdownStep(packet, ticks); });
    }
};

TEST_F(CountdownSteps, DueOidsGoAtTheirTickAndThePassesReSendThem)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(Register(Leaf(i), 1000));
    EXPECT_FALSE(Pass(5));  // 5 of the 10 ticks
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(Step()) << n;
    EXPECT_TRUE(Step());  // the tenth tick, before the next pass
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GET);
    EXPECT_EQ(session4.sent[0].oids.size(), 3u);
    EXPECT_EQ(Device(device)->getQueue.waitCount, 1);
    EXPECT_EQ(Device(device)->getQueue.sendCount, 1);

    // steps never re-send; the passes do, by their schedule from that first send
    for (int n = 0; n < 30; ++n)
        EXPECT_FALSE(Step());
    EXPECT_EQ(Device(device)->getQueue.waitCount, 1);
    EXPECT_EQ(PassesUntilSend(30), 25);
    EXPECT_EQ(session4.sent.back().oids, session4.sent[0].oids);
}

TEST_F(CountdownSteps, OnlyAQueueOutOfItsCycleSendsAndAnAnswerLetsTheRestGo)
{
    struct Case {
        const char* what;
        bool paused;
        bool waiting;  // a request of the queue waits for its answer
        bool early;
    } cases[] = {
        {"idle queue", false, false, true},
        {"paused device", true, false, false},
        {"queue waits for an answer", false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnmpDev* dev = Device(device);
        std::string oid = Leaf(10 + n++);
        if (c.waiting) {
            ASSERT_TRUE(Register(oid + ".9", 1));
            ASSERT_TRUE(Pass());
        }
        int32_t waitCount = dev->getQueue.waitCount;
        size_t before = session4.sent.size();
        ASSERT_TRUE(Register(oid, 200));
        dev->paused = c.paused;
        EXPECT_FALSE(Step());
        EXPECT_EQ(Step(), c.early);
        EXPECT_EQ(session4.sent.size(), before + (c.early ? 1 : 0));
        if (!c.early) {
            EXPECT_EQ(dev->getQueue.waitCount, waitCount);
        }
        dev->paused = 0;
        if (c.waiting) {
            // the answer ends the cycle; the OID queued meanwhile goes at the next tick
            Answer(session4.sent.back(), device, 0, 0, {Vb(Oid(session4.sent.back().oids[0]))});
            EXPECT_TRUE(Step());
            EXPECT_EQ(session4.sent.back().oids, std::vector<std::string>{Oid(oid).get_printable()});
        } else if (!c.early) {
            EXPECT_TRUE(Pass());  // the pass sends what the step left
        }
        ASSERT_GT(session4.sent.size(), before);
        Answer(session4.sent.back(), device);
        Drain();
    }
}

class UsmRequestEngine : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        device = Address("127.0.0.6");
        CSNMPUser user("alice", "authpass1", "privpass1");
        ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, &user));
    }
    CIPAddressPort device;
};

TEST_F(UsmRequestEngine, DeviceWithoutEngineIdSendsOnlyDiscoveryUntilTheCounterStops)
{
    ObjOid unknownUsers = Coded("1.3.6.1.6.3.15.1.1.3.0");
    ObjOid value = Coded("1.3.6.1.4.1.32473.1.1.1.0");
    ObjOid column = Coded("1.3.6.1.4.1.32473.2.1.1", 12);
    ASSERT_TRUE(xSnmpRegisterObj(&unknownUsers, nullptr, device, nullptr, nullptr, 0, window, nullptr));
    ASSERT_TRUE(xSnmpRegisterObj(&value, nullptr, device, nullptr, nullptr, 1, window, nullptr));
    ASSERT_TRUE(xSnmpRegisterGetNextObj(&column, nullptr, device, nullptr, nullptr, 1, window, nullptr));

    EXPECT_FALSE(Pass());  // the discovery request does not count as sent
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GET);
    EXPECT_TRUE(session4.sent[0].oids.empty());
    EXPECT_EQ(session4.sent[0].securityLevel, SNMP_SECURITY_LEVEL_AUTH_PRIV);
    EXPECT_TRUE(session4.sent[0].usm);
    SnmpDev* dev = Device(device);
    EXPECT_EQ(dev->timeoutCount, 1u);
    EXPECT_EQ(dev->getQueue.requestId, session4.sent[0].id);
    EXPECT_TRUE(dev->userRegistered);
    ASSERT_TRUE(xSnmpDiscoveryList().Find("ALICE"));  // names compare without case

    // while the discovery entry exists no further discovery goes out
    Pass();
    EXPECT_EQ(session4.sent.size(), 1u);
    // with the entry gone, one per pass until the counter reaches 10
    for (int n = 0; n < 20; ++n) {
        xSnmpDiscoveryList().Clear();
        Pass();
    }
    EXPECT_EQ(session4.sent.size(), 10u);
    EXPECT_EQ(dev->timeoutCount, 10u);
    for (const SentRequest& r : session4.sent)
        EXPECT_TRUE(r.oids.empty());
}

TEST_F(UsmRequestEngine, RefusedDiscoveryIsRegisteredAgainAndSentOnce)
{
    ObjOid unknownUsers = Coded("1.3.6.1.6.3.15.1.1.3.0");
    ASSERT_TRUE(xSnmpRegisterObj(&unknownUsers, nullptr, device, nullptr, nullptr, 0, window, nullptr));
    session4.refusals = 1;
    Pass();
    EXPECT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(Device(device)->timeoutCount, 1u);
    xSnmpDiscoveryList().Clear();
    session4.refusals = 2;
    Pass();
    EXPECT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(Device(device)->timeoutCount, 1u);
}

TEST_F(UsmRequestEngine, TwoDevicesWithOneUserNameShareOneDiscoveryEntry)
{
    CIPAddressPort second = Address("127.0.0.7");
    CSNMPUser user("alice", "authpass2", "privpass2");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, second, window, &user));
    ObjOid unknownUsers = Coded("1.3.6.1.6.3.15.1.1.3.0");
    ASSERT_TRUE(xSnmpRegisterObj(&unknownUsers, nullptr, device, nullptr, nullptr, 0, window, nullptr));
    ASSERT_TRUE(xSnmpRegisterObj(&unknownUsers, nullptr, second, nullptr, nullptr, 0, window, nullptr));
    Pass();
    EXPECT_EQ(session4.sent.size(), 1u);  // the second waits for the first one's entry
    EXPECT_EQ(xSnmpDiscoveryList().GetCount(), 1u);
    SnmpDev* first = Device(second)->next == nullptr ? Device(device) : Device(second);
    ClearDiscoveryUserName(first->target, first);
    Pass();
    EXPECT_EQ(session4.sent.size(), 2u);
}

TEST(RequestThread, TicksCompareAcrossTheWrap)
{
    struct Case {
        uint32_t now, due;
        bool passed;
    } cases[] = {
        {101, 100, true},          {100, 100, false},        {99, 100, false},
        {5, 0xFFFFFFF0u, true},    {0xFFFFFFF0u, 5, false},  {0x80000000u, 1, true},
        {0, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnmpTickPassed(c.now, c.due), c.passed) << c.now << " " << c.due;
}

TEST(RequestThread, PeriodFollowsTheTraffic)
{
    EXPECT_EQ(SnmpNextPeriod(true, 500), 100u);
    EXPECT_EQ(SnmpNextPeriod(false, 100), 300u);
    EXPECT_EQ(SnmpNextPeriod(false, 300), 500u);
    EXPECT_EQ(SnmpNextPeriod(false, 500), 500u);
}

TEST_F(RequestEngine, ThreadSendsAndEndsWhenTheStopFlagIsSet)
{
    ASSERT_TRUE(Register(Leaf(1), 1) != nullptr);
    HANDLE thread = xUtilStartThread(SnmpRequestThread, nullptr, 0);
    ASSERT_TRUE(thread != nullptr);
    // running: its first pass sends the request
    bool sent = false;
    for (int i = 0; i < 500 && !sent; ++i) {
        xSnmpLock();
        sent = !session4.sent.empty();
        xSnmpUnlock();
        if (!sent)
            Sleep(10);
    }
    EXPECT_TRUE(sent);
    g_snmp.stop = 1;
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    xUtilFinishThread(thread);
}

}  // namespace
