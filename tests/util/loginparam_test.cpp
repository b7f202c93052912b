// Login data sets and their list, and the device parameter string: text forms,
// lookups, and round trips through the writer, the command-line parser and the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/testsupport.h"
#include "util/CmdLineParam.h"
#include "util/ucmdline.h"
#include "util/umultistr.h"
#include "util/utrace.h"

namespace {

// Returns the written form as a string, which is copied before the local buffer goes out of scope.
// With cred it is the form of a Credentials item, otherwise the one that follows an address and
// opens with a colon.
std::string Plain(const char* pw, const char* user, uint16_t n, bool cred)
{
    char out[LOGIN_TEXT_SIZE];
    return FormatLoginData(out, pw, user, n, cred);
}

TEST(LoginForms, WrittenForms)
{
    const struct {
        const char* pw;
        const char* user;
        uint16_t number;
        // Also decides what an empty login gives: the form after an address still writes an empty
        // quoted password, while the Credentials form becomes empty even when a number is set.
        bool cred;
        const char* text;
    } cases[] = {
        {"secret", "admin", 0, false, ":admin:\"secret\""},
        {"secret", "admin", 161, false, ":161:admin:\"secret\""},
        {"", "", 0, false, ":\"\""},
        {"", "", 8080, false, ":8080:\"\""},
        {"", "", 2, true, ""},
        {"secret", "", 2, true, "2:secret"},
        {"secret", "admin", 6, true, "6:admin:\"secret\""},
        {"a b", "", 0, true, "\"a b\""},
        {"a:b", "", 0, true, "\"a:b\""},
        {"1234", "", 0, true, "\"1234\""},
        {"0", "", 0, true, "0"},
        {"65535", "", 0, true, "65535"},
        {"pw", "42", 0, false, ":\"42\":\"pw\""},
        {"pw", "0", 0, false, ":0:\"pw\""},
        {"pw", "us:er", 0, false, ":\"us:er\":\"pw\""},
        {"sa\"y", "o\"k", 0, false, ":\"o\"\"k\":\"sa\"\"y\""},
        {"x\"", "", 1, true, "1:\"x\"\"\""},
    };
    // Text that would read as a number is quoted: user 42 and password 1234 get quotes. 0 and
    // 65535 stay bare because the reader does not take them for numbers. A colon or blank in a
    // password also leads to quotes, and a quote inside is doubled, so sa"y becomes "sa""y".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Plain(c.pw, c.user, c.number, c.cred));
    }
}

TEST(LoginForms, ReadForms)
{
    const struct {
        const char* text;
        bool ok;
        uint16_t number;
        const char* pw;
        const char* user;
    } cases[] = {
        {"", true, 0, "", ""},
        {"161", true, 161, "", ""},
        {"161:admin:\"pw\"", true, 161, "pw", "admin"},
        {"admin:pw", true, 0, "pw", "admin"},
        {":pw", true, 0, "pw", ""},
        {"\"42\":\"pw\"", true, 0, "pw", "42"},
        {"0:pw", true, 0, "pw", "0"},
        {"65535:pw", true, 0, "pw", "65535"},
        {"\"a:b\"", true, 0, "a:b", ""},
        {"\"o\"\"k\":\"sa\"\"y\"", true, 0, "sa\"y", "o\"k"},
        {"2:\"x:y\"", true, 2, "x:y", ""},
    };
    // A leading number from 1 to 65534 is split off first, and then a colon separates user and
    // password. In 2:"x:y" the 2 is the number, and the quotes keep the second colon inside the
    // password.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Number and buffers start with other content, so the checks show that they are written
        // even when the text has nothing for them.
        uint16_t n = 99;
        char pw[LOGIN_PASSWORD_SIZE] = "junk", user[LOGIN_USER_SIZE] = "junk";
        EXPECT_EQ(c.ok, ParseLoginData(c.text, &n, pw, user));
        EXPECT_EQ(c.number, n);
        EXPECT_STREQ(c.pw, pw);
        EXPECT_STREQ(c.user, user);
    }
    uint16_t n;
    char pw[LOGIN_PASSWORD_SIZE], user[LOGIN_USER_SIZE];
    // a user where none may stand, an over-long user or password: false and empty
    EXPECT_FALSE(ParseLoginData("u:p", &n, pw, nullptr));
    EXPECT_FALSE(ParseLoginData("p", &n, nullptr, user));
    // One character more than the 63 a user may have.
    std::string longUser(64, 'u');
    EXPECT_FALSE(ParseLoginData((longUser + ":p").c_str(), &n, pw, user));
    EXPECT_STREQ("", pw);
    // One character more than the 255 a password may have.
    std::string longPw(256, 'p');
    EXPECT_FALSE(ParseLoginData(("5:u:" + longPw).c_str(), &n, pw, user));
    // The 5 and the user had been valid, but a failure clears all outputs, so a caller never gets
    // half a login.
    EXPECT_EQ(0, n);
    EXPECT_STREQ("", user);
}

// Logins the round trips use: quotes, colons, blanks, commas, numbers, high bytes, limits.
const struct {
    const char* pw;
    const char* user;
} kLogins[] = {
    {"secret", "admin"},
    {"", "onlyuser"},
    {"onlypass", ""},
    {"with blank", "John Doe"},
    {"com,ma", "a,b"},
    {"co:lon:", ":us:er:"},
    {"\"", "\""},
    {"\"\"\"", "\"quoted\""},
    {"say \"hi\", ok", "o'\"k"},
    {"1234", "42"},
    {"65534", "1"},
    {"0", "65535"},
    {"\xe4\xf6\xfc\xdf", "\xc4rger"},
    {"  ", " "},
    {"back\\slash\\", "\\"},
};

TEST(LoginForms, PlainAndCredentialsRoundTrip)
{
    // Quotes are doubled when written, which makes these the longest texts: 63 become 126 and 255
    // become 510, plus the enclosing quotes. They test the buffer sizes as well as the reader.
    std::string maxUser(63, '"'), maxPw(255, '"');
    // Separators at full length must be kept by the quoting alone.
    std::string maxUser2(63, ':'), maxPw2(255, ',');
    auto check = [](const char* pw, const char* user, uint16_t number) {
        SCOPED_TRACE(std::string(user) + " / " + pw);
        for (bool cred : {false, true}) {
            // An empty login has an empty Credentials form, so the number would be lost and could
            // not be compared.
            if (cred && !*pw && !*user)
                continue;
            uint16_t n;
            char p[LOGIN_PASSWORD_SIZE], u[LOGIN_USER_SIZE];
            // the plain form follows an address and its ":"
            std::string text = Plain(pw, user, number, cred);
            // Skips the leading colon of the form after an address, since the reader expects the
            // text behind it.
            EXPECT_TRUE(ParseLoginData(text.c_str() + (cred ? 0 : 1), &n, p, u)) << text;
            EXPECT_EQ(number, n);
            EXPECT_STREQ(pw, p);
            EXPECT_STREQ(user, u);
        }
        char scrambled[LOGIN_SCRAMBLED_SIZE];
        // Without password and user there is nothing to write, and the function has to report
        // this.
        ASSERT_EQ(*pw || *user, FormatLoginDataScrambled(scrambled, pw, user, number));
        if (!*pw && !*user)
            return;
        EXPECT_EQ(':', scrambled[0]);
        // Colons and hexadecimal digits need no quoting on a command line.
        EXPECT_EQ(std::string::npos, std::string(scrambled).find_first_not_of(":0123456789abcdef"));
        CLoginData set;
        ASSERT_TRUE(set.Parse(scrambled));
        // Includes the usage, so the number must survive the scrambled form too.
        EXPECT_TRUE(set.Equals(CLoginData(pw, user, number)));
    };
    for (const auto& l : kLogins)
        for (uint16_t usage : {0, 2, 63})
            check(l.pw, l.user, usage);
    // The largest lengths are combined with the largest usage of this test.
    check(maxPw.c_str(), maxUser.c_str(), 63);
    check(maxPw2.c_str(), maxUser2.c_str(), 0);
}

TEST(LoginSet, LimitsAndPlainCredentials)
{
    std::string pw255(255, 'p'), user63(63, 'u');
    // 255 and 63 characters are the limits and are still accepted in full.
    CLoginData ok(pw255.c_str(), user63.c_str(), 4);
    EXPECT_EQ(pw255, ok.password);
    EXPECT_EQ(4, ok.usage);
    // One character more empties the whole set, including the valid user and the usage. Nothing is
    // cut to fit.
    CLoginData tooLongPw((pw255 + "p").c_str(), "u", 4);
    EXPECT_STREQ("", tooLongPw.password);
    EXPECT_STREQ("", tooLongPw.user);
    EXPECT_EQ(0, tooLongPw.usage);
    CLoginData tooLongUser("p", (user63 + "u").c_str(), 4);
    EXPECT_STREQ("", tooLongUser.password);
    // A null user counts as an empty one.
    CLoginData noUser("p", nullptr, 1);
    EXPECT_STREQ("", noUser.user);

    CLoginData set;
    EXPECT_TRUE(set.Parse("2:admin:\"pw\""));  // plain text is read unchanged
    EXPECT_TRUE(set.Equals(CLoginData("pw", "admin", 2)));
    EXPECT_TRUE(set.Parse(":abc"));  // odd digit count: plain, ":" before an empty user
    EXPECT_TRUE(set.Equals(CLoginData("abc", "", 0)));
    // From here on every call fails, and the set must keep abc from the last successful one.
    EXPECT_FALSE(set.Parse(""));
    EXPECT_FALSE(set.Parse("7"));  // only a usage
    EXPECT_TRUE(set.Equals(CLoginData("abc", "", 0)));  // unchanged by a failure
}

TEST(LoginList, AddRefusesCoveringSets)
{
    CListLoginData list;
    // Refused for its content: a set needs a password or a user.
    EXPECT_FALSE(list.AddNew("", "", 2));
    // The usage is a bit mask. A new set is refused if its usage contains the whole usage of a set
    // already in the list: after 6, the narrower 2 is accepted, but once there is a 2, neither
    // another 2 nor a 6 gets in.
    EXPECT_TRUE(list.AddNew("rw", "admin", 2 | 4));
    EXPECT_TRUE(list.AddNew("r", "admin", 2));  // narrower than an existing set
    EXPECT_FALSE(list.AddNew("r2", "x", 2));    // same usage
    CListLoginData other("p", "u", 2);
    EXPECT_EQ(1u, other.GetCount());
    EXPECT_FALSE(other.AddNew("p", "u", 2 | 4));  // covers the set for 2
    EXPECT_TRUE(other.AddNew("p", "u", 0));       // usage 0 covers nothing
    EXPECT_FALSE(other.AddNew("q", "v", 0));      // but equals the one for 0
}

TEST(LoginList, FindByUsageModes)
{
    CListLoginData list;
    // The order matters below, as the first suitable set wins: usage 1, then 6, then 0.
    list.AddNew("a", "", 1);
    list.AddNew("b", "", 2 | 4);
    list.AddNew("c", "", 0);
    const struct {
        uint16_t mask;
        int mode;
        const char* pw;  // null: none
    } cases[] = {
        {4, 0, "b"}, {8, 0, "c"}, {0, 0, "a"}, {2 | 4, 1, "b"}, {2 | 8, 1, nullptr}, {0, 1, "c"},
        {1 | 2 | 4, 2, "a"}, {2, 2, nullptr}, {2 | 4 | 8, 2, "b"}, {4, 7, nullptr}, {1, 7, "a"},
    };
    // Mode 0 takes a set sharing a bit with the mask, else the one with usage 0: mask 8 gives c.
    // Mode 1 wants the same usage. Mode 2 wants a set whose bits all lie in the mask: 7 contains 1
    // and gives a, while 2 lacks the 4 of b, and usage 0 does not count. Mode 7 answers in both of
    // its cases as modes 1 and 2 would.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " mode " << c.mode);
        const CLoginData* s = list.FindByUsage(c.mask, c.mode);
        if (c.pw) {
            // Stops the test on null, because the next line reads the set.
            ASSERT_NE(nullptr, s);
            EXPECT_STREQ(c.pw, s->password);
        } else {
            EXPECT_EQ(nullptr, s);
        }
    }
}

TEST(LoginList, SplitRemoveWalk)
{
    CListLoginData list;
    list.AddNew("w", "admin", 1);
    list.AddNew("rw", "admin", 2 | 4);
    // Takes bit 4 out of the set with usage 6. The caller gets a new set for it with the same
    // login, and the list keeps one with the remaining 2.
    CLoginData* split = list.SplitByUsage(4);
    ASSERT_NE(nullptr, split);
    EXPECT_TRUE(split->Equals(CLoginData("rw", "admin", 4)));
    // The split-off set belongs to the caller.
    delete split;
    ASSERT_EQ(2u, list.GetCount());
    EXPECT_TRUE(list.GetAt(1)->Equals(CLoginData("rw", "admin", 2)));  // the rest at the end
    // No set has bit 8, so nothing is split and the list stays as it is.
    EXPECT_EQ(nullptr, list.SplitByUsage(8));

    // Null asks for the first element, and the last element leads to null again, so a walk needs
    // no state of its own.
    EXPECT_EQ(list.GetAt(0), list.GetNext(nullptr));
    EXPECT_EQ(list.GetAt(1), list.GetNext(list.GetAt(0)));
    EXPECT_EQ(nullptr, list.GetNext(list.GetAt(1)));
    EXPECT_EQ(nullptr, list.GetAt(2));

    int calls = 0;
    auto failFirst = [](CLoginData* s, void* arg) {
        ++*static_cast<int*>(arg);
        // Fails for the first element, whose usage is 1, and succeeds for the second.
        return s->usage != 1;
    };
    EXPECT_FALSE(list.ForEach(failFirst, &calls));
    EXPECT_EQ(1, calls);
    calls = 0;
    // The third argument makes the walk go on after a failure. Both elements are visited, and the
    // result is still false.
    EXPECT_FALSE(list.ForEach(failFirst, &calls, true));
    EXPECT_EQ(2, calls);
    EXPECT_FALSE(list.ForEach(nullptr, nullptr));
    // With no element to fail, an empty list gives true.
    EXPECT_TRUE(CListLoginData().ForEach(failFirst, &calls));

    EXPECT_TRUE(list.Remove(*list.GetAt(0)));  // an element of the list itself
    // The same login is not found again, which also shows that sets are compared by content and
    // not by address.
    EXPECT_FALSE(list.Remove(CLoginData("w", "admin", 1)));
    EXPECT_EQ(1u, list.GetCount());

    CListLoginData copy;
    copy.Assign(list);
    ASSERT_EQ(1u, copy.GetCount());
    // The copy has its own elements, so each list can delete what it holds.
    EXPECT_NE(list.GetAt(0), copy.GetAt(0));
    EXPECT_TRUE(copy.GetAt(0)->Equals(*list.GetAt(0)));
}

TEST(DeviceProtocols, FormatAndParse)
{
    char out[DEVPARAM_PROTOCOLS_SIZE];
    // The first number is the mask of protocols the text speaks about, the second holds the
    // enabled ones. The text names them in the opposite order.
    DeviceParamProtocols p = {127, 64};
    EXPECT_STREQ("64:127", p.Format(out));
    // Just the bits of the second number change: 64 without 7 remains 64, plus 3 gives 67.
    EXPECT_EQ(67, p.Parse("3:7"));  // TFTP and HTTP on, HTTPS off, TELNETS unchanged
    EXPECT_EQ(67, p.enabled);
    EXPECT_EQ(67 | 4, p.Parse("0:4"));  // 0 enables every named protocol
    EXPECT_EQ(67 | 4, p.Parse(""));     // nothing named: nothing changes
    // Without a colon there is no mask, and so nothing changes.
    EXPECT_EQ(67 | 4, p.Parse("12345678"));
    EXPECT_EQ(67, p.Parse("0x3:0x7"));  // C number forms
    // Nothing is named by the mask, so the enabled bits do not matter and the text is empty.
    DeviceParamProtocols none = {0, 5};
    EXPECT_STREQ("", none.Format(out));
    DeviceParamProtocols high = {0x3FF, 0x3FF};
    EXPECT_STREQ("383:383", high.Format(out));  // only the bits of the text forms
}

TEST(DevicePorts, FormatAndParse)
{
    char out[DEVPARAM_PORTS_SIZE];
    DeviceParamPorts p = {};
    EXPECT_STREQ("", p.Format(out));
    p.ports[DEVPORT_HTTP] = 8080;
    // SNMP is slot 0 and HTTP slot 1. Unset slots in front are written as 0, and the text ends
    // with the last port that matters.
    EXPECT_STREQ("0:8080", p.Format(out));
    p.ports[DEVPORT_SNMP] = 161;  // its default
    // The default port is written as 0, like an unset one, so storing it does not change the text.
    EXPECT_STREQ("0:8080", p.Format(out));
    p.ports[DEVPORT_TELNETS] = 9992;
    // TELNETS is slot 6, so the four slots between it and HTTP have to be filled with zeros.
    EXPECT_STREQ("0:8080:0:0:0:0:9992", p.Format(out));
    EXPECT_FALSE(p.HasOnlyFirst());

    EXPECT_TRUE(p.Parse("0:0:0:0:0:0:0"));
    EXPECT_STREQ("", p.Format(out));
    EXPECT_TRUE(p.Parse("1:2:3"));
    EXPECT_EQ(3, p.ports[2]);
    EXPECT_EQ(0, p.ports[3]);
    EXPECT_TRUE(p.Parse("7 8:9"));  // stops where no ":" follows
    EXPECT_EQ(7, p.ports[0]);
    // The 2 from the text before is gone: slots that the new text does not reach are set to 0.
    EXPECT_EQ(0, p.ports[1]);
    EXPECT_FALSE(p.Parse(""));
    EXPECT_FALSE(p.Parse(std::string(43, '1').c_str()));
    p.SetFirst(8161);
    EXPECT_TRUE(p.HasOnlyFirst());
    EXPECT_EQ(8161, p.ports[0]);
}

// The value list of "/add:<string>" as this program's command-line parser gives it.
std::string AddValues(const std::string& string)
{
    // Another option follows, so the parser also has to find the end of the value list.
    std::string line = "skyra.exe /add:" + string + " /other";
    UTIL_CMDLINE* parser = xUtilCmdLineCreateFrom(line.c_str());
    const UTIL_CMDLINE_ITEM* add = xUtilCmdLineGetOption(parser, "add", 0);
    std::string values;
    // Values contain embedded zero bytes, so they are copied by size; a plain string assignment
    // would stop after the first item. The result stays empty when there is no such option.
    if (add && add->values)
        values.assign(add->values, xUtilMultiStrSize(add->values));
    // The values belong to the parser, so it is destroyed after they have been copied.
    xUtilCmdLineDestroy(parser);
    return values;
}

// Multi-string of the given items.
std::string Items(std::initializer_list<const char*> items)
{
    std::string s;
    for (const char* i : items) {
        s += i;
        s += '\0';
    }
    // Ends the multi-string: {"a", "b"} becomes a, zero, b, zero, zero.
    s += '\0';
    return s;
}

// Holds everything the reader and writer of device strings handle, with the defaults that apply
// when an item is missing. One object can thus be written and another filled from the text for
// comparison.
struct DeviceRecord {
    DeviceParamAddress address;
    // Seven protocols are known and none is enabled, so an enabled bit found after reading comes
    // from the text.
    DeviceParamProtocols protocols = {0x7F, 0};
    DeviceParamPorts ports = {};
    uint32_t timeout = 0;
    CListLoginData logins;
    char path[DEVPARAM_PATH_SIZE] = "";
    char startup[DEVPARAM_TEXT_SIZE] = "";
    char description[DEVPARAM_TEXT_SIZE] = "";

    // Writes straight into the members, so anything the items do not mention keeps the value it
    // had before.
    bool Read(const std::string& items)
    {
        return ParseDeviceParamRecords(items.c_str(), &address, &protocols, &ports, &timeout, &logins, path,
                                       startup, description);
    }
    std::string Write(bool full) const
    {
        std::string out;
        FormatDeviceParams(out, full, address, &protocols, &ports, timeout, &logins, path, startup, description);
        return out;
    }
};

void ExpectSame(const DeviceRecord& a, const DeviceRecord& b)
{
    EXPECT_EQ(a.address.type, b.address.type);
    EXPECT_STREQ(a.address.text, b.address.text);
    // A numeric address is kept here and leaves the text empty, while a name is kept as text, so
    // both have to be compared.
    EXPECT_EQ(0, a.address.address.Compare(b.address.address));
    EXPECT_EQ(a.protocols.enabled, b.protocols.enabled);
    EXPECT_EQ(0, std::memcmp(a.ports.ports, b.ports.ports, sizeof a.ports.ports));
    EXPECT_EQ(a.timeout, b.timeout);
    // Stops here on different counts, because the loop takes the elements of both lists by the
    // same index.
    ASSERT_EQ(a.logins.GetCount(), b.logins.GetCount());
    for (uint32_t i = 0; i < a.logins.GetCount(); ++i)
        EXPECT_TRUE(a.logins.GetAt(i)->Equals(*b.logins.GetAt(i))) << i;
    EXPECT_STREQ(a.path, b.path);
    EXPECT_STREQ(a.startup, b.startup);
    EXPECT_STREQ(a.description, b.description);
}

TEST(DeviceString, FullFormRoundTripsThroughTheCommandLine)
{
    struct Case {
        const char* type;
        const char* address;
        uint16_t enabled;
        uint16_t http;
        uint32_t timeout;
        const char* path;
        const char* startup;
        const char* description;
    };
    const Case cases[] = {
        {"IP", "192.168.1.1", 0x13, 0, 0, "", "", ""},
        {"IP", "router.lan", 0x7F, 8080, 5000, "C:\\Program Files\\Ardexis\\x.cfg", "-wait 5", "Main router"},
        {"IP", "[fe80::1%4]", 0x40, 0, 0, "", "", "say \"hi\", friend"},
        {"IP", "I:odd", 0x01, 0, 0, "", "", ""},
        {"IP", "c:odd", 0x01, 0, 0, "", "", ""},
        {"RAS", "Dial up, line 2", 0x02, 81, 30, "\\\\server\\share\\", "", "\""},
        {"COM", "COM3", 0x7F, 0, 7, "", "a:b", "x,y z\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        DeviceRecord in;
        in.address.Set(c.type, c.address, nullptr);
        in.protocols.enabled = c.enabled;
        in.ports.ports[DEVPORT_HTTP] = c.http;
        // Not the default 161, so the port is written and has to come back.
        in.ports.ports[DEVPORT_SNMP] = 1161;
        std::strcpy(in.path, c.path);
        std::strcpy(in.startup, c.startup);
        std::strcpy(in.description, c.description);
        in.timeout = c.timeout;
        // True for RAS as well: it separates the types with protocols, ports and time-out from
        // COM.
        bool ip = std::strcmp(c.type, "COM") != 0;
        for (const auto& l : kLogins)
            in.logins.AddNew(l.pw, l.user, static_cast<uint16_t>(in.logins.GetCount() + 1));
        std::string written = in.Write(true);
        SCOPED_TRACE(written);

        DeviceRecord out;
        // Starts at 0 where the text must supply the mask. COM writes no protocols, so there the
        // expected value is put in beforehand.
        out.protocols.enabled = ip ? 0 : c.enabled;
        ASSERT_TRUE(out.Read(AddValues(written)));
        if (!ip) {
            // COM writes no protocols, ports or time-out
            EXPECT_EQ(0u, out.timeout);
            out.timeout = in.timeout;
            out.ports = in.ports;
        }
        ExpectSame(in, out);
    }
}

TEST(DeviceString, ShortFormRoundTrip)
{
    for (const auto& l : kLogins) {
        SCOPED_TRACE(std::string(l.user) + " / " + l.pw);
        DeviceRecord in;
        in.address.Set("IP", "10.0.0.1", nullptr);
        in.ports.SetFirst(1161);
        // The number in the short form is the port, so there is no place for a usage and the set
        // is given 0.
        in.logins.AddNew(l.pw, l.user, 0);
        std::string written = in.Write(false);
        DeviceRecord out;
        // Goes through the command-line parser, so the quoting has to survive both the splitting
        // of the line and the reading of the login.
        ASSERT_TRUE(out.Read(AddValues(written))) << written;
        EXPECT_EQ(1161, out.ports.ports[0]);
        ASSERT_EQ(1u, out.logins.GetCount());
        EXPECT_TRUE(out.logins.GetAt(0)->Equals(*in.logins.GetAt(0)));
    }
    DeviceRecord bare;
    bare.address.Set("IP", "host.example", nullptr);
    // Even with neither port nor login the empty quoted password is written.
    EXPECT_EQ("host.example:\"\"", bare.Write(false));
    DeviceRecord back;
    ASSERT_TRUE(back.Read(AddValues(bare.Write(false))));
    EXPECT_STREQ("host.example", back.address.text);
    // That empty password must not turn into an empty login.
    EXPECT_EQ(0u, back.logins.GetCount());
}

// The multi-string of a written device string, split as the command line splits values.
std::string SplitValues(const std::string& string)
{
    // The returned list is allocated for the caller. Its size is taken from the multi-string
    // itself, so all items are copied before it is freed.
    char* list = xUtilCmdLineSplitValues(string.c_str(), string.size());
    std::string values(list, xUtilMultiStrSize(list));
    std::free(list);
    return values;
}

TEST(DeviceString, AddressTextsReadBackAsThemselves)
{
    // Names with the characters that also separate or quote parts of a device string, at the
    // start, in the middle and at the end.
    const char* const texts[] = {
        "host:8080", "a:b", ":lead", "trail:", "a:b:c", "\"lead", "\"", "\"\"", "in\"side:1",
        "blank and:colon", "com,ma:1", "host.example",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        DeviceRecord in;
        in.address.Set("IP", text, nullptr);
        // Makes sure that the name was stored unchanged before the round trip is judged.
        ASSERT_STREQ(text, in.address.text);
        in.protocols.enabled = 0x13;
        in.ports.SetFirst(1161);
        in.logins.AddNew("pw", "admin", 0);
        for (bool full : {true, false}) {
            std::string written = in.Write(full);
            SCOPED_TRACE(written);
            if (full && std::strchr(text, ':')) {
                // With a colon in the name the type word is needed, since what stands before the
                // colon could otherwise be read as an item name.
                EXPECT_EQ(0u, written.find("IP:"));
            }
            // Both ways of splitting values must give items that read back the same.
            for (const std::string& items : {SplitValues(written), AddValues(written)}) {
                DeviceRecord out;
                out.protocols.enabled = full ? 0 : in.protocols.enabled;  // the short form has none
                ASSERT_TRUE(out.Read(items));
                ExpectSame(in, out);
            }
        }
    }
}

TEST(DeviceString, BracketedAddressWithPort)
{
    // the record holds no port: the full form's address item refuses it
    DeviceRecord full;
    EXPECT_FALSE(full.Read(Items({"IP:[::1]:161", "Description:d"})));
    // The refused address is not left behind in part.
    EXPECT_TRUE(full.address.IsEmpty());
    DeviceParamAddress bare;
    bare.Set("IP", "[::1]", nullptr);
    EXPECT_EQ(IPADDR_V6, bare.address.GetFamily());
    // The brackets make it a numeric address, which is stored as such and not as text.
    EXPECT_STREQ("", bare.text);
    // the short form takes it as address and port
    DeviceRecord shortForm;
    ASSERT_TRUE(shortForm.Read(AddValues("[::1]:161")));
    EXPECT_EQ(IPADDR_V6, shortForm.address.address.GetFamily());
    // Slot 0 is the one place for a port given with the address.
    EXPECT_EQ(161, shortForm.ports.ports[0]);
}

TEST(DeviceString, WrittenForms)
{
    DeviceRecord r;
    // With no protocol named, no Protocols item is written, and the other fields are empty, so
    // just the address remains.
    r.protocols = {0, 0};
    r.address.Set("IP", "192.168.1.1", nullptr);
    EXPECT_EQ("192.168.1.1", r.Write(true));
    r.protocols = {0x7F, 0x13};
    r.ports.ports[DEVPORT_HTTP] = 8080;
    r.timeout = 3;
    std::strcpy(r.description, "a b");
    // Protocols shows 0x13 as 19 in front of the mask 0x7F as 127. The description gets quotes
    // because of its blank.
    EXPECT_EQ("192.168.1.1,Protocols:19:127,Ports:0:8080,Timeout:3,Description:\"a b\"", r.Write(true));
    r.address.Set("IP", "I:x", nullptr);
    EXPECT_EQ(0u, r.Write(true).find("IP:I:x,"));
    r.address.Set("IP", "[fe80::1]", nullptr);
    EXPECT_EQ(0u, r.Write(true).find("[fe80::1],"));  // a numeric address stays bare
    r.address.Set("IP", "h:1", nullptr);
    // The short form has no type word; here the quotes keep the colon from starting a port or
    // login.
    EXPECT_EQ("\"h:1\":\"\"", r.Write(false));
    r.address.Set("COM", "COM1", nullptr);
    // The record still holds protocols, ports and a time-out, but they are left out for COM.
    EXPECT_EQ("COM:COM1,Description:\"a b\"", r.Write(true));
    r.address.Clear();
    std::string out = "x";
    // Without an address there is nothing to write: the result is null, and the old content of the
    // string is removed.
    EXPECT_EQ(nullptr, FormatDeviceParams(out, true, r.address, nullptr, nullptr, 0, nullptr, "", "", ""));
    EXPECT_EQ("", out);
}

TEST(DeviceString, NamesTypesAndShortenedItems)
{
    DeviceRecord r;
    // Names may be shortened as long as they stay clear: Pr, Po and Pa tell Protocols, Ports and
    // Path apart. P alone fits all three and is passed over, so the mask stays 1 and the port 81.
    ASSERT_TRUE(r.Read(Items({"R:Line 1", "Pr:1:1", "Po:0:81", "P:ignored", "T:9", "De:d", "S:s", "Pa:a/b"})));
    EXPECT_EQ(DEVPARAM_RAS, r.address.type);
    EXPECT_STREQ("Line 1", r.address.text);
    EXPECT_EQ(1, r.protocols.enabled);
    EXPECT_EQ(81, r.ports.ports[DEVPORT_HTTP]);
    EXPECT_EQ(9u, r.timeout);
    EXPECT_STREQ("d", r.description);
    EXPECT_STREQ("s", r.startup);
    // Slashes in a path are turned into backslashes.
    EXPECT_STREQ("a\\b", r.path);

    // The full word, its short form and lower case must all lead to the same type.
    for (const char* item : {"IP:10.1.2.3", "I:10.1.2.3", "ip:10.1.2.3"}) {
        DeviceRecord a;
        ASSERT_TRUE(a.Read(Items({item})));
        EXPECT_EQ(DEVPARAM_IP, a.address.type);
        EXPECT_STREQ("", a.address.text);
        EXPECT_EQ(IPADDR_V4, a.address.address.GetFamily());
    }
    DeviceRecord ras;
    ASSERT_TRUE(ras.Read(Items({"RAS:Dial"})));
    EXPECT_EQ(DEVPARAM_RAS, ras.address.type);
    EXPECT_STREQ("Dial", ras.address.text);

    // "C" as a later item is Credentials when a list is given
    char cred[LOGIN_SCRAMBLED_SIZE];
    FormatLoginDataScrambled(cred, "pw", "u", 2);
    DeviceRecord c;
    // The joined text is a temporary that lives until the end of the whole call, and Items copies
    // it before that.
    ASSERT_TRUE(c.Read(Items({"10.0.0.9", (std::string("C:") + cred).c_str()})));
    ASSERT_EQ(1u, c.logins.GetCount());
    EXPECT_TRUE(c.logins.GetAt(0)->Equals(CLoginData("pw", "u", 2)));

    // no address: false and the address item emptied
    DeviceRecord none;
    none.address.Set("IP", "keep", nullptr);
    EXPECT_FALSE(none.Read(Items({"IP:", "Description:x"})));
    EXPECT_TRUE(none.address.IsEmpty());
    // an empty multi-string changes nothing
    DeviceRecord same;
    same.address.Set("IP", "keep", nullptr);
    // Two zero bytes are a multi-string without items, which counts as success.
    EXPECT_TRUE(same.Read(std::string(2, '\0')));
    EXPECT_STREQ("keep", same.address.text);
}

TEST(DeviceString, MissingProtocolsItemKeepsTheMask)
{
    DeviceRecord r;
    r.protocols = {0x7F, 0x22};
    // The second item makes this the full form, in which a missing Protocols item differs from one
    // that disables everything.
    ASSERT_TRUE(r.Read(Items({"10.0.0.1", "Ports:0:8080"})));
    EXPECT_EQ(0x22, r.protocols.enabled);
    ASSERT_TRUE(r.Read(Items({"10.0.0.1:161:\"\""})));
    EXPECT_EQ(0x22, r.protocols.enabled);
    EXPECT_EQ(161, r.ports.ports[0]);  // the short form's port in the first slot
}

TEST(DeviceString, TypesWithoutTheTypeWord)
{
    // Filled beforehand to show that a failure empties the address.
    char address[DEVPARAM_ADDRESS_SIZE] = "x";
    std::string ras = Items({"RAS:Dial"});
    // The caller gives no buffer for the type word and so could not learn that this is no IP
    // address, hence the failure. The other nulls stand for values the caller does not want.
    EXPECT_FALSE(ParseDeviceParams(ras.c_str(), address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr));
    EXPECT_STREQ("", address);
    char word[DEVPARAM_TYPE_SIZE];
    EXPECT_TRUE(ParseDeviceParams(ras.c_str(), address, word, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    EXPECT_STREQ("RAS", word);
    EXPECT_STREQ("Dial", address);
}

TEST(DeviceString, UnknownComItemIsTraced)
{
    skytest::TempDir dir;
    std::string file = dir.file("trace.txt");
    ASSERT_TRUE(xUtilTraceInit(("/debug:\"" + file + "\"").c_str()));
    DeviceRecord r;
    // An unknown item is traced but does not make reading fail. Timeout is unknown here because
    // COM has no time-out.
    EXPECT_TRUE(r.Read(Items({"COM:COM2", "Timeout:5", "Bogus:1"})));
    DeviceRecord ip;
    EXPECT_TRUE(ip.Read(Items({"IP:h.lan", "Bogus:1"})));
    // Closed before reading, so that the messages of both records are in the file.
    xUtilTraceCloseTargets();
    std::string trace = skytest::ReadFile(file);
    EXPECT_NE(std::string::npos, trace.find("UtilCpp.ParseDeviceParam;"));
    EXPECT_NE(std::string::npos, trace.find("Unknown command line option: 'Timeout'"));
    EXPECT_NE(std::string::npos, trace.find("Unknown command line option: 'Bogus'"));
    // First and last occurrence are the same, so the name was traced once, for the COM record.
    EXPECT_EQ(trace.find("'Bogus'"), trace.rfind("'Bogus'"));  // IP ignores it silently
}

TEST(JoinedLogin, SplitAndJoin)
{
    const struct {
        const char* text;
        const char* out;
        int admin;
    } cases[] = {
        {"admin:secret", "admin:secret", 5},  {"\"quoted\":rest", "quoted", 0},
        {"\"open", "", 0},                    {"public", "public", 0},
        {"root:\"pw\"tail", "root:pw", 4},    {":pw", ":pw", 0},
    };
    // The result is the length of the user in front of the colon: 5 for admin, 4 for root, and 0
    // where no user is found. Quotes are removed and text behind a closing quote is dropped, so
    // root:"pw"tail gives root:pw. A quote that is not closed gives an empty text.
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(c.admin, SplitAdminPassword(c.text, out)) << c.text;
        EXPECT_STREQ(c.out, out) << c.text;
    }
    char joined[LOGIN_JOINED_SIZE];
    int len = -1;
    EXPECT_TRUE(xDlgJoinAdminPassword("admin", "pw", joined, &len));
    EXPECT_STREQ("admin:pw", joined);
    // The length is also the index of the colon, which tells a caller where to split again.
    EXPECT_EQ(5, len);
    EXPECT_TRUE(xDlgJoinAdminPassword("", "public", joined, &len));
    EXPECT_STREQ("public", joined);
    // Without a user no colon is written, and 0 says that the text is a password alone.
    EXPECT_EQ(0, len);
    // Nothing to join is a failure; the length may be left out by passing null.
    EXPECT_FALSE(xDlgJoinAdminPassword("", "", joined, nullptr));
}

}  // namespace
