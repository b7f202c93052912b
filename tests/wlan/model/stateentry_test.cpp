// Entries of the WLAN state files and of the semicolon list read into their records: ports,
// radios, access data, addresses, and what makes an entry give no device.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "support/testsupport.h"
#include "source/trace_capture.h"
#include "util/CMLWriter.h"
#include "util/CmdLineParam.h"
#include "util/uscramble.h"
#include "wlan/model/ZmZwStateEntry.h"

namespace {

std::string Scrambled(const char* text)
{
    // Two characters per input character plus the terminator: "adm:pw" gets 2 * 6 + 1 = 13 bytes.
    std::string out(2 * std::strlen(text) + 1, '\0');
    xUtilScramblePassword(&out[0], text);
    // Going through c_str() ends the result at the first NUL. Returned as it is, the string could
    // carry unused zero bytes into the XML text or the list line built from it.
    return out.c_str();
}

// The first child of a one-element file's root.
struct Element {
    explicit Element(const std::string& body)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the same file.
        std::ofstream(dir.file("e.xml")) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<R>\n" << body << "\n</R>";
        reader.reset(new CXMLRdr(dir.file("e.xml").c_str()));
        CXMLNode::ChildIter iter;
        node = reader->GetRoot() ? reader->GetRoot()->GetFirstChild(iter) : nullptr;
    }
    // Members are destroyed in reverse order, so the reader goes before the folder that holds its
    // file. The node comes from the reader's tree and is not freed here; use it only while the
    // Element lives.
    skytest::TempDir dir;
    std::unique_ptr<CXMLRdr> reader;
    const CXMLNode* node = nullptr;
};

TEST(StateEntry, PortsAndRadiosOfLeaves)
{
    // Each text is read once as a port and once as a radio. A port outside 1 to 65535 becomes 161,
    // so "65536" and "-5" both give 161. A radio other than 1 or 2 becomes 0, but a text that is
    // empty or starts with a blank means all radios, even " 7".
    const struct {
        const char* text;
        uint16_t port;
        int32_t radio;
    } cases[] = {
        {"", 161, ZW_ALL_RADIOS}, {" ", 161, ZW_ALL_RADIOS}, {" 7", 161, ZW_ALL_RADIOS}, {"0", 161, 0},
        {"1", 1, 1},              {"2", 2, 2},               {"65535", 65535, 0},      {"65536", 161, 0},
        {"70000", 161, 0},        {"-5", 161, 0},             {"1161", 1161, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xZwPortOf(c.text), c.port) << "[" << c.text << "]";
        EXPECT_EQ(xZwRadioOf(c.text, "T"), c.radio) << "[" << c.text << "]";
    }
    TraceCapture trace;
    // The result is ignored here; what counts is that a number that is no known radio leaves its
    // value, 4, in the trace.
    xZwRadioOf("4", "CWndZw::RestoreInfoDevicesXML");
    EXPECT_NE(trace.Text().find("Wrong WLAN interface: 4"), std::string::npos);
}

TEST(StateEntry, DeviceElements)
{
    // The two sets differ in user, password and usage, so reading the wrong one shows up as "root"
    // and "cfg" instead of "admin" and "secret123".
    char set[LOGIN_SCRAMBLED_SIZE];
    FormatLoginDataScrambled(set, "secret123", "admin", LOGIN_USAGE_SNMPV3);
    char other[LOGIN_SCRAMBLED_SIZE];
    FormatLoginDataScrambled(other, "cfg", "root", LOGIN_USAGE_CONFIG);

    {
        // community, folder, every leaf in its place
        Element d("<Device>\n\t<HostName>ap-1</HostName>\n\t<IPAddress>127.0.0.21</IPAddress>\n\t<Port>1161</Port>\n"
                  "\t<Password>" + Scrambled("adm:pw") + "</Password>\n\t<AdminLength>3</AdminLength>\n"
                  "\t<RegWan>0</RegWan>\n\t<Module>SkyraWave AP-310</Module>\n\t<Interface>2</Interface>\n"
                  "\t<Path>Floor 1\\Room</Path>\n</Device>");
        ASSERT_NE(nullptr, d.node);
        ZwDeviceEntry entry;
        ASSERT_TRUE(xZwReadDeviceElement(d.node, "T", &entry));
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        EXPECT_STREQ(entry.address.ToString(text, 0, false), "127.0.0.21");
        EXPECT_EQ(entry.port, 1161);
        EXPECT_EQ(entry.hostName, "ap-1");
        EXPECT_EQ(entry.module, "SkyraWave AP-310");
        EXPECT_EQ(entry.path, "Floor 1\\Room");
        EXPECT_EQ(entry.radio, 2);
        EXPECT_EQ(entry.access.mode, CSNMPUser::MODE_COMMUNITY);
        // The community is the unscrambled text as a whole, colon included. The admin length is
        // kept beside it as a number: 3 covers "adm".
        EXPECT_STREQ(entry.access.community, "adm:pw");
        EXPECT_EQ(entry.access.adminLength, 3u);
    }
    {
        // SNMPv3 from the set of its usage, whatever other sets come first; no interface: all radios
        Element d(std::string("<Device>\n\t<IPAddress>::1%1</IPAddress>\n\t<CredentialSets>\n\t\t<Set>") + other +
                  "</Set>\n\t</CredentialSets>\n\t<CredentialSets>\n\t\t<Set>" + set +
                  "</Set>\n\t</CredentialSets>\n\t<Password>" + Scrambled("x") + "</Password>\n</Device>");
        ZwDeviceEntry entry;
        ASSERT_TRUE(xZwReadDeviceElement(d.node, "T", &entry));
        EXPECT_EQ(entry.address.GetFamily(), IPADDR_V6);
        // The "%1" behind the address is its scope, not part of the host bits.
        EXPECT_EQ(entry.address.GetScopeId(), 1u);
        EXPECT_EQ(entry.port, 161);
        EXPECT_EQ(entry.radio, ZW_ALL_RADIOS);
        // The element also has a Password, yet the SNMPv3 set decides the mode. The one password
        // of the set serves for both authentication and privacy.
        ASSERT_EQ(entry.access.mode, CSNMPUser::MODE_USM);
        EXPECT_STREQ(entry.access.userName, "admin");
        EXPECT_STREQ(entry.access.authPassword, "secret123");
        EXPECT_STREQ(entry.access.privPassword, "secret123");
    }
    {
        // a blank password is none: the community stays empty
        Element d("<Device>\n\t<IPAddress>127.0.0.22</IPAddress>\n\t<Password> </Password>\n"
                  "\t<AdminLength> </AdminLength>\n</Device>");
        ZwDeviceEntry entry;
        ASSERT_TRUE(xZwReadDeviceElement(d.node, "T", &entry));
        EXPECT_STREQ(entry.access.community, "");
        EXPECT_EQ(entry.access.adminLength, 0u);
    }
    // no address: traced; an address that does not parse: quietly no device
    TraceCapture trace;
    Element missing("<Device>\n\t<Port>161</Port>\n</Device>");
    ZwDeviceEntry entry;
    EXPECT_FALSE(xZwReadDeviceElement(missing.node, "CWndZw::RestoreInfoWLCs", &entry));
    EXPECT_NE(trace.Text().find("Missing IP address!"), std::string::npos);
    Element name("<Device>\n\t<IPAddress>ap.example</IPAddress>\n</Device>");
    EXPECT_FALSE(xZwReadDeviceElement(name.node, "T", &entry));
}

TEST(StateEntry, ListLines)
{
    const std::string pw = Scrambled("public");
    const struct {
        std::string line;
        bool made;
        const char* community;
        const char* host;
        const char* module;
        const char* path;
        int32_t radio;
        uint16_t port;
    } cases[] = {
        {"127.0.0.41;;;;", true, "", "", "", "", ZW_ALL_RADIOS, 161},
        {"127.0.0.41;" + pw + ";ap-1;5;SkyraWave AP-210;Floor 1;0;1;1161\n", true, "public", "ap-1",
         "SkyraWave AP-210", "Floor 1", 1, 1161},
        {"127.0.0.41; ; ;0; ; ;0; ;0\r\n", true, "", "", "", "", ZW_ALL_RADIOS, 161},
        // runs of separators are one: the fields move up
        {"127.0.0.41;;;ap-2", true, nullptr, "", "", "", ZW_ALL_RADIOS, 161},
        {"::1;;;", true, "", "", "", "", ZW_ALL_RADIOS, 161},
        {"127.0.0.41;x;h;0;m;p;0;7;70000", true, nullptr, "h", "m", "p", 0, 161},
        {"ap.example;;", false},
        {" ;;", false},
        {"", false},
    };
    for (const auto& c : cases) {
        ZwDeviceEntry entry;
        ASSERT_EQ(xZwReadListLine(c.line.c_str(), &entry), c.made) << c.line;
        // The rows that make no entry leave their expected texts null, and comparing a std::string
        // with a null pointer is undefined, so they must stop here.
        if (!c.made)
            continue;
        EXPECT_EQ(entry.access.mode, CSNMPUser::MODE_COMMUNITY) << c.line;
        if (c.community)
            EXPECT_STREQ(entry.access.community, c.community) << c.line;
        EXPECT_EQ(entry.hostName, c.host) << c.line;
        EXPECT_EQ(entry.access.adminLength, 0u);
        EXPECT_EQ(entry.module, c.module) << c.line;
        EXPECT_EQ(entry.path, c.path) << c.line;
        // Radio and port follow the same rules as in the XML leaves: the row ending in "7;70000"
        // gives radio 0 and port 161.
        EXPECT_EQ(entry.radio, c.radio) << c.line;
        EXPECT_EQ(entry.port, c.port) << c.line;
    }
}

}  // namespace
