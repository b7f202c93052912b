// Direct requests of the device views: walks, Gets and SETs driven answer by answer against a
// recording session, and over a real agent with SNMPv1 and SNMPv3.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include "snmp_fixture.h"
#include "source/zmsnmpdirect.h"
#include "support/testsupport.h"
#include "support/unixhost.h"
#include "trace_capture.h"

using namespace snmptest;

namespace {

// Entry OID of the table that the walks ask for. Objects follow as entry.column.row, so scripted
// answers under 1.3.6.1.4.1.32473.1.5 sort behind the whole table and make a walk end.
const char kEntry[] = "1.3.6.1.4.1.32473.1.4.1";

// What the callbacks of one request saw.
struct Seen {
    std::vector<std::vector<std::string>> rows;  // texts of each row call; empty for count 0
    std::vector<std::string> indexes;            // hex of each row index ("-" for none)
    int ends = 0;                                // row calls with count 0
    // Atomics, because a test can poll done while a completion is stored from another thread. done
    // is a counter rather than a flag, so a request that completes twice shows up as 2.
    std::atomic<int> done{0};
    // Starts at 99 so that a completion which never ran cannot pass for status 0.
    std::atomic<int32_t> status{99};
    void* rowArgument = nullptr;
    const std::vector<SentRequest>* sent = nullptr;  // when set: its size at each row call
    std::vector<size_t> sentAtRow;
};

// The argument is the address of a pointer to Seen, not Seen itself, so the tests can check that
// the library hands rowArgument on unchanged. A call with count 0 marks the end of the table: it
// adds to ends and indexes but not to rows, which leaves indexes one longer than rows after a
// normal walk.
void OnRow(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue* index)
{
    Seen* seen = *static_cast<Seen**>(argument);
    seen->rowArgument = argument;
    if (count == 0) {
        ++seen->ends;
        // An index on the end call would be recorded as "?", which fails the comparisons with "-".
        seen->indexes.push_back(index ? "?" : "-");
        return;
    }
    // The number of requests sent so far tells whether the next one left before this row: 2 at the
    // first row means that it did.
    if (seen->sent)
        seen->sentAtRow.push_back(seen->sent->size());
    std::vector<std::string> row;
    for (int i = 0; i < count; ++i)
        row.push_back(columns[i].text);
    seen->rows.push_back(row);
    std::string hex = "-";
    // Index bytes are written in decimal with a blank after each, so the index of row 1 becomes "1
    // ". A text index is put in quotes to tell it from bytes.
    if (index && index->Octets()) {
        hex.clear();
        for (uint32_t i = 0; i < index->Octets()->length; ++i)
            hex += std::to_string(index->Octets()->bytes[i]) + " ";
    } else if (index && index->Text()) {
        hex = "\"" + std::string(index->Text()) + "\"";
    }
    seen->indexes.push_back(hex);
}

// Stores the status before raising done, so a thread that sees done change also sees the final
// status. Unlike OnRow, it receives the Seen directly.
void OnDone(HWND, void* argument, int32_t status)
{
    Seen* seen = static_cast<Seen*>(argument);
    seen->status = status;
    ++seen->done;
}

ObjOid CodedOid(const char* dotted)
{
    ObjOid oid;
    ObjOidInit(&oid);
    OidFromString(dotted, &oid);
    return oid;
}

Vb Value(const std::string& oid, const char* text)
{
    Vb vb{Oid(oid)};
    vb.set_value(OctetStr(text));
    return vb;
}

// Builds the answer an agent would send. Callers pass the id of the recorded request. The error
// index counts bindings from 1, and 0 names none.
Pdu Response(int32_t id, const std::vector<Vb>& vbs, int status = 0, int index = 0)
{
    Pdu pdu;
    pdu.set_type(SNMP_PDU_RESPONSE);
    pdu.set_request_id(id);
    pdu.set_error_status(status);
    pdu.set_error_index(index);
    for (const Vb& vb : vbs)
        pdu += vb;
    return pdu;
}

// A walk of the entry's columns whose callbacks report to the Seen behind seenSlot.
SnmpLibGetRequest* NewWalk(HWND window, const CIPAddressPort& address, const ObjOid* entry,
                           std::vector<SnmpLibColumn>* columns, const std::vector<uint32_t>& columnIds,
                           Seen** seenSlot, const std::atomic<uint8_t>* cancel)
{
    // Sized before data() is taken below. The request keeps that raw pointer, so the vector must
    // not grow or go away while the request is in use.
    columns->assign(columnIds.size(), SnmpLibColumn());
    for (size_t i = 0; i < columnIds.size(); ++i)
        (*columns)[i].column = columnIds[i];
    SnmpLibGetRequest* req = new SnmpLibGetRequest();
    req->window = window;
    // The two callbacks get different arguments: rows get the slot, the completion gets what the
    // slot points to. The casts in OnRow and OnDone depend on this, and the slot must be filled
    // before this function runs.
    req->rowArgument = seenSlot;
    req->address = address;
    req->columns = columns->data();
    req->columnCount = static_cast<int32_t>(columns->size());
    // A walk needs this single OID for all columns, which are told apart by their column numbers.
    // A Get instead takes an array here with one OID for each column.
    req->oids = entry;
    req->row = OnRow;
    req->done = OnDone;
    req->doneArgument = *seenSlot;
    req->cancel = cancel;
    return req;
}

// Plays both ends of a request on one thread: the session of the base fixture records what is
// sent, and the test calls the library's response callback itself. The request points into members
// of this fixture, so these stay valid until the request is deleted in TearDown.
class Direct : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        device = Address("127.0.0.8");
        entry = Coded(kEntry);
        seenSlot = &seen;
    }
    // A walk of the columns of kEntry.
    SnmpLibGetRequest* Walk(std::vector<uint32_t> columnIds)
    {
        // Overwrites req without freeing it, so a test that starts a second walk deletes the
        // finished one first.
        req = NewWalk(window, device, &entry, &columns, columnIds, &seenSlot, &cancel);
        return req;
    }
    void Deliver(int reason, const Pdu& answer)
    {
        // The callback takes PDU and target by non-const reference, so it works on copies and the
        // test's answer stays as it was. The request travels as the callback data, as it does when
        // SNMP++ makes the call.
        Pdu pdu(answer);
        CTarget target(SnmpUdpAddress(device), "public", "");
        callbackLib_OnResponseGetNext(reason, nullptr, pdu, target, req);
    }
    void TearDown() override
    {
        // Completion leaves the request alive, which lets tests read its fields after done.
        // Freeing it is up to the owner, and a null req is fine here.
        delete req;
        LayerFixture::TearDown();
    }

    CIPAddressPort device;
    ObjOid entry;
    std::vector<SnmpLibColumn> columns;
    SnmpLibGetRequest* req = nullptr;
    Seen seen;
    Seen* seenSlot = nullptr;
    std::atomic<uint8_t> cancel{0};
};

std::string Col(int column, int row)
{
    return std::string(kEntry) + "." + std::to_string(column) + "." + std::to_string(row);
}

// Two rows take three requests: the first asks for the bare columns, the second asks behind row 1,
// and the third asks behind row 2 and finds the end. The end shows because column 1 answers with
// an object of column 2.
TEST_F(Direct, WalkOfThreeColumnsOverTwoRowsThenTheEnd)
{
    ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1, 2, 3})));
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GETNEXT);
    EXPECT_EQ(session4.sent[0].oids,
              (std::vector<std::string>{std::string(kEntry) + ".1", std::string(kEntry) + ".2", std::string(kEntry) + ".3"}));
    for (int row = 1; row <= 2; ++row) {
        std::string r = std::to_string(row);
        Deliver(SNMP_CLASS_ASYNC_RESPONSE,
                Response(session4.sent.back().id, {Value(Col(1, row), ("a" + r).c_str()), Value(Col(2, row), ("b" + r).c_str()),
                                                   Value(Col(3, row), ("c" + r).c_str())}));
        // One request for the start plus one for each row received: 2 after row 1, 3 after row 2.
        ASSERT_EQ(session4.sent.size(), static_cast<size_t>(row + 1));
        // the next request asks behind the row just received
        EXPECT_EQ(session4.sent.back().oids[2], Oid(Col(3, row)).get_printable());
    }
    // the third answer lies in the next columns: the table is done
    Deliver(SNMP_CLASS_ASYNC_RESPONSE,
            Response(session4.sent.back().id, {Value(Col(2, 1), "x"), Value(Col(3, 1), "y"), Value("1.3.6.1.4.1.32473.1.5.1.1.1", "z")}));
    EXPECT_EQ(session4.sent.size(), 3u);
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"a2", "b2", "c2"}));
    EXPECT_EQ(seen.indexes, (std::vector<std::string>{"1 ", "2 ", "-"}));
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.rowArgument, &seenSlot);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, 0);
    // Completion has released the target and the pending column request, so nothing of the walk is
    // left but the record itself.
    EXPECT_EQ(req->target, nullptr);
    EXPECT_EQ(req->columnRequest, nullptr);
}

// Checks the order inside one answer: send the next request first, then call the row callback. A
// slow callback therefore does not hold back the walk.
TEST_F(Direct, NextRequestLeavesBeforeTheRowIsHandedOn)
{
    seen.sent = &session4.sent;
    ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1, 2})));
    Deliver(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, {Value(Col(1, 1), "a1"), Value(Col(2, 1), "b1")}));
    // the row's callback ran with the second request already sent
    EXPECT_EQ(seen.sentAtRow, std::vector<size_t>{2});
    EXPECT_EQ(seen.rows, (std::vector<std::vector<std::string>>{{"a1", "b1"}}));

    // a next request that cannot be sent: the row still arrives, then the walk ends
    session4.refusals = 1;
    Deliver(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, {Value(Col(1, 2), "a2"), Value(Col(2, 2), "b2")}));
    // The refused request is not recorded, so the count stays at 2 although a third send was
    // tried. The failure surfaces as an end call and an error completion, not as a lost row.
    EXPECT_EQ(session4.sent.size(), 2u);
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"a2", "b2"}));
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, SNMP_CLASS_ERROR);
}

// The answer is delivered from inside the send, so the walk has completed by the time the send
// returns. The starting call must still report success and must not write a pending request back
// into the finished record.
TEST_F(Direct, AnswerBeforeTheSendReturns)
{
    // the receive thread ends the walk while GetNext is still on the caller's thread
    session4.answerNow = [this](const SentRequest& r) {
        Deliver(SNMP_CLASS_ASYNC_RESPONSE, Response(r.id, {Value("1.3.6.1.4.1.32473.1.5.1.1.1", "z")}));
    };
    // Walk runs as the argument, before the request is sent, so req is already set when answerNow
    // delivers to it.
    ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1, 2})));
    EXPECT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, 0);
    EXPECT_TRUE(seen.rows.empty());
    EXPECT_EQ(req->columnRequest, nullptr);
}

// Each case gives a one-column walk a first answer it cannot continue from. All of them must end
// with one end call, no row and no further request. They differ in the completion status alone.
TEST_F(Direct, WalkEndsWhereItWouldNotAdvance)
{
    struct Case {
        const char* name;
        std::vector<Vb> answer;
        int status;
        int index;
        int32_t completion;
    };
    // These are exceptions carried in the binding itself while the error status of the PDU stays
    // 0. They count as a normal end, unlike the error status of the later cases.
    Vb endOfView{Oid(Col(1, 9))};
    endOfView.set_exception(SNMP_SYNTAX_ENDOFMIBVIEW);
    Vb noSuchObject{Oid(Col(1, 9))};
    noSuchObject.set_exception(SNMP_SYNTAX_NOSUCHOBJECT);
    Vb invalid{Oid(Col(1, 9))};
    invalid.set_bad(SNMP_SYNTAX_INT32);
    // A PDU error becomes the completion status whether its index names the walk's single binding
    // or one past it. The repeated OID equals the one asked for: carrying on from it would send
    // the same request again without end.
    std::vector<Case> cases = {
        {"empty table", {Value("1.3.6.1.4.1.32473.1.5.1.1.1", "z")}, 0, 0, 0},
        {"endOfMibView", {endOfView}, 0, 0, 0},
        {"noSuchObject", {noSuchObject}, 0, 0, 0},
        {"error naming the binding", {Value(Col(1, 0), "")}, SNMP_ERROR_NO_SUCH_NAME, 1, SNMP_ERROR_NO_SUCH_NAME},
        {"error naming another", {Value(Col(1, 1), "")}, SNMP_ERROR_GENERAL_VB_ERR, 2, SNMP_ERROR_GENERAL_VB_ERR},
        {"same OID again", {Value(kEntry + std::string(".1"), "same")}, 0, 0, 0},
        {"only invalid bindings", {invalid}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the count of 1 below means that this answer led to no second
        // request.
        session4.sent.clear();
        seen.rows.clear();
        seen.indexes.clear();
        seen.ends = 0;
        seen.done = 0;
        delete req;
        ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1})));
        Deliver(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, c.answer, c.status, c.index));
        EXPECT_EQ(session4.sent.size(), 1u);
        EXPECT_TRUE(seen.rows.empty());
        EXPECT_EQ(seen.ends, 1);
        EXPECT_EQ(seen.indexes, std::vector<std::string>{"-"});
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.status, c.completion);
    }
}

// The cancel flag is looked at when an answer arrives. A good row is then dropped and not even the
// end call is made, but done still comes once, which tells the owner that the request is finished.
TEST_F(Direct, CancelledOrTimedOutWalkCompletesWithoutRows)
{
    ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1})));
    cancel = 1;
    Deliver(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, {Value(Col(1, 1), "a")}));
    EXPECT_TRUE(seen.rows.empty());
    EXPECT_EQ(seen.ends, 0);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(session4.sent.size(), 1u);

    cancel = 0;
    delete req;
    seen.done = 0;
    ASSERT_TRUE(xSnmpLibGetNextRequest(Walk({1})));
    // On a timeout SNMP++ hands the callback the request PDU rather than an answer, so the
    // recorded PDU is reused with the timeout as its error status.
    Pdu timedOut = session4.sent.back().pdu;
    timedOut.set_error_status(SNMP_CLASS_TIMEOUT);
    Deliver(SNMP_CLASS_TIMEOUT, timedOut);
    EXPECT_EQ(seen.done, 1);
    EXPECT_NE(seen.status, 0);
}

// The same octets can give different texts inside and outside a walk, which is what the walk flag
// of each case selects.
TEST_F(Direct, ValueTexts)
{
    struct Case {
        const char* name;
        Vb vb;
        bool walk;
        std::string text;
    };
    // Builds the value from pointer and length, so zero octets inside it are kept.
    auto octets = [](std::vector<uint8_t> b) {
        Vb vb{Oid("1.3.6.1.4.1.32473.1.1.1.0")};
        vb.set_value(OctetStr(b.data(), b.size()));
        return vb;
    };
    auto make = [](auto set) {
        Vb vb{Oid("1.3.6.1.4.1.32473.1.1.1.0")};
        set(vb);
        return vb;
    };
    std::string longText(400, 'w');
    // Integers print unsigned, so -1 gives 4294967295. Outside a walk four octets are one
    // big-endian number: 00 00 01 02 is 256 + 2 = 258. In a walk short octet strings are bit sets
    // whose first bit is the top bit of the first octet: 40 01 sets bits 1 and 15, and 2 + 32768 =
    // 32770. Text of 400 characters is cut to 255 plus the terminator.
    std::vector<Case> cases = {
        {"integer", make([](Vb& v) { v.set_value(-1); }), false, "4294967295"},
        {"gauge", make([](Vb& v) { v.set_gauge32(17); }), false, "17"},
        {"counter64", make([](Vb& v) { v.set_value(Counter64(5000000000ull)); }), false, "5000000000"},
        {"ip", make([](Vb& v) { v.set_value(IpAddress("192.168.1.20")); }), false, "192.168.1.20"},
        {"text", make([](Vb& v) { v.set_value(OctetStr("laptop")); }), true, "laptop"},
        {"mac", octets({0x02, 0xC0, 0xDE, 0x01, 0x02, 0xFF}), false, "02c0de0102ff"},
        {"four octets", octets({0x00, 0x00, 0x01, 0x02}), false, "258"},
        {"bits of four octets", octets({0x80, 0x00, 0x00, 0x00}), true, "1"},
        {"bits of two octets", octets({0x40, 0x01}), true, "32770"},
        {"bits of one octet", octets({0x80}), true, "1"},
        {"one octet outside a walk", octets({0x80}), false, "\x80"},
        {"octets to the first zero", octets({0x81, 0x82, 0x00, 0x41, 0x42}), false, "\x81\x82"},
        {"null", Vb(Oid("1.3.6.1.4.1.32473.1.1.1.0")), false, ""},
        {"long text cut", make([&](Vb& v) { v.set_value(OctetStr(longText.c_str())); }), false, std::string(255, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[SNMP_LIB_TEXT_SIZE];
        // Filled with junk, so a missing terminator or an untouched buffer, as for the null value,
        // would show in the comparison.
        std::memset(text, 'X', sizeof(text));
        SnmpLibValueText(c.vb, c.walk, text, sizeof(text));
        EXPECT_EQ(std::string(text), c.text);
    }
}

// Gets of single objects, one complete OID for each column. It borrows Walk to build the request
// and then replaces what differs: the OIDs, the row callback and its argument.
class DirectGet : public Direct {
protected:
    SnmpLibGetRequest* Get(std::vector<std::string> oids)
    {
        getOids.clear();
        // All OIDs are in place before data() goes into the request, since a later push_back could
        // move them.
        for (const std::string& o : oids)
            getOids.push_back(Coded(o.c_str()));
        Walk(std::vector<uint32_t>(oids.size(), 0));
        // OnRow would dereference this argument, so the callback set below replaces it and finds
        // its Seen through s_seen. It captures nothing because it has to convert to a plain
        // function pointer.
        req->rowArgument = nullptr;
        req->window = window;
        req->oids = getOids.data();
        req->row = [](void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*) {
            s_seen->rows.push_back({});
            for (int i = 0; i < count; ++i)
                s_seen->rows.back().push_back(columns[i].text);
            (void)argument;
        };
        s_seen = &seen;
        return req;
    }
    void DeliverGet(int reason, const Pdu& answer, const SnmpTarget* from = nullptr)
    {
        Pdu pdu(answer);
        CTarget target(SnmpUdpAddress(device), "public", "");
        // SnmpTarget is a base class and cannot be copied by value. clone keeps the derived type
        // and gives the callback a target of its own, which is deleted after the call.
        SnmpTarget* t = from ? from->clone() : target.clone();
        callbackLib_OnResponseGet(reason, nullptr, pdu, *t, req);
        delete t;
    }
    static Seen* s_seen;
    std::vector<ObjOid> getOids;
};
Seen* DirectGet::s_seen = nullptr;

TEST_F(DirectGet, AnswerFillsTheColumnsAndCompletes)
{
    ASSERT_TRUE(xSnmpLibGetRequest(Get({"1.3.6.1.4.1.32473.1.1.1.0", "1.3.6.1.4.1.32473.1.2.1.0"})));
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_GET);
    Vb load{Oid("1.3.6.1.4.1.32473.1.2.1.0")};
    load.set_gauge32(17);
    DeliverGet(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent[0].id, {Value("1.3.6.1.4.1.32473.1.1.1.0", "10.30"), load}));
    // Both columns arrive in one row call, and a Get that does not repeat completes right after
    // its answer.
    ASSERT_EQ(seen.rows.size(), 1u);
    EXPECT_EQ(seen.rows[0], (std::vector<std::string>{"10.30", "17"}));
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, 0);
}

// The limit counts sends in total, not repeats after the first: 3 gives three sends. Both 0 and 1
// give a single send, so a limit of 0 does not stop the request from going out.
TEST_F(DirectGet, TimeOutsAreRetriedUpToTheLimitAndCompleteAsFailure)
{
    struct Case {
        uint32_t limit;
        size_t sends;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        delete req;
        session4.sent.clear();
        seen.done = 0;
        seen.rows.clear();
        Get({"1.3.6.1.4.1.32473.1.1.1.0"});
        req->retryLimit = c.limit;
        ASSERT_TRUE(xSnmpLibGetRequest(req));
        // Bounded at five timeouts, so a request that kept retrying would fail the count below
        // instead of hanging the test.
        for (int n = 0; n < 5 && seen.done == 0; ++n) {
            Pdu timedOut = session4.sent.back().pdu;
            timedOut.set_error_status(SNMP_CLASS_TIMEOUT);
            DeliverGet(SNMP_CLASS_TIMEOUT, timedOut);
        }
        EXPECT_EQ(session4.sent.size(), c.sends);
        EXPECT_EQ(seen.done, 1);
        EXPECT_NE(seen.status, 0);
        EXPECT_TRUE(seen.rows.empty());
    }
}

// With repeatMs set, an answer gives a row but no completion, and the next send comes from a
// window timer. Those timers run when messages are dispatched, so the test has to pump the queue
// itself.
TEST_F(DirectGet, RepeatsFromTheTimerUntilCancelledThenCompletesWithZero)
{
    Get({"1.3.6.1.4.1.32473.1.2.1.0"});
    req->repeatMs = 20;
    ASSERT_TRUE(xSnmpLibGetRequest(req));
    ASSERT_TRUE(req->repeatTimer);
    for (int answer = 1; answer <= 3; ++answer) {
        size_t before = session4.sent.size();
        Vb load{Oid("1.3.6.1.4.1.32473.1.2.1.0")};
        load.set_gauge32(static_cast<uint32_t>(answer));
        DeliverGet(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, {load}));
        // Waits about one second at most (500 times 2 ms) for a tick of the 20 ms timer to send
        // the next request.
        for (int n = 0; n < 500 && session4.sent.size() == before; ++n) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(2);
        }
        ASSERT_EQ(session4.sent.size(), before + 1);
    }
    EXPECT_EQ(seen.rows.size(), 3u);
    EXPECT_EQ(seen.rows.back(), std::vector<std::string>{"3"});
    EXPECT_EQ(seen.done, 0);
    // cancelled while the answer is awaited: the answer ends it, the next tick completes
    cancel = 1;
    Vb load{Oid("1.3.6.1.4.1.32473.1.2.1.0")};
    load.set_gauge32(4);
    DeliverGet(SNMP_CLASS_ASYNC_RESPONSE, Response(session4.sent.back().id, {load}));
    for (int n = 0; n < 500 && seen.done == 0; ++n) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(2);
    }
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, 0);
    // The fourth value was answered after the cancel, so it is not handed on. Completion also
    // gives up the timer.
    EXPECT_EQ(seen.rows.size(), 3u);
    EXPECT_EQ(req->repeatTimer, nullptr);
}

// Follows the engine ID through an SNMPv3 Get: it is taken from the target of the answer, is
// readable while the row callback runs, and its text is gone once the request has completed.
TEST_F(DirectGet, FirstUsmAnswerClassifiesTheEngineIdAndTheTextGoesAtCompletion)
{
    Get({"1.3.6.1.4.1.32473.1.1.1.0"});
    req->access = CSNMPUser("skyv3", "authpass-256", "privpass-256");
    ASSERT_TRUE(xSnmpLibGetRequest(req));
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_TRUE(session4.sent[0].usm);
    // A user with both pass phrases leads to authentication and privacy.
    EXPECT_EQ(session4.sent[0].securityLevel, SNMP_SECURITY_LEVEL_AUTH_PRIV);
    // the discovery of the user name runs for this request
    ASSERT_TRUE(xSnmpDiscoveryList().Find("skyv3"));
    // For a direct request the device field holds the request's own address, cast to the device
    // type. It must not be followed as a device.
    EXPECT_EQ(xSnmpDiscoveryList().Find("skyv3")->device, reinterpret_cast<SnmpDev*>(req));

    const uint8_t mac[] = {0x80, 0x00, 0x7E, 0xD9, 0x03, 0x02, 0xC0, 0xDE, 0x01, 0x02, 0x03};
    UTarget from(SnmpUdpAddress(device), OctetStr("skyv3"));
    // The engine ID reaches the callback through the target, so this test needs a UTarget and
    // calls the callback itself instead of using DeliverGet.
    from.set_engine_id(OctetStr(mac, sizeof(mac)));
    TraceCapture trace;
    Pdu pdu = Response(session4.sent[0].id, {Value("1.3.6.1.4.1.32473.1.1.1.0", "10.30")});
    Pdu copy(pdu);
    UTarget* t = static_cast<UTarget*>(from.clone());
    // watch the record while the completion runs
    struct Probe {
        SnmpLibGetRequest* req;
        // Stays at -1 if the row callback is never called, which would fail the check of the
        // class.
        int32_t engineClass = -1;
        bool textSeen = false;
    } probe{req};
    // Static, because the captureless callback below cannot reach a local variable.
    static Probe* s_probe;
    s_probe = &probe;
    req->row = [](void*, SnmpLibColumn*, int32_t, const VarValue*) {
        s_probe->engineClass = s_probe->req->engineClass;
        s_probe->textSeen = s_probe->req->engineIdText != nullptr;
    };
    callbackLib_OnResponseGet(SNMP_CLASS_ASYNC_RESPONSE, nullptr, copy, *t, req);
    delete t;
    EXPECT_EQ(probe.engineClass, 254);
    EXPECT_TRUE(probe.textSeen);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(req->engineIdText, nullptr);
    // Completion also takes the user's discovery off the list, so no entry keeps pointing to a
    // request that is about to be deleted.
    EXPECT_EQ(xSnmpDiscoveryList().Find("skyv3"), nullptr);
}

// These two reports end the request at once with an authentication error. The next test covers a
// report that leads to another try instead.
TEST_F(DirectGet, ReportsRefuseTheUser)
{
    struct Case {
        const char* counter;
        int32_t status;
    } cases[] = {{"1.3.6.1.6.3.15.1.1.3.0", SNMP_ERROR_AUTH_ERR}, {"1.3.6.1.6.3.15.1.1.1.0", SNMP_ERROR_AUTH_ERR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        delete req;
        seen.done = 0;
        Get({"1.3.6.1.4.1.32473.1.1.1.0"});
        ASSERT_TRUE(xSnmpLibGetRequest(req));
        Pdu report = Response(session4.sent.back().id, {Vb(Oid(c.counter))});
        report.set_type(SNMP_PDU_REPORT);
        DeliverGet(SNMP_CLASS_ASYNC_RESPONSE, report);
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.status, c.status);
    }
}

// req->oids points into memory of the caller, which may change before the report comes. The second
// send must therefore use OIDs the request kept for itself, not read the pointer again.
TEST_F(DirectGet, AnAuthenticationReportAsksTheSameOidsAgainWhateverTheCallerChangedMeanwhile)
{
    Get({"1.3.6.1.4.1.32473.1.1.1.0"});
    req->access = CSNMPUser("skyv3", "authpass-256", "privpass-256");
    ASSERT_TRUE(xSnmpLibGetRequest(req));
    ASSERT_EQ(session4.sent.size(), 1u);
    // the device that held the OIDs is gone: its memory holds something else
    getOids[0] = Coded("1.3.6.1.4.1.32473.9.9.9.0");
    Pdu report = Response(session4.sent.back().id, {Vb(Oid("1.3.6.1.6.3.15.1.1.5.0"))});
    report.set_type(SNMP_PDU_REPORT);
    DeliverGet(SNMP_CLASS_ASYNC_RESPONSE, report);
    ASSERT_EQ(session4.sent.size(), 2u) << seen.done;
    EXPECT_EQ(session4.sent[1].oids, (std::vector<std::string>{"1.3.6.1.4.1.32473.1.1.1.0"}));
    // The second try is still open, so the report must not have completed the request.
    EXPECT_EQ(seen.done, 0);
}

class DirectSet : public Direct {
protected:
    // Keeps a raw pointer to the caller's values, so the vector has to outlive the send. An
    // earlier set is overwritten, not freed.
    SnmpLibSetRequest* Set(std::vector<SnmpLibSetValue>* values)
    {
        set = new SnmpLibSetRequest();
        set->window = window;
        set->address = device;
        set->done = OnDone;
        set->doneArgument = &seen;
        set->cancel = &cancel;
        set->nodeOid = &node;
        set->values = values->data();
        set->valueCount = static_cast<int32_t>(values->size());
        return set;
    }
    void TearDown() override
    {
        delete set;
        Direct::TearDown();
    }
    ObjOid node = Coded("1.3.6.1.4.1.32473.7.1");
    SnmpLibSetRequest* set = nullptr;
};

// An OID is built as node, column, index parts. A number adds one part. Text adds its length and
// then its characters, so "ab" becomes 2.97.98. Octets in the last place go in without a length,
// so {0, 1, 2} becomes 0.1.2.
TEST_F(DirectSet, OidsTakeColumnAndOneToThreeIndexPartsInOnePdu)
{
    std::vector<SnmpLibSetValue> values(6);
    values[0].indexCount = 1;
    values[0].index[0].SetNumber(5);
    values[0].column = 2;
    values[0].value.SetNumber(7);
    values[1].indexCount = 2;
    values[1].index[0].SetNumber(5);
    values[1].index[1].SetText("ab");
    values[1].column = 3;
    values[1].value.SetText("on");
    values[2].indexCount = 3;
    values[2].index[0].SetNumber(5);
    values[2].index[1].SetText("ab");
    const uint8_t mac[] = {0, 1, 2};
    values[2].index[2].SetOctets(mac, 3);
    values[2].column = 4;
    values[2].value.SetOctets(mac, 3);
    values[3].indexCount = 0;  // no index
    values[3].column = 5;
    values[4].indexCount = 4;  // too many: no index either
    values[4].index[0].SetNumber(1);
    values[4].column = 6;
    values[5].column = 0;      // the node itself
    values[5].value.SetText("");
    TraceCapture trace;
    ASSERT_TRUE(xSnmpLibSetRequest(Set(&values)));
    std::string text = trace.Text();
    // A wrong index count is traced but does not drop the value: it is sent with node and column
    // alone, as .5 and .6 show below.
    EXPECT_NE(text.find("Missing index column!"), std::string::npos);
    EXPECT_NE(text.find("Too many index column: 4!"), std::string::npos);
    ASSERT_EQ(session4.sent.size(), 1u);
    EXPECT_EQ(session4.sent[0].type, SNMP_PDU_SET);
    std::string n = "1.3.6.1.4.1.32473.7.1";
    EXPECT_EQ(session4.sent[0].oids, (std::vector<std::string>{n + ".2.5", n + ".3.5.2.97.98", n + ".4.5.2.97.98.0.1.2",
                                                               n + ".5", n + ".6", n}));
    int32_t v = 0;
    EXPECT_EQ(session4.sent[0].pdu.vb(0).get_value(v), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(session4.sent[0].pdu.vb(1).get_syntax(), SNMP_SYNTAX_OCTETS);
    // A value that was never set goes out as NULL, while the binding keeps its place in the PDU.
    EXPECT_EQ(session4.sent[0].pdu.vb(3).get_syntax(), SNMP_SYNTAX_NULL);

    Pdu answer = Response(session4.sent[0].id, {Vb(Oid(n + ".2.5"))}, SNMP_ERROR_NOT_WRITEABLE, 1);
    CTarget target(SnmpUdpAddress(device), "public", "");
    callbackLib_OnResponseSet(SNMP_CLASS_ASYNC_RESPONSE, nullptr, answer, target, set);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.status, SNMP_ERROR_NOT_WRITEABLE);
    // The agent's error is both passed to done and kept in the request, where the owner can read
    // it later.
    EXPECT_EQ(set->status, SNMP_ERROR_NOT_WRITEABLE);
    EXPECT_EQ(set->target, nullptr);
}

// A reason other than an answer is a failure by itself: the third and fourth cases carry PDU
// status 0 and must still not complete with 0.
TEST_F(DirectSet, AnsweredTimedOutAndEmptySets)
{
    struct Case {
        int reason;
        int pduStatus;
        bool expectZero;
    } cases[] = {{SNMP_CLASS_ASYNC_RESPONSE, 0, true}, {SNMP_CLASS_TIMEOUT, SNMP_CLASS_TIMEOUT, false},
                 {SNMP_CLASS_TIMEOUT, 0, false}, {SNMP_CLASS_SESSION_DESTROYED, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        delete set;
        seen.done = 0;
        std::vector<SnmpLibSetValue> none;
        Set(&none);
        ASSERT_TRUE(xSnmpLibSetRequestEmpty(set));
        // The empty SET drops the pointer to the values and sends the node OID alone, so it does
        // not depend on the caller's vector.
        EXPECT_EQ(set->values, nullptr);
        EXPECT_EQ(session4.sent.back().oids, std::vector<std::string>{"1.3.6.1.4.1.32473.7.1"});
        Pdu answer = session4.sent.back().pdu;
        // Without an answer the callback gets the request PDU back, which is still of type SET.
        answer.set_type(c.reason == SNMP_CLASS_ASYNC_RESPONSE ? SNMP_PDU_RESPONSE : SNMP_PDU_SET);
        answer.set_error_status(c.pduStatus);
        CTarget target(SnmpUdpAddress(device), "public", "");
        callbackLib_OnResponseSet(c.reason, nullptr, answer, target, set);
        EXPECT_EQ(seen.done, 1);
        EXPECT_EQ(seen.status == 0, c.expectZero);
    }
}

}  // namespace

// --- over a real agent ---

namespace {

// Extra objects for the simulated device. The writable cells use the same index parts as the SET
// tests: 5, then "ab" as 2.97.98, then 0.1.2. They start as 0 and off, so a write that arrives is
// visible.
const char kExtraValues[] =
    "# writable cells with one to three index parts\n"
    ".1.3.6.1.4.1.32473.7.1.2.5 integer 0\n"
    ".1.3.6.1.4.1.32473.7.1.3.5.2.97.98 string off\n"
    ".1.3.6.1.4.1.32473.7.1.4.5.2.97.98.0.1.2 integer 0\n"
    "# a sparse table: the second column lacks row 2\n"
    ".1.3.6.1.4.1.32473.9.1.1.1 integer 11\n"
    ".1.3.6.1.4.1.32473.9.1.1.2 integer 12\n"
    ".1.3.6.1.4.1.32473.9.1.1.3 integer 13\n"
    ".1.3.6.1.4.1.32473.9.1.2.1 string r1\n"
    ".1.3.6.1.4.1.32473.9.1.2.3 string r3\n";

// Runs each test over SNMPv1 (parameter false) and SNMPv3 (true). Both runs share one agent and
// one values file, so what a SET writes stays there for the tests that follow.
class LiveDirect : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new skytest::TempDir();
        s_values = CopyRouterValues(*s_dir, kExtraValues);
        ASSERT_FALSE(s_values.empty());
        // Each version gets a pair of identities: one for the full tree and one limited to the
        // view under .1.4. The view ends right behind the table, so a walk of its last column
        // meets the end of the view.
        s_agent = new skytest::SnmpAgent({"rocommunity public 127.0.0.1", "rwcommunity private 127.0.0.1",
                                          "view restricted included .1.3.6.1.4.1.32473.1.4",
                                          "rocommunity narrow 127.0.0.1 -V restricted",
                                          "createUser skyv3 SHA-256 authpass-256 AES-256 privpass-256",
                                          "createUser skyv3n SHA-256 authpass-256 AES-256 privpass-256",
                                          "rwuser skyv3 priv", "rouser skyv3n priv -V restricted",
                                          skytest::SimDeviceLine(skytest::HostPath(s_values))});
        ASSERT_TRUE(s_agent->Start()) << s_agent->Log();
        ASSERT_NE(snmptest::InitOnFreePort(), 0);
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of the setup: the library stops first, then the agent, and
        // last the directory with the values file that the agent serves.
        xSnmpExit();
        delete s_agent;
        delete s_dir;
    }
    void SetUp() override
    {
        // A message-only window that is never shown. It receives the timers of repeating requests,
        // so the test thread has to dispatch messages while it waits.
        window = CreateWindowA("STATIC", "direct", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        CIPAddress a;
        a.FromString("127.0.0.1");
        address = CIPAddressPort(a, static_cast<uint16_t>(s_agent->port()));
        seenSlot = &seen;
    }
    void TearDown() override { DestroyWindow(window); }

    CSNMPUser Access(bool narrow) const
    {
        if (GetParam())
            return CSNMPUser(narrow ? "skyv3n" : "skyv3", "authpass-256", "privpass-256");
        // SNMPv1 names two communities: the first for reading, the second for writing. The SNMPv3
        // user covers both with one name.
        return CSNMPUser(narrow ? "narrow" : "public", 0, "private", 0);
    }
    // Waits for the completion, running the window's timers meanwhile.
    bool WaitDone(int ms = 15000)
    {
        for (int waited = 0; waited < ms && seen.done == 0; waited += 5) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(5);
        }
        // False both when time runs out and when the request completed more than once.
        return seen.done == 1;
    }
    // Sends one walk and waits until it is over. Seen is not reset here: before a second walk the
    // test must set done to 0, or WaitDone would return at once with the new walk still running.
    void Walk(const char* entryOid, std::vector<uint32_t> columnIds, bool narrow = false)
    {
        entry = CodedOid(entryOid);
        SnmpLibGetRequest* req = NewWalk(window, address, &entry, &columns, columnIds, &seenSlot, &cancel);
        req->access = Access(narrow);
        xSnmpLibGetNextRequest(req);
        EXPECT_TRUE(WaitDone());
        delete req;
    }

    static skytest::TempDir* s_dir;
    static std::string s_values;
    static skytest::SnmpAgent* s_agent;
    HWND window = nullptr;
    CIPAddressPort address;
    ObjOid entry;
    std::vector<SnmpLibColumn> columns;
    Seen seen;
    Seen* seenSlot = nullptr;
    std::atomic<uint8_t> cancel{0};
};
skytest::TempDir* LiveDirect::s_dir = nullptr;
std::string LiveDirect::s_values;
skytest::SnmpAgent* LiveDirect::s_agent = nullptr;

TEST_P(LiveDirect, WalksOfATableASparseTableAndAnEmptyTable)
{
    Walk(kEntry, {1, 2, 3});
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], (std::vector<std::string>{"1", "123456", "System started"}));
    EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"2", "123999", "Tunnel 1 down"}));
    EXPECT_EQ(seen.indexes, (std::vector<std::string>{"1 ", "2 ", "-"}));
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.status, 0);

    // rows follow the first column; the walk ends where the shorter column runs out
    seen.rows.clear();
    seen.indexes.clear();
    seen.done = 0;
    // Column 2 has no row 2, so asking behind its row 1 gives r3, which lands beside 12. Next,
    // column 1 would give 13, but column 2 has nothing left, so that row is not delivered.
    Walk("1.3.6.1.4.1.32473.9.1", {1, 2});
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], (std::vector<std::string>{"11", "r1"}));
    EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"12", "r3"}));
    EXPECT_EQ(seen.status, 0);

    seen.rows.clear();
    seen.done = 0;
    seen.ends = 0;
    // Nothing lies under this entry, so the first answer already comes from a later subtree.
    Walk("1.3.6.1.4.1.32473.8.1", {1, 2});
    EXPECT_TRUE(seen.rows.empty());
    EXPECT_EQ(seen.ends, 1);
    EXPECT_EQ(seen.status, 0);
}

// Column 3 is the last of the table and of the view, so no further object is visible behind its
// second row.
TEST_P(LiveDirect, OneColumnWalkEndsAtTheEndOfARestrictedView)
{
    Walk(kEntry, {3}, true);
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[1], std::vector<std::string>{"Tunnel 1 down"});
    EXPECT_EQ(seen.ends, 1);
    // SNMPv1 ends with noSuchName, the others with endOfMibView
    EXPECT_EQ(seen.status, GetParam() ? 0 : SNMP_ERROR_NO_SUCH_NAME);
}

TEST_P(LiveDirect, GetRepeatsUntilCancelled)
{
    ObjOid oids[2] = {CodedOid("1.3.6.1.4.1.32473.1.1.1.0"), CodedOid("1.3.6.1.4.1.32473.1.2.2.0")};
    columns.assign(2, SnmpLibColumn());
    SnmpLibGetRequest* req = new SnmpLibGetRequest();
    req->window = window;
    req->access = Access(false);
    req->address = address;
    req->columns = columns.data();
    req->columnCount = 2;
    req->oids = oids;
    static Seen* s_seen;
    s_seen = &seen;
    req->row = [](void*, SnmpLibColumn* c, int32_t count, const VarValue*) {
        s_seen->rows.push_back({});
        for (int i = 0; i < count; ++i)
            s_seen->rows.back().push_back(c[i].text);
    };
    req->done = OnDone;
    req->doneArgument = &seen;
    req->cancel = &cancel;
    req->repeatMs = 100;
    ASSERT_TRUE(xSnmpLibGetRequest(req));
    // The rows come from timer ticks on this thread, so the loop dispatches messages until three
    // have arrived or about 15 seconds have passed.
    for (int waited = 0; waited < 15000 && seen.rows.size() < 3; waited += 5) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(5);
    }
    cancel = 1;
    EXPECT_TRUE(WaitDone());
    // At least three, because one more answer may arrive before the cancel is noticed.
    ASSERT_GE(seen.rows.size(), 3u);
    EXPECT_EQ(seen.rows[2], (std::vector<std::string>{"10.30.0042", "41"}));
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(req->target, nullptr);
    delete req;
}

TEST_P(LiveDirect, SetsWithOneToThreeIndexPartsReachTheDevice)
{
    std::vector<SnmpLibSetValue> values(3);
    for (int i = 0; i < 3; ++i) {
        // All three index parts are filled in for each value, and indexCount alone decides how
        // many go into the OID.
        values[i].indexCount = i + 1;
        values[i].index[0].SetNumber(5);
        values[i].index[1].SetText("ab");
        const uint8_t raw[] = {0, 1, 2};
        values[i].index[2].SetOctets(raw, 3);
        values[i].column = static_cast<uint32_t>(i + 2);
    }
    // The values differ by version because both runs write the same cells. With equal values, the
    // second run would pass on what the first left behind.
    values[0].value.SetNumber(GetParam() ? 31 : 21);
    values[1].value.SetText(GetParam() ? "v3on" : "v1on");
    values[2].value.SetNumber(GetParam() ? 33 : 23);
    ObjOid node = CodedOid("1.3.6.1.4.1.32473.7.1");
    SnmpLibSetRequest* req = new SnmpLibSetRequest();
    req->window = window;
    req->access = Access(false);
    req->address = address;
    req->done = OnDone;
    req->doneArgument = &seen;
    req->cancel = &cancel;
    req->valueCount = 3;
    req->nodeOid = &node;
    req->values = values.data();
    ASSERT_TRUE(xSnmpLibSetRequest(req));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(req->status, 0);
    // Reads the agent's values file, which proves that the SET reached the device and was not
    // merely acknowledged.
    std::string text = skytest::ReadFile(s_values);
    // The leading digit of this run's numbers: with "2" the file must hold 21 and 23, with "3" it
    // must hold 31 and 33.
    const char* v = GetParam() ? "3" : "2";
    EXPECT_NE(text.find(std::string(".1.3.6.1.4.1.32473.7.1.2.5 integer ") + v + "1"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("v") + (GetParam() ? "3" : "1") + "on"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(".1.3.6.1.4.1.32473.7.1.4.5.2.97.98.0.1.2 integer ") + v + "3"), std::string::npos);
    delete req;

    // a SET the agent refuses completes with its error status
    std::vector<SnmpLibSetValue> bad(1);
    bad[0].indexCount = 1;
    // There is no row 99 in this column, so the agent turns the write down.
    bad[0].index[0].SetNumber(99);
    bad[0].column = 2;
    bad[0].value.SetNumber(1);
    seen.done = 0;
    req = new SnmpLibSetRequest();
    req->window = window;
    req->access = Access(false);
    req->address = address;
    req->done = OnDone;
    req->doneArgument = &seen;
    req->valueCount = 1;
    req->nodeOid = &node;
    req->values = bad.data();
    ASSERT_TRUE(xSnmpLibSetRequest(req));
    ASSERT_TRUE(WaitDone());
    EXPECT_NE(seen.status, 0);
    delete req;
}

// Nothing answers on this free port. Both a Get and an empty SET must still complete within the
// wait and with a status other than 0, or their owners could never free them.
TEST_P(LiveDirect, RequestsToASilentAddressCompleteAsFailures)
{
    CIPAddress a;
    a.FromString("127.0.0.1");
    address = CIPAddressPort(a, static_cast<uint16_t>(skytest::FreeUdpPort()));
    ObjOid oid = CodedOid("1.3.6.1.4.1.32473.1.1.1.0");
    columns.assign(1, SnmpLibColumn());
    SnmpLibGetRequest* req = new SnmpLibGetRequest();
    req->window = window;
    req->access = Access(false);
    req->address = address;
    req->columns = columns.data();
    req->columnCount = 1;
    req->oids = &oid;
    // No row callback is set, since a request that fails hands on no row.
    req->done = OnDone;
    req->doneArgument = &seen;
    ASSERT_TRUE(xSnmpLibGetRequest(req));
    ASSERT_TRUE(WaitDone(10000));
    EXPECT_NE(seen.status, 0);
    delete req;

    std::vector<SnmpLibSetValue> none;
    SnmpLibSetRequest* set = new SnmpLibSetRequest();
    set->window = window;
    set->access = Access(false);
    set->address = address;
    set->done = OnDone;
    set->doneArgument = &seen;
    set->nodeOid = &oid;
    seen.done = 0;
    ASSERT_TRUE(xSnmpLibSetRequestEmpty(set));
    ASSERT_TRUE(WaitDone(10000));
    EXPECT_NE(seen.status, 0);
    EXPECT_NE(set->status, 0);
    delete set;
}

// Both parameters belong to one test suite, so the suite setup runs once and a single agent serves
// both versions. The names replace the plain index in the test names.
INSTANTIATE_TEST_SUITE_P(Versions, LiveDirect, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SnmpV3" : "SnmpV1"; });

}  // namespace
