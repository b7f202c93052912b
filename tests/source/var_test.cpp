// Variables and text expansion: the forms, built-in names, instances, named terms and
// options, the resolution order, nesting, long texts, the index decoders with hostile
// index bytes, trap objects and action argument lists.
#include "source/zmvar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objdev_fixture.h"
#include "source/zmsnmp.h"
#include "trace_capture.h"

using namespace objtest;

namespace {

// The kind says which pointer the evaluation reads, so the two have to be set together. The
// context borrows the item and does not own it.
ObjEvalContext ItemCtx(ObjItem* item)
{
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = item;
    return c;
}

ObjEvalContext TrapCtx(ObjTrap* trap)
{
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_TRAP;
    c.trap = trap;
    return c;
}

// The context lives on the stack for the length of the call, while the result is returned by
// value.
VarValue Expand(const char* text, ObjDevice* d, ObjItem* item)
{
    ObjEvalContext c = ItemCtx(item);
    VarValue v;
    VarExpandTermOperand(v, text, d, &c);
    return v;
}

std::string Describe(const VarValue& v)
{
    return std::to_string(v.type) + ":" + VarValueText(v);
}

class Variables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the set-up if the device did not load; the lines below would otherwise read
        // through a missing device.
        ASSERT_TRUE(m_device);
        m_top = m_device->rootItems;
        std::strcpy(m_device->hostName, "gw");
        // Object indexes start at 0 here, but at 1 in texts: this value is $1 and the next one is
        // $2.
        m_values.Number(m_top, 0, 5);
        m_values.Text(m_top, 1, "two");
    }
    // The formatter, the trap port and the window test are global. Without the reset a test that
    // sets them would change the results of the tests after it.
    void TearDown() override
    {
        m_values.Release();
        VarSetFormatter(nullptr);
        g_snmp.trapPort = 0;
        VarSetTempWindowTest(nullptr);
    }
    ObjDevice* d() { return m_device.get(); }
    // Without an item the text is expanded for m_top, whose $1 is 5 and $2 is "two".
    std::string Text(const char* text, ObjItem* item = nullptr)
    {
        return Describe(Expand(text, d(), item ? item : m_top));
    }

    // Members are built in this order and destroyed in reverse, so the templates exist before the
    // device is made from them and outlive it.
    Templates m_templates{"devtree"};
    Device m_device{"DevTree"};
    ObjItem* m_top = nullptr;
    Values m_values;
};

TEST_F(Variables, Forms)
{
    // The limit for a name in parentheses is 63 characters. At 63 it is still a variable,
    // unresolved and therefore void; at 64 it is no form at all, so the "$" is dropped and the
    // rest stays as text.
    const std::string longName(64, 'x'), maxName(63, 'x');
    // A variable that resolves to nothing is void, kind 0, when it is the whole text, and an empty
    // string within a longer text. Digits are read as one run: "$12" asks for object 12 and not
    // for object 1 followed by a 2.
    struct Case {
        std::string text;
        std::string expected;  // kind ":" text reading
    } cases[] = {
        {"", "4:"},
        {"plain words", "4:plain words"},
        {"$$", "4:$"},
        {"a$$1b", "4:a$1b"},
        {"$1", "1:5"},  // exactly one variable keeps its kind
        {"$(1)", "1:5"},
        {"$2", "4:two"},
        {"x $1", "4:x 5"},
        {"$1a", "4:5a"},
        {"$2$1", "4:two5"},
        {"$12", "0:"},  // a run of digits; no object 12
        {"<$12>", "4:<>"},
        {"$", "4:"},
        {"$-x", "4:-x"},  // a "$" of no form is dropped
        {"$(1", "4:(1"},
        {"$()", "4:()"},
        {"$(nosuch)", "0:"},
        {"[$(nosuch)]", "4:[]"},
        {"$h", "4:gw"},
        {"$(h)", "4:gw"},
        {"$(HOST)", "4:gw"},
        {"$(Host)!", "4:gw!"},
        {"$0", "0:"},
        {"$(void)", "0:"},
        {"$(" + maxName + ")", "0:"},
        {"$(" + longName + ")", "4:(" + longName + ")"},
        {"$(1 no formatter)", "1:5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.text.c_str()), c.expected) << c.text;
}

// Replaces the window test behind $(tempWindow), so the variable can become 1 without a window.
bool TempYes(const ObjDevice*, VarValue* value)
{
    value->SetNumber(1u);
    return true;
}

TEST_F(Variables, BuiltInNamesOfTheDevice)
{
    // The address is kept in network byte order; 0xC0000207 is 192.0.2.7.
    d()->address.SetIPv4(htonl(0xC0000207));
    std::strcpy(d()->password, "secret");
    // 0x12 is 18 in decimal, which is how $(details) and $d must show it.
    d()->detailsMask = 0x12;
    m_top->visibleRows = 4;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$(host)", "4:gw"},
        {"$(address)", "4:192.0.2.7"},
        {"$a", "4:192.0.2.7"},
        {"$p", "4:secret"},
        {"$(name) by $(vendor)", "4:Tree device by Movaru"},
        {"$n", "4:Tree device"},
        {"$v", "4:Movaru"},
        {"$e", "1:1"},  // not answered yet
        {"$(details)", "1:18"},
        {"$d", "1:18"},
        {"$(cloneinstance)", "1:1"},
        {"$x", "1:4"},
        {"$(xcounter)", "1:4"},
        {"$(SNMPv3)", "1:0"},
        {"$(trapport)", "1:162"},
        {"$(tempWindow)", "1:0"},
        {"$(getnext)", "4:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.text), c.expected) << c.text;

    // From here on the order matters: every change stays in the device, and the checks show how
    // one variable moves from its default to the changed state.
    d()->hostName[0] = 0;
    EXPECT_EQ(Text("$h"), "4:192.0.2.7") << "the address without a host name";
    d()->answered = true;
    EXPECT_EQ(Text("$e"), "1:0");
    // Once the device has answered, the error variable shows errorStatus; before that it was 1
    // whatever this field held.
    d()->errorStatus = 16;
    EXPECT_EQ(Text("$(error)"), "1:16");
    // The variable turns to 1 as soon as a login with the SNMPv3 usage exists.
    d()->logins.AddNew("pw", "user", LOGIN_USAGE_SNMPV3 | LOGIN_USAGE_CONFIG);
    EXPECT_EQ(Text("$(snmpv3)"), "1:1");
    // With 0 the variable showed the standard trap port 162; a configured port replaces it.
    g_snmp.trapPort = 1162;
    VarSetTempWindowTest(TempYes);
    EXPECT_EQ(Text("$(trapport) $(tempwindow)"), "4:1162 1");

    // device names need a device, item names an item
    ObjEvalContext c = ItemCtx(m_top);
    VarValue v;
    // Without a device $h is empty, yet $i still works because it comes from the item. The trap
    // below is the reverse: it has a device but no item.
    VarExpandTermOperand(v, "[$h][$i]", nullptr, &c);
    EXPECT_EQ(Describe(v), "4:[][1]");
    ObjEvalContext t = TrapCtx(d()->traps);
    VarExpandTermOperand(v, "[$i][$(cloneinstance)][$n]", d(), &t);
    EXPECT_EQ(Describe(v), "4:[][][Tree device]");
}

TEST_F(Variables, InstanceOfItemsAndRows)
{
    ObjItem* port3 = Find(m_device, "Top/Port:3");
    // The argument is itself a variable, so this row's instance follows object 2 of its parent.
    ObjItem* port2 = Find(m_device, "Top/Port:$2");
    ObjItem* leaf = Find(m_device, "Top/Leaf");
    ASSERT_TRUE(port3 && port2 && leaf);
    EXPECT_EQ(Text("$i", port3), "1:3");
    EXPECT_EQ(Text("$(sInstance)", port3), "4:3");
    EXPECT_EQ(Text("$i $s", leaf), "4:1 1") << "no argument";
    EXPECT_EQ(Text("$(i)", port2), "4:two") << "expanded in the parent's context";
    // Text that reads as a number other than 0 becomes a number for $i, while $s keeps the text as
    // it was.
    m_values.Text(m_top, 1, "7");
    EXPECT_EQ(Text("$(i)", port2), "1:7");
    EXPECT_EQ(Text("$(s)", port2), "4:7");
    m_values.Text(m_top, 1, "0");
    EXPECT_EQ(Text("$(i)", port2), "4:0") << "0 stays a text";
    m_values.Number(m_top, 1, 9);
    EXPECT_EQ(Text("$(i)", port2), "1:9");
    EXPECT_EQ(Text("$(s)", port2), "1:9") << "another kind stays as it is";
    EXPECT_EQ(Text("Port $(i) of $(s)", port3), "4:Port 3 of 3");

    // root items: the argument in C notation
    struct Case {
        const char* name;
        const char* instance;
        const char* sInstance;
    } cases[] = {
        {"Leaf:0x10", "1:16", "4:0x10"},
        {"Leaf:abc", "4:abc", "4:abc"},
        {"Leaf:0", "1:0", "4:0"},
        {"Leaf:017", "1:15", "4:017"},
        {"Leaf:", "1:0", "4:"},
    };
    for (const Case& c : cases) {
        ObjItem* root = ObjTreBuildItem(d(), c.name, nullptr, 0);
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(Text("$i", root), c.instance) << c.name;
        EXPECT_EQ(Text("$s", root), c.sInstance) << c.name;
        // The item was built without a parent, and the test destroys it itself once both variables
        // are checked.
        xObjTreDestroyItem(root, false);
    }
    // The stored instance starts at 0 and $c at 1, so 4 shows as 5.
    port3->instance = 4;
    EXPECT_EQ(Text("$c", port3), "1:5");
}

TEST_F(Variables, NamedTermsOptionsAndResolutionOrder)
{
    EXPECT_EQ(Text("$(Double)"), "1:10");
    EXPECT_EQ(Text("$(Name)"), "4:Tree device");
    EXPECT_EQ(Text("$(double)"), "0:") << "named terms compare exactly";
    EXPECT_EQ(Text("$(Shown)/$(Unit)"), "4:1/2") << "options give their default before a read";
    ObjOption* unit = ObjDeviceOption(d(), "Unit");
    // A changed value counts only together with the read flag; until then the default 2 is used.
    unit->value = 7;
    unit->read = true;
    EXPECT_EQ(Text("$(Unit)"), "1:7");

    // an action's own values come before everything, and hide the item's objects
    VarList values(1);
    values[0].SetText("first");
    ObjEvalContext c = ItemCtx(m_top);
    VarValue v;
    VarExpandActionText(v, "$1 $2 $h $(Double)", d(), &c, &values);
    EXPECT_EQ(Describe(v), "4:first  gw 10");
    // Without a list $1 stays void; it does not fall back to the item's object 1.
    VarExpandActionText(v, "$1", d(), &c, nullptr);
    EXPECT_EQ(Describe(v), "0:");
}

// Format "deeper": the value becomes a text holding the same variable again.
bool Deeper(ObjDevice*, const char* format, VarValue& value, const ObjEvalContext*)
{
    // Other format words are left alone, so the endless case arises from "deeper" alone.
    if (std::strcmp(format, "deeper") != 0)
        return false;
    // The new text asks for the same variable with the same format. It would expand for ever if
    // nothing counted the depth.
    value.SetText("[$(0 deeper)]");
    return true;
}

TEST_F(Variables, NestingStopsAtTheLimit)
{
    VarSetFormatter(Deeper);
    std::string s = Text("$(0 deeper)");
    EXPECT_EQ(s, "4:[[[[[[[[[[]]]]]]]]]]") << "ten expansions, the eleventh stays empty";
    // The counter has to return to 0 even after the limit was hit; otherwise later expansions
    // would start with less depth left.
    EXPECT_EQ(VarNestingLevel(), 0);
}

// Writes a device template in which t1 refers to t2 and so on, and the last term is 42. For a
// length of 1 the loop does not run and t1 itself is 42.
std::string TermChain(int length)
{
    std::string text = "device Chain\nname \"c\"\nvendor \"v\"\nroot 1.3.6.1\nchilds Item\nitem Item\n";
    for (int i = 1; i < length; ++i)
        text += "term t" + std::to_string(i) + ", \"$(t" + std::to_string(i + 1) + ")\"\n";
    text += "term t" + std::to_string(length) + ", 42\n";
    return text;
}

TEST(VariableNesting, NamedTermsShareTheCounter)
{
    // every expansion and every named-term evaluation counts: t5 is the tenth
    struct Case {
        int length;
        const char* expected;
    } cases[] = {{1, "1:42"}, {5, "1:42"}, {6, "0:"}, {30, "0:"}};
    for (const Case& c : cases) {
        // Declared before the templates and the device, so the directory is removed after both are
        // gone.
        skytest::TempDir dir;
        Templates t = Templates::FromText(TermChain(c.length), dir);
        Device d("Chain");
        ASSERT_TRUE(d);
        EXPECT_EQ(Describe(Expand("$(t1)", d.get(), d->rootItems)), c.expected) << c.length;
        EXPECT_EQ(VarNestingLevel(), 0);
    }
}

TEST_F(Variables, LongTextsAreCut)
{
    std::string big(300, 'b');
    m_values.Text(m_top, 1, big.c_str());
    TraceCapture trace;
    // Two values of 300 characters make a joined text of 600, which is cut. A lone "$2" is passed
    // on as a value, so the limit does not touch it.
    VarValue v = Expand("$2$2", d(), m_top);
    ASSERT_NE(v.Text(), nullptr);
    EXPECT_EQ(std::strlen(v.Text()), VAR_TEXT_MAX);
    EXPECT_EQ(Count(trace.Text(), "Expanded text cut from 600 characters"), 1u);
    v = Expand("$2", d(), m_top);
    EXPECT_EQ(std::strlen(v.Text()), 300u) << "a single variable is its value";

    char small[8];
    // The first capture has ended with its Text() call above, so the two do not overlap in what
    // they record.
    TraceCapture trace2;
    // Seven characters and the closing zero fill the buffer; the return value counts the
    // characters without the zero.
    EXPECT_EQ(VarRenderText(v, small, sizeof(small)), 7);
    EXPECT_STREQ(small, "bbbbbbb");
    EXPECT_EQ(Count(trace2.Text(), "Text cut from 300 to 7 characters"), 1u);
    EXPECT_EQ(VarRenderText(v, small, 0), 0);

    char buffer[16] = "Peer $1 on $h";
    VarList values(1);
    values[0].SetText("x");
    ObjEvalContext c = ItemCtx(m_top);
    // The buffer is both the format and the result, and the returned length is that of the new
    // text.
    EXPECT_EQ(VarExpandPlugin(buffer, sizeof(buffer), d(), &c, &values), 12);
    EXPECT_STREQ(buffer, "Peer x on gw");
    // Five characters and the zero fill the buffer completely. The lone "$" at the end is dropped,
    // which leaves four characters.
    char tiny[6] = "$h$h$";
    EXPECT_EQ(VarExpandPlugin(tiny, sizeof(tiny), d(), &c, nullptr), 4);
    EXPECT_STREQ(tiny, "gwgw");
}

// ---- index decoders -----------------------------------------------------------------

void SetIndex(ObjOid& oid, const std::vector<uint8_t>& bytes)
{
    // Guards the copy below against running past the OID's buffer. The failure returns from this
    // helper alone, so the calling test goes on.
    ASSERT_LE(oid.fixedLength + static_cast<int>(bytes.size()), OBJ_OID_MAX);
    std::memcpy(oid.ber + oid.fixedLength, bytes.data(), bytes.size());
    // The fixed part stays and the old index is replaced, also by a shorter one; an empty list
    // leaves the OID without an index.
    oid.length = oid.fixedLength + static_cast<int>(bytes.size());
}

std::string Octets(const std::vector<uint8_t>& bytes)
{
    std::string s = "5:";
    for (uint8_t b : bytes)
        s += std::to_string(b) + ",";
    return s;
}

// Lists octets as decimal bytes, so zeros and unprintable bytes can be compared; other kinds go
// through Describe.
std::string Describe5(const VarValue& v)
{
    if (v.type != VAR_OCTETS)
        return Describe(v);
    const VarOctets* o = v.Octets();
    return Octets(std::vector<uint8_t>(o->bytes, o->bytes + o->length));
}

TEST_F(Variables, IndexDecodersAndHostileIndexBytes)
{
    ObjItem* table = Find(m_device, "Second/Table");
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->oids[0].fixedLength, 0);
    // Index numbers are coded in base 128 with the top bit set on all bytes but the last: 0x81
    // 0x00 is 128 and 0x82 0x01 is 257. Strings begin with their length, counted in numbers and
    // not in bytes, so {2, 0x81, 0x41, 0x42} holds 193 and 66. A length beyond the end yields what
    // is there. A number that is missing gives void, a missing string mostly an empty text.
    struct Case {
        std::vector<uint8_t> index;
        const char* name;
        std::string expected;
    } cases[] = {
        {{3, 97, 98, 99}, "strIndex", "4:abc"},
        {{10, 97, 98}, "strIndex", "4:ab"},  // a lying length stops at the bytes present
        {{}, "strIndex", "4:"},
        {{0x81}, "strIndex", "4:"},  // a two-byte number without its second byte
        {{2, 0x81, 0x41, 0x42}, "strIndex", "4:\xc1" "B"},
        {{1, 2, 3}, "rawIndex", Octets({1, 2, 3})},
        {{}, "rawIndex", Octets({})},
        {{6, 0, 17, 34, 51, 68, 0x81, 0x05}, "addrIndex", Octets({0, 17, 34, 51, 68, 133})},
        {{10, 0, 0, 1}, "addrIndex", Octets({10, 0, 0, 1})},
        {{1, 0x81}, "addrIndex", Octets({1})},
        {{5, 0x81, 0x00}, "intIntIndex0", "1:5"},
        {{5, 0x81, 0x00}, "intIntIndex1", "1:128"},
        {{0x82, 0x01, 9}, "intIntIndex0", "1:257"},
        {{5}, "intIntIndex1", "0:"},
        {{}, "intIntIndex0", "0:"},
        {{7, 2, 104, 105}, "intStrIndex0", "1:7"},
        {{7, 2, 104, 105}, "intStrIndex1", "4:hi"},
        {{7, 0x7F, 104}, "intStrIndex1", "4:h"},
        {{7}, "intStrIndex1", "4:"},
        {{1, 3, 10, 0x81, 0x01, 0x82, 0x02}, "intBinIndex1", Octets({10, 129, 130})},
        {{1, 3, 10, 0x81, 0x01, 0x82, 0x02}, "intBinIndex0", "1:1"},
        {{1, 100, 1}, "intBinIndex1", Octets({1})},
        {{1}, "intBinIndex1", "0:"},
        {{1, 97, 2, 98, 99}, "strStrIndex1", "4:bc"},
        {{50, 97}, "strStrIndex1", "4:"},
        {{1, 97, 1, 98, 1, 99}, "strStrStrIndex2", "4:c"},
        {{1, 97, 1, 98}, "strStrStrIndex2", "4:"},
        {{1, 97, 5, 6, 2, 120, 121}, "strIntIntStrIndex0", "4:a"},
        {{1, 97, 5, 6, 2, 120, 121}, "strIntIntStrIndex1", "1:5"},
        {{1, 97, 5, 6, 2, 120, 121}, "strIntIntStrIndex2", "1:6"},
        {{1, 97, 5, 6, 2, 120, 121}, "strIntIntStrIndex3", "4:xy"},
        {{1, 97, 5}, "strIntIntStrIndex2", "0:"},
        {{1, 97, 5}, "strIntIntStrIndex3", "0:"},
        {{9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "strIntIntStrIndex3", "0:"},
    };
    for (const Case& c : cases) {
        // The index is rewritten in the table's own OID for each row, so no row depends on the one
        // before.
        SetIndex(table->oids[0], c.index);
        std::string text = std::string("$(") + c.name + ")";
        EXPECT_EQ(Describe5(Expand(text.c_str(), d(), table)), c.expected) << c.name;
    }

    TraceCapture trace;
    // Octets up to 255 need no first byte above 0x81, since 255 is coded as 0x81 0x7F. A first
    // byte of 0x82 means a number too large for an octet and is traced.
    SetIndex(table->oids[0], {1, 2, 10, 0x82, 0x02});
    Expand("$(intBinIndex1)", d(), table);
    EXPECT_EQ(Count(trace.Text(), "Unexpected higher byte: 0x82"), 1u);

    // the forms with "Pre" read the OID last asked for
    SetIndex(table->oids[0], {3, 97, 98, 99});
    ASSERT_EQ(table->getNext.size(), 2u);
    // Gives the requested OID another index than the table's own, so the two sources can be told
    // apart in one text.
    SetIndex(table->getNext[0].oid, {2, 120, 121});
    EXPECT_EQ(Text("$(strIndex)/$(PreStrIndex)", table), "4:abc/xy");
    SetIndex(table->getNext[0].oid, {1, 65, 1, 66});
    EXPECT_EQ(Text("$(PreStrStrIndex1)", table), "4:B");
    SetIndex(table->getNext[0].oid, {1, 65, 1, 66, 1, 67});
    EXPECT_EQ(Text("$(PreStrStrStrIndex2)", table), "4:C");

    // a child of a row reads its row's index; the getnext variable skips the first byte
    ObjItem* leaf = Find(m_device, "Second/Table/Leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(Text("$(strIndex)", leaf), "4:abc");
    EXPECT_EQ(Text("$(getnext)", table), "4:abc");
    SetIndex(table->oids[0], {});
}

TEST_F(Variables, RawIndexThatIsNotAvailable)
{
    ObjItem* second = m_device->rootItems->next;
    ObjItem* topLeaf = Find(m_device, "Top/Leaf");
    // One capture covers both expansions, and its text is read once because reading ends the
    // capture. The counts make sure that no message is repeated while the search climbs from the
    // leaf to its parent.
    TraceCapture trace;
    EXPECT_EQ(Text("$(rawIndex)", second), "0:") << "not a table and no parent";
    EXPECT_EQ(Text("$(strIndex)", topLeaf), "4:") << "no object with a fixed part up the chain";
    std::string m = trace.Text();
    EXPECT_EQ(Count(m, "Second:0 Missing parent item!"), 1u) << m;
    EXPECT_EQ(Count(m, "Top:0 Missing parent item!"), 1u) << m;
    EXPECT_EQ(Count(m, "Leaf:0 Missing get next requested OID!"), 1u) << m;
}

TEST_F(Variables, TrapObjectsAndIndex)
{
    ObjTrap* trap = d()->traps;
    ASSERT_EQ(trap->name, "ByNumbers");
    ObjOid& o = trap->oids[0];
    int fixed = o.fixedLength;
    // The same four bytes serve three readings: as a string with its length they are "abc", as raw
    // octets 3, 97, 98, 99, and as a number 0x03616263, which is 56713827.
    SetIndex(o, {3, 97, 98, 99});
    o.savedLength = fixed;
    trap->values[1].SetNumber(77);
    ObjEvalContext c = TrapCtx(trap);
    VarValue v;
    // $(*1) reads the index of the first object, while $2 reads the value of the second. An object
    // without an index or a value leaves its place between the bars empty.
    VarExpandTermOperand(v, "$(*1)|$2|$(Id)|$(addrIndex)|$(*2)|$3", d(), &c);
    EXPECT_EQ(Describe(v), "4:abc|77|abc|56713827||") << "four octets read as a number";
    VarExpandTermOperand(v, "$(rawIndex)", d(), &c);
    EXPECT_EQ(Describe5(v), Octets({3, 97, 98, 99}));

    TraceCapture trace;
    ObjEvalContext u = TrapCtx(trap->next);
    VarExpandTermOperand(v, "$(rawIndex)", d(), &u);
    // The value still held octets from the expansion before, so void shows that a failure clears
    // it.
    EXPECT_EQ(v.type, VAR_VOID);
    EXPECT_EQ(Count(trace.Text(), "Unspecified Missing GetNext OID!"), 1u);

    TraceCapture trace2;
    ObjEvalContext odd;
    // A kind that is neither item nor trap. The callback must refuse it and must not guess what
    // the pointer refers to.
    odd.kind = 7;
    odd.object = trap;
    EXPECT_FALSE(TermEvalCallback(v, "1", &odd));
    EXPECT_EQ(Count(trace2.Text(), "Unknown object type!"), 1u);
}

// The list is split at ":" outside parentheses, so "$(1 sub:2)" stays in one piece. Plain numbers
// use C notation: 0x10 is 16 and 010 is 8. The arguments 4294967295 and -3 stay texts, and so does
// "$$x", which keeps both dollar signs. Two colons in a row give an empty text, but an empty list
// text gives no argument at all.
TEST_F(Variables, ActionArgumentLists)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"5:$2", {"1:5", "4:two"}},
        {"0x10:abc:4294967295:$$x::-3:010", {"1:16", "4:abc", "4:4294967295", "4:$$x", "4:", "4:-3", "1:8"}},
        {"$(1 sub:2):9", {"1:5", "1:9"}},
        {"$1", {"1:5"}},
        {"", {}},
    };
    ObjEvalContext c = ItemCtx(m_top);
    for (const Case& k : cases) {
        VarList list;
        VarActionArguments(&c, list, k.text, d());
        std::vector<std::string> got;
        for (const VarValue& v : list)
            got.push_back(Describe(v));
        // Comparing whole vectors checks the number of arguments together with their order, kinds
        // and texts.
        EXPECT_EQ(got, k.expected) << k.text;
    }
}

}  // namespace
