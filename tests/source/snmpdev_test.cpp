// SNMP layer: access data, targets, the device registry and the OID trees, and the start and
// stop of the layer over sessions that the test provides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "snmp_fixture.h"
#include "trace_capture.h"

using namespace snmptest;

namespace {

// The .invalid top-level domain is reserved and never delegated, so the name could not resolve
// even if a resolver passed the long label on.
const char kUnresolvable[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.invalid";

// --- access data ---

TEST(SnmpUser, DefaultsAndModeSwitches)
{
    // An empty first community falls back to "public" in this constructor, while the second text
    // and the admin length are taken as given.
    CSNMPUser community("", 5, "write", 7);
    EXPECT_EQ(community.mode, CSNMPUser::MODE_COMMUNITY);
    EXPECT_STREQ(community.community, "public");
    EXPECT_STREQ(community.community2, "write");
    EXPECT_EQ(community.adminLength, 5u);
    EXPECT_STREQ(community.userName, "");

    // Three texts select the user mode. An empty user name becomes "root", and the community,
    // unused in this mode, stays empty instead of getting the "public" default.
    CSNMPUser usm("", "a", "p");
    EXPECT_EQ(usm.mode, CSNMPUser::MODE_USM);
    EXPECT_STREQ(usm.userName, "root");
    EXPECT_STREQ(usm.community, "");

    // Switching the mode in place has to wipe what belonged to the old one: both communities
    // become empty and the numbers 5 and 7 become 0.
    EXPECT_TRUE(community.SetUSM("bob", "a", "p"));
    EXPECT_STREQ(community.community, "");
    EXPECT_STREQ(community.community2, "");
    EXPECT_EQ(community.adminLength, 0u);
    EXPECT_EQ(community.number2, 0u);

    usm.SetCommunity("", 3);
    EXPECT_EQ(usm.mode, CSNMPUser::MODE_COMMUNITY);
    EXPECT_STREQ(usm.community, "");  // empty stays empty here
    EXPECT_STREQ(usm.userName, "");
    EXPECT_STREQ(usm.authPassword, "");
    EXPECT_EQ(usm.adminLength, 3u);

    // the new texts may be the object's own
    CSNMPUser self("u", "a", "p");
    // The arguments point into the object that is being changed. A SetUSM that cleared its fields
    // before reading the arguments would copy emptied texts, and the user name would no longer be
    // "u".
    EXPECT_TRUE(self.SetUSM(self.userName, self.authPassword, self.privPassword));
    EXPECT_STREQ(self.userName, "u");
}

// Each unequal row differs from the base in one respect, so a field left out of the comparison
// fails under its own label. "Priv" against "priv" also shows that letter case counts.
TEST(SnmpUser, EqualityComparesEveryFieldOfTheMode)
{
    const CSNMPUser base("pub", 1, "priv", 2);
    struct Case {
        const char* what;
        CSNMPUser other;
        bool equal;
    } cases[] = {
        {"same", CSNMPUser("pub", 1, "priv", 2), true},
        {"second community", CSNMPUser("pub", 1, "Priv", 2), false},
        {"community", CSNMPUser("pub2", 1, "priv", 2), false},
        {"admin length", CSNMPUser("pub", 9, "priv", 2), false},
        {"second number", CSNMPUser("pub", 1, "priv", 3), false},
        {"other mode", CSNMPUser("pub", "a", "p"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base == c.other, c.equal) << c.what;

    const CSNMPUser usm("u", "a", "p");
    EXPECT_TRUE(usm == CSNMPUser("u", "a", "p"));
    EXPECT_FALSE(usm == CSNMPUser("U", "a", "p"));
    EXPECT_FALSE(usm == CSNMPUser("u", "a", "P"));
    EXPECT_FALSE(usm == CSNMPUser("u", "A", "p"));

    // Self-assignment must leave the contents intact. The copy is compared with the source it was
    // built from, because comparing it with itself would hide a loss.
    CSNMPUser copy(usm);
    copy = copy;
    EXPECT_TRUE(copy == usm);
    CSNMPUser assigned;
    assigned = base;
    EXPECT_TRUE(assigned == base);
}

// The message prints an asterisk for a text that is present and (null) for an empty one. Here user
// name, authentication password and privacy password give "*, (null), *", which names the gap
// without showing any secret.
TEST(SnmpUser, MissingUsmTextsAreTracedWithoutThePasswords)
{
    // Capturing starts before the user is constructed, so a message is caught whether the
    // constructor or IsUSMOK writes it.
    TraceCapture trace;
    CSNMPUser user("alice", "", "secretpriv");
    EXPECT_FALSE(user.IsUSMOK());
    std::string text = trace.Text();
    EXPECT_NE(text.find("Missing user access data: *, (null), *"), std::string::npos);
    EXPECT_EQ(text.find("secretpriv"), std::string::npos);
}

// --- targets ---

class Targets : public LayerFixture {};

TEST_F(Targets, CommunityUsmAndIPv6Scope)
{
    CSNMPUser community("rd", 0, "wr", 0);
    // Community access data lead to a version 1 CTarget. The type is asserted before the
    // static_casts below, which would be undefined on another target class.
    SnmpTarget* t = SNMPTargetCreate(&community, Address("192.0.2.1", 1161));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->get_type(), SnmpTarget::type_ctarget);
    EXPECT_EQ(t->get_version(), SNMP_VERSION_1);
    EXPECT_EQ(static_cast<CTarget*>(t)->readcommunity().str(), "rd");
    EXPECT_EQ(static_cast<CTarget*>(t)->writecommunity().str(), "wr");
    EXPECT_EQ(t->address().get_printable(), "192.0.2.1/1161");
    EXPECT_EQ(t->get_timeout(), SnmpTarget::get_default_timeout());
    SNMPTargetDestroy(t);

    CIPAddress v6;
    // The number after the percent sign is the scope id. It has to survive the conversion from
    // CIPAddress to the SNMP++ address, which is checked on the finished target.
    v6.FromString("fe80::1%4");
    ASSERT_EQ(v6.GetScopeId(), 4u);
    CSNMPUser usm("bob", "a", "p");
    // The engine id is stored under fe80::1 without a scope, yet the target for fe80::1%4 must
    // come out with those 6 bytes. A lookup that included the scope would miss the entry. The
    // length is passed explicitly because the id contains a zero byte.
    UdpAddress known(IpAddress("fe80::1"), 161);
    ASSERT_EQ(g_snmp.mp->add_to_engine_id_table(OctetStr(reinterpret_cast<const unsigned char*>("\x80\x00\x7e\xd9\x80\x01"), 6), known), SNMPv3_MP_OK);
    t = SNMPTargetCreate(&usm, CIPAddressPort(v6, 161));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->get_type(), SnmpTarget::type_utarget);
    EXPECT_EQ(t->address().get_scope(), 4u);
    EXPECT_EQ(static_cast<UTarget*>(t)->security_name().str(), "bob");
    EXPECT_EQ(static_cast<UTarget*>(t)->engine_id().len(), 6u);
    EXPECT_EQ(t->get_version(), SNMP_VERSION_3);
    SNMPTargetDestroy(t);

    TraceCapture trace;
    // A default CIPAddressPort holds no IP address, so no target is made. Destroying a null target
    // is tolerated as well, and both cases leave a trace message.
    EXPECT_EQ(SNMPTargetCreate(&usm, CIPAddressPort()), nullptr);
    SNMPTargetDestroy(nullptr);
    std::string text = trace.Text();
    EXPECT_NE(text.find("Missing IP address"), std::string::npos);
    EXPECT_NE(text.find("Missing SNMPTarget!"), std::string::npos);
}

// --- registry ---

class Registry : public LayerFixture {
protected:
    // An invented handle value that belongs to no window created here. The registry tests use it
    // purely as the identity of a second application.
    HWND second = reinterpret_cast<HWND>(0x5678);
    // Walks the linked device list, so the result is the number of records and not of the windows
    // registered on them.
    int Count()
    {
        int n = 0;
        for (SnmpDev* d = g_snmp.devices; d; d = d->next)
            ++n;
        return n;
    }
};

TEST_F(Registry, TwoWindowsShareOneRecordUntilTheLastOneGoes)
{
    // Port 0 stands for the default SNMP port: the record gets 161, and the next call, which gives
    // 161 explicitly, finds the same record.
    CIPAddressPort a = Address("127.0.0.9", 0);
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    ASSERT_TRUE(xSnmpDevAdd(nullptr, Address("127.0.0.9", 161), second, nullptr));
    // Adding a window twice must not list it twice. Otherwise the count below would be 3, and one
    // removal would leave a stale entry that keeps the record alive.
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, second, nullptr));  // listed already
    ASSERT_EQ(Count(), 1);
    SnmpDev* dev = g_snmp.devices;
    EXPECT_EQ(dev->address.GetPort(), 161);
    EXPECT_EQ(dev->applications->GetCount(), 2u);
    EXPECT_EQ(dev->session, &session4);

    // Removal takes one window off the record, and the record goes when its list is empty. The
    // address with port 0 has to match the stored port 161 here too.
    xSnmpDevRemove(nullptr, a, window);
    ASSERT_EQ(Count(), 1);
    xSnmpDevRemove(nullptr, a, second);
    EXPECT_EQ(Count(), 0);

    TraceCapture trace;
    xSnmpDevRemove(nullptr, a, second);
    EXPECT_NE(trace.Text().find("Missing device object of IP: 127.0.0.9!"), std::string::npos);
}

TEST_F(Registry, OtherAccessDataRenewTheTargetAndToggleTheTrial)
{
    CIPAddressPort a = Address("127.0.0.9");
    CSNMPUser community("public", 0, "", 0);
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, &community));
    SnmpDev* dev = g_snmp.devices;
    ASSERT_EQ(dev->target->get_type(), SnmpTarget::type_ctarget);
    // renewals of a community target (time-outs) register no user: the trial stays
    xSnmpDevRenew(nullptr, a, nullptr, &community);
    EXPECT_EQ(dev->authTrial, 0);
    CSNMPUser usm("carol", "a", "p");
    // Adding a known device with other access data replaces its target in place. The record stays
    // the same, so dev remains valid throughout the test.
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, second, &usm));
    ASSERT_EQ(dev->target->get_type(), SnmpTarget::type_utarget);
    EXPECT_EQ(dev->authTrial, 0) << "the first protocol, as for a device added with the user";
    EXPECT_TRUE(dev->access == usm);
    // Renewing a user target with unchanged data switches authTrial between 0 and 254, so two
    // renewals lead back to the start: 0, 254, 0.
    xSnmpDevRenew(nullptr, a, nullptr, &usm);
    EXPECT_EQ(dev->authTrial, 254);
    xSnmpDevRenew(nullptr, a, nullptr, &usm);
    EXPECT_EQ(dev->authTrial, 0);
    // the same access data again: no renewal
    SnmpTarget* before = dev->target;
    // Equal access data must keep the target object itself, hence the comparison of pointers. A
    // needless renewal would also have toggled the trial.
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, second, &usm));
    EXPECT_EQ(dev->target, before);
}

TEST_F(Registry, IPv6WithoutScopeMatchesAnyScopeBothWays)
{
    CIPAddress plain, scoped;
    plain.FromString("fe80::20");
    scoped.FromString("fe80::20%7");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, CIPAddressPort(plain, 161), window, nullptr));
    xSnmpLock();
    // The lock is held for the search and the use of its result, since the returned pointer leads
    // into the shared registry.
    SnmpDev* dev = SnmpGetDev(nullptr, CIPAddressPort(scoped, 161), false, nullptr);
    EXPECT_TRUE(dev);
    // EXPECT_TRUE does not end the test, so the conditional keeps a failed search from
    // dereferencing null.
    EXPECT_EQ(dev ? dev->session : nullptr, &session6);
    // The tolerance covers the scope alone: the same address on port 162 is another device.
    EXPECT_FALSE(SnmpGetDev(nullptr, CIPAddressPort(scoped, 162), false, nullptr));
    xSnmpUnlock();
    xSnmpDevRemove(nullptr, CIPAddressPort(plain, 161), window);

    ASSERT_TRUE(xSnmpDevAdd(nullptr, CIPAddressPort(scoped, 161), window, nullptr));
    xSnmpLock();
    EXPECT_TRUE(SnmpGetDev(nullptr, CIPAddressPort(plain, 161), false, nullptr));
    // A missing scope matches any, but two given scopes must agree: 8 does not find the record
    // stored with 7.
    CIPAddress otherScope;
    otherScope.FromString("fe80::20%8");
    EXPECT_FALSE(SnmpGetDev(nullptr, CIPAddressPort(otherScope, 161), false, nullptr));
    xSnmpUnlock();
}

// Searches by address come in runs for one device; each must still find the record that holds
// the address now, after records came and went and an address changed.
TEST_F(Registry, AnAddressFindsTheRecordThatHoldsItNow)
{
    CIPAddressPort a = Address("127.0.0.9"), b = Address("127.0.0.10");
    // Searches without creating anything, so a miss gives null. The lock is released before the
    // pointer is returned, so the callers just compare it and never dereference it.
    auto find = [](const CIPAddressPort& at) {
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, at, false, nullptr);
        xSnmpUnlock();
        return dev;
    };
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    // New records go to the front of the list, so right after an addition the head is the record
    // just made. The later reads of g_snmp.devices rely on this too.
    SnmpDev* first = g_snmp.devices;
    EXPECT_EQ(find(a), first);
    // The repetition is deliberate: a search that remembers its last result takes a different path
    // the second time and must give the same answer.
    EXPECT_EQ(find(a), first);
    EXPECT_EQ(find(b), nullptr);
    EXPECT_EQ(find(Address("127.0.0.9", 162)), nullptr) << "another port";

    ASSERT_TRUE(xSnmpDevAdd(nullptr, b, window, nullptr));
    SnmpDev* second = g_snmp.devices;
    EXPECT_EQ(find(b), second);
    EXPECT_EQ(find(a), first);

    xSnmpDevRemove(nullptr, a, window);
    EXPECT_EQ(find(a), nullptr) << "the record found last was removed";
    EXPECT_EQ(find(b), second);
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    EXPECT_EQ(find(a), g_snmp.devices);

    // a name that resolves elsewhere takes its record off the old address
    ASSERT_TRUE(xSnmpDevAdd("localhost", CIPAddressPort(), window, nullptr));
    SnmpDev* named = g_snmp.devices;
    CIPAddressPort old = named->address;
    EXPECT_EQ(find(old), named);
    CIPAddress elsewhere;
    elsewhere.FromString("127.0.0.77");
    xSnmpLock();
    EXPECT_EQ(SnmpGetDev("localhost", old, false, &elsewhere), named);
    xSnmpUnlock();
    EXPECT_EQ(find(old), nullptr);
    EXPECT_EQ(find(CIPAddressPort(elsewhere, old.GetPort())), named);
    // Freeing all records must also drop any remembered search result, or the next search could
    // return a freed record.
    SnmpDevFreeAll();
    EXPECT_EQ(find(b), nullptr);
}

TEST_F(Registry, HostNamesAreResolvedAndAnUnresolvableNameMakesNoRecord)
{
    ASSERT_TRUE(xSnmpDevAdd("localhost", CIPAddressPort(), window, nullptr));
    ASSERT_EQ(Count(), 1);
    SnmpDev* dev = g_snmp.devices;
    EXPECT_STREQ(dev->hostName, "localhost");
    EXPECT_TRUE(dev->address.IsIP());
    char name[16];
    // The buffer must hold the name and its terminator: "localhost" needs 10 bytes, so 16 are
    // enough and 5 make the call fail.
    EXPECT_TRUE(xSnmpGetHostname(dev->address, name, sizeof(name)));
    EXPECT_STREQ(name, "localhost");
    EXPECT_FALSE(xSnmpGetHostname(dev->address, name, 5));

    // found by name again, without resolving
    ASSERT_TRUE(xSnmpDevAdd("localhost", CIPAddressPort(), second, nullptr));
    EXPECT_EQ(Count(), 1);

    // a label over 63 characters: the resolver refuses it without asking a name server
    EXPECT_FALSE(xSnmpDevAdd(kUnresolvable, CIPAddressPort(), window, nullptr));
    EXPECT_EQ(Count(), 1);
    ObjOid oid = Coded("1.3.6.1.2.1.1.1.0");
    // Registering an object for a name that does not resolve gives null, as there is no device to
    // attach it to.
    EXPECT_EQ(xSnmpRegisterObj(&oid, kUnresolvable, CIPAddressPort(), nullptr, nullptr, 1, window, nullptr),
              nullptr);
}

// Resolving a name can block for long, and doing it under the lock would stall every thread that
// waits for the layer. The renewal therefore just marks the record, and SnmpResolvePending does
// the work once the lock is free.
TEST_F(Registry, RenewalUnderTheLockLeavesTheNameToTheRequestThread)
{
    ASSERT_TRUE(xSnmpDevAdd("localhost", CIPAddressPort(), window, nullptr));
    SnmpDev* dev = g_snmp.devices;
    CIPAddressPort resolved = dev->address;
    CIPAddress stale;
    stale.FromString("127.0.0.99");
    xSnmpLock();
    // A wrong address is planted so that the moment of resolving becomes visible: it must still be
    // there after the renewal and be gone after SnmpResolvePending.
    dev->address = CIPAddressPort(stale, resolved.GetPort());
    SnmpDevRenewLocked(dev, nullptr, true);  // as a time-out completion does it
    EXPECT_TRUE(dev->resolvePending);
    EXPECT_EQ(dev->address.Address(), stale);  // nothing resolved with the lock held
    xSnmpUnlock();
    SnmpResolvePending();
    EXPECT_FALSE(dev->resolvePending);
    EXPECT_EQ(dev->address, resolved);
    // The target carries its own copy of the address, so it has to follow the record, or requests
    // would still go to the stale one.
    EXPECT_EQ(SnmpAddressFromUdp(dev->target->address()), resolved);
}

TEST_F(Registry, RegistrationBuildsTheTreeAndUnregistrationPrunesIt)
{
    CIPAddressPort a = Address("127.0.0.9");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    SnmpDev* dev = g_snmp.devices;
    ObjOid sys = Coded("1.3.6.1.2.1.1.1.0");
    ObjOid up = Coded("1.3.6.1.2.1.1.3.0");
    // The second argument is the length of the fixed first part: 8 sub-identifiers cover
    // 1.3.6.1.2.1.1.1, and the final 0 lies behind it.
    ObjOid column = Coded("1.3.6.1.2.1.1.1.0", 8);
    void* item = reinterpret_cast<void*>(7);

    // Registering an object does not create a device: an address that was never added gives null.
    EXPECT_EQ(xSnmpRegisterObj(&sys, nullptr, Address("127.0.0.10"), nullptr, nullptr, 1, window, item), nullptr);
    VarValue* value = xSnmpRegisterObj(&sys, nullptr, a, nullptr, nullptr, 1000, window, item);
    ASSERT_TRUE(value);
    // The same window and item count as one party, so the call returns the same value and adds no
    // entry. It does lower the interval from 1000 to 1, as the countdown below shows.
    EXPECT_EQ(xSnmpRegisterObj(&sys, nullptr, a, nullptr, nullptr, 1, window, item), value);  // same party
    ASSERT_TRUE(xSnmpRegisterObj(&up, nullptr, a, nullptr, nullptr, 1, window, item));
    ASSERT_TRUE(xSnmpRegisterGetNextObj(&column, nullptr, a, nullptr, nullptr, 1, window, item));

    xSnmpLock();
    // With false as third argument OidTreeInsert is a plain lookup that gives null for a missing
    // OID. Get and GetNext registrations of one OID share a single node.
    SnmpOidNode* node = OidTreeInsert(&sys, dev, false, SNMP_TREE_NONE);
    ASSERT_TRUE(node && node->get && node->getNext);
    EXPECT_EQ(node->get->GetCount(), 1u);
    EXPECT_EQ(node->get->countdown, 1);  // the shorter interval won
    EXPECT_EQ(node->oid->get_printable(), "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(node->getNext->fixedLength, 8);
    // A marker value: if the node were deleted and built anew when the Get party leaves, the text
    // would be lost.
    node->value.SetText("kept");
    xSnmpUnlock();

    // the last Get party goes, the GetNext party keeps node and value
    xSnmpUnregObj(&sys, nullptr, a, window, item);
    xSnmpLock();
    node = OidTreeInsert(&sys, dev, false, SNMP_TREE_NONE);
    ASSERT_TRUE(node);
    // The Get part outlives its last party, but its countdown is back at 0.
    EXPECT_EQ(node->get->countdown, 0);
    EXPECT_STREQ(node->value.Text(), "kept");
    xSnmpUnlock();

    xSnmpUnregGetNextObj(&column, nullptr, a, window, item);
    xSnmpLock();
    // With neither kind of party left the node is pruned. Pruning goes upwards only as far as the
    // branches are empty, so the sibling under the same parent survives.
    EXPECT_EQ(OidTreeInsert(&sys, dev, false, SNMP_TREE_NONE), nullptr);
    ASSERT_TRUE(OidTreeInsert(&up, dev, false, SNMP_TREE_NONE));  // the sibling branch stays
    xSnmpUnlock();
    xSnmpUnregObj(&up, nullptr, a, window, item);
    // Removing the last registration empties the parents as well, right up to the root.
    EXPECT_EQ(dev->tree, nullptr);

    TraceCapture trace;
    ObjOid empty = Coded("");
    EXPECT_EQ(xSnmpRegisterObj(&empty, nullptr, a, nullptr, nullptr, 1, window, item), nullptr);
    // Coded without a length leaves the fixed part unset, and a GetNext registration is refused
    // without it. The item 7 appears as 0x00000007 at the start of these messages.
    ObjOid noFixed = Coded("1.3.6.1.2.1.2.2.1.2");
    EXPECT_EQ(xSnmpRegisterGetNextObj(&noFixed, nullptr, a, nullptr, nullptr, 1, window, item), nullptr);
    xSnmpUnregObj(&sys, nullptr, Address("127.0.0.11"), window, item);
    std::string text = trace.Text();
    EXPECT_NE(text.find("(0x00000007) Missing OID: "), std::string::npos);
    EXPECT_NE(text.find("(0x00000007) Missing length of first part of OID"), std::string::npos);
    EXPECT_NE(text.find("(0x00000007) No device found for IP: 127.0.0.11"), std::string::npos);
}

// A column of many rows: each row is found again, the siblings keep their order (the newest
// first, which the countdown walk follows), and pruned rows are gone for good.
TEST_F(Registry, ManyRowsOfAColumnAreFoundAndPrunedOneByOne)
{
    CIPAddressPort a = Address("127.0.0.9");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    SnmpDev* dev = g_snmp.devices;
    constexpr int kRowCount = 40;
    auto row = [](int r) { return Coded(("1.3.6.1.2.1.2.2.1.2." + std::to_string(r)).c_str()); };
    void* item = reinterpret_cast<void*>(9);
    for (int r = 1; r <= kRowCount; ++r) {
        ObjOid oid = row(r);
        ASSERT_TRUE(xSnmpRegisterObj(&oid, nullptr, a, nullptr, nullptr, 1000, window, item));
    }
    auto find = [&](int r) {
        ObjOid oid = row(r);
        return OidTreeInsert(&oid, dev, false, SNMP_TREE_NONE);
    };
    // every other row out, then one of them back
    for (int r = 2; r <= kRowCount; r += 2) {
        // Takes out rows 2, 4, up to 40. Each removal unlinks a node between two remaining
        // siblings or at an end of the list.
        ObjOid oid = row(r);
        xSnmpUnregObj(&oid, nullptr, a, window, item);
    }
    // A row that returns counts as new and goes to the front, not to its former place.
    ObjOid back = row(10);
    ASSERT_TRUE(xSnmpRegisterObj(&back, nullptr, a, nullptr, nullptr, 1000, window, item));

    xSnmpLock();
    std::vector<uint32_t> order;
    ObjOid columnOid = Coded("1.3.6.1.2.1.2.2.1.2");
    // Nothing was registered for the column itself. Its node exists as the parent of the rows, and
    // its child list shows the sibling order.
    SnmpOidNode* column = OidTreeInsert(&columnOid, dev, false, SNMP_TREE_NONE);
    ASSERT_TRUE(column);
    for (SnmpOidNode* n = column->child; n; n = n->next)
        order.push_back(n->subId);
    // Row 10 came back last and leads, followed by the odd rows from the newest to the oldest: 10,
    // 39, 37, down to 1.
    std::vector<uint32_t> expected = {10};
    for (int r = kRowCount - 1; r >= 1; r -= 2)
        expected.push_back(static_cast<uint32_t>(r));
    EXPECT_EQ(order, expected);
    for (int r = 1; r <= kRowCount; ++r) {
        SnmpOidNode* node = find(r);
        bool kept = r % 2 == 1 || r == 10;
        ASSERT_EQ(node != nullptr, kept) << r;
        if (kept) {
            EXPECT_EQ(node->oid->get_printable(), "1.3.6.1.2.1.2.2.1.2." + std::to_string(r));
        }
    }
    // Row 41 was never registered. Looking it up must give null and not create a node.
    ObjOid beyond = row(kRowCount + 1);
    EXPECT_EQ(OidTreeInsert(&beyond, dev, false, SNMP_TREE_NONE), nullptr);
    xSnmpUnlock();

    // This pass also unregisters the even rows that are already gone, which must do no harm. At
    // the end the tree is empty.
    for (int r = 1; r <= kRowCount; ++r) {
        ObjOid oid = row(r);
        xSnmpUnregObj(&oid, nullptr, a, window, item);
    }
    EXPECT_EQ(dev->tree, nullptr);
}

TEST_F(Registry, MoveGetNextValueCopiesTheCursorValue)
{
    CIPAddressPort a = Address("127.0.0.9");
    ASSERT_TRUE(xSnmpDevAdd(nullptr, a, window, nullptr));
    ObjOid from = Coded("1.3.6.1.2.1.2.2.1.2", 10);
    ObjOid to = Coded("1.3.6.1.2.1.2.2.1.3", 10);
    SnmpGetNextCursor* cursor = xSnmpRegisterGetNextObj(&from, nullptr, a, nullptr, nullptr, 0, window, nullptr);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(xSnmpRegisterGetNextObj(&to, nullptr, a, nullptr, nullptr, 0, window, nullptr));
    // The value is put into the cursor of the source column and read back below from the node of
    // the destination column, so a copy into the wrong place would be noticed.
    cursor->value.SetOctets("\x01\x02", 2);
    xSnmpLock();
    EXPECT_TRUE(xSnmpMoveGetNextValue(&to, &from, nullptr, a));
    SnmpOidNode* node = OidTreeInsert(&to, g_snmp.devices, false, SNMP_TREE_NONE);
    ASSERT_TRUE(node->value.Octets());
    EXPECT_EQ(node->value.Octets()->length, 2u);
    ObjOid missing = Coded("1.3.6.1.2.1.2.2.1.4", 10);
    // A destination that was never registered is not created by the move, which reports failure.
    EXPECT_FALSE(xSnmpMoveGetNextValue(&missing, &from, nullptr, a));
    xSnmpUnlock();
}

// --- start and stop over test sessions ---

struct FactoryLog {
    // The lambdas of the factory capture nothing, so they share this global log with the tests.
    // The index of a session in this list is its order of creation: 0 for IPv4, 1 for IPv6. A
    // failure index of -1 matches no session, so nothing fails by default.
    std::vector<FakeSession*> made;
    int failCreate = -1;    // index of the session whose creation fails
    int failRegister = -1;  // index of the session whose registration fails
    int startups = 0, cleanups = 0;
} g_log;

const SnmpSessionFactory kFakeFactory = {
    [] { ++g_log.startups; },
    [] { ++g_log.cleanups; },
    [](bool, int* status) -> CSnmpSession* {
        int index = static_cast<int>(g_log.made.size());
        // A session is returned even when its creation is to fail. The status alone reports the
        // failure, so the layer has to check it and not the pointer.
        FakeSession* s = new FakeSession();
        *status = index == g_log.failCreate ? -2 : 0;
        if (index == g_log.failRegister)
            s->registerResult = -1;
        g_log.made.push_back(s);
        return s;
    },
    [](int) { return "test failure"; },
};

class LayerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log outlives each test. Without the reset, sessions of an earlier test would shift
        // the indexes, and its failure settings would still apply.
        g_log = FactoryLog();
        xSnmpSetSessionFactory(&kFakeFactory);
    }
    void TearDown() override { xSnmpSetSessionFactory(nullptr); }
};

TEST_F(LayerStart, StartsAndStopsRepeatedly)
{
    // Repeated rounds reveal state that xSnmpExit leaves behind. The session list is cleared per
    // round so that indexes 0 and 1 fit again, while startups and cleanups add up to 3.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        g_log.made.clear();
        ASSERT_TRUE(xSnmpInit(1162));
        ASSERT_EQ(g_log.made.size(), 2u);
        EXPECT_EQ(g_snmp.session4, g_log.made[0]);
        EXPECT_EQ(g_snmp.session6, g_log.made[1]);
        EXPECT_EQ(g_log.made[0]->listenPort, 1162);
        EXPECT_EQ(g_log.made[1]->registrations, 1);
        EXPECT_EQ(xSnmpGetTrapPort(), 1162);
        ASSERT_TRUE(g_snmp.mp);
        EXPECT_EQ(g_snmp.mp->get_local_engine_id().str(), "Skyrameter");
        // These defaults are static in SNMP++ and apply to targets made later. The time-out counts
        // hundredths of a second, so 200 is two seconds, and 0 retries means the library does not
        // resend.
        EXPECT_EQ(SnmpTarget::get_default_timeout(), 200u);
        EXPECT_EQ(SnmpTarget::get_default_retries(), 0);
        xSnmpExit();
        EXPECT_EQ(g_snmp.session4, nullptr);
        EXPECT_EQ(g_snmp.mp, nullptr);
        EXPECT_EQ(g_snmp.requestThread, nullptr);
    }
    EXPECT_EQ(g_log.startups, 3);
    EXPECT_EQ(g_log.cleanups, 3);
}

TEST_F(LayerStart, TakenTrapPortFailsTheStartButPollingGoesOn)
{
    g_log.failRegister = 0;  // the IPv4 registration fails: the IPv6 one is not tried
    TraceCapture trace;
    // The start reports failure although both sessions exist and the layer keeps running, so
    // xSnmpExit is still needed at the end.
    EXPECT_FALSE(xSnmpInit(162));
    ASSERT_EQ(g_log.made.size(), 2u);
    EXPECT_EQ(g_log.made[1]->registrations, 0);
    EXPECT_NE(trace.Text().find("Snmp trap register error: -1"), std::string::npos);

    // the request thread polls a device through the IPv4 session
    HWND window = CreateWindowA("STATIC", "snmp", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    CIPAddress a;
    a.FromString("127.0.0.12");
    CIPAddressPort device(a, 161);
    ASSERT_TRUE(xSnmpDevAdd(nullptr, device, window, nullptr));
    ObjOid oid;
    ObjOidInit(&oid);
    OidFromString("1.3.6.1.2.1.1.3.0", &oid);
    ASSERT_TRUE(xSnmpRegisterObj(&oid, nullptr, device, nullptr, nullptr, 1, window, nullptr));
    bool sent = false;
    // Waits for the request thread for at least 400 times 5 ms, about two seconds, and stops at
    // the first request. The list is read under the lock because that thread fills it.
    for (int i = 0; i < 400 && !sent; ++i) {
        Sleep(5);
        xSnmpLock();
        sent = !g_log.made[0]->sent.empty();
        xSnmpUnlock();
    }
    EXPECT_TRUE(sent);
    // The order matters: the device goes first, then the layer stops, and the window is destroyed
    // last, so its handle stays valid while the layer may still use it.
    xSnmpDevRemove(nullptr, device, window);
    xSnmpExit();
    DestroyWindow(window);
}

TEST_F(LayerStart, TrapPortChangeRegistersBothSessionsInOrder)
{
    ASSERT_TRUE(xSnmpInit(1162));
    FakeSession* v4 = g_log.made[0];
    FakeSession* v6 = g_log.made[1];
    EXPECT_TRUE(xSnmpSetTrapPort(1163));
    EXPECT_EQ(v4->listenPort, 1163);
    EXPECT_EQ(v6->listenPort, 1163);
    // The start made the first registration and the port change the second.
    EXPECT_EQ(v6->registrations, 2);
    EXPECT_EQ(xSnmpGetTrapPort(), 1163);

    v4->registerResult = 5;
    EXPECT_FALSE(xSnmpSetTrapPort(1164));
    EXPECT_EQ(v6->registrations, 2);  // skipped
    v4->registerResult = 0;
    // Now IPv4 succeeds and IPv6 is tried, which raises its count to 3, but one failing session is
    // enough to make the whole change fail.
    v6->registerResult = 5;
    EXPECT_FALSE(xSnmpSetTrapPort(1165));
    EXPECT_EQ(v6->registrations, 3);
    xSnmpExit();
}

TEST_F(LayerStart, SessionThatCannotBeMadeFailsTheStart)
{
    // Index 1 is the IPv6 session. The IPv4 session made before it is kept, and the text in the
    // trace comes from the error function of the test factory.
    g_log.failCreate = 1;
    TraceCapture trace;
    EXPECT_FALSE(xSnmpInit(1162));
    EXPECT_EQ(g_snmp.session6, nullptr);
    EXPECT_TRUE(g_snmp.session4);
    EXPECT_NE(trace.Text().find("SNMP++ Session Create Fail, test failure"), std::string::npos);
    xSnmpExit();
}

}  // namespace
