// Service names beside port numbers: the lookup over the TCP, UDP, SCTP and shared tables,
// and the order of the generated tables that the lookup relies on.
#include <gtest/gtest.h>

#include <string>

#include "views/zmpluginport.h"

namespace {

struct PortCase {
    int protocol;
    uint32_t port;
    const char* expected;
};

TEST(PortServiceName, NamesByProtocolAndTable)
{
    const PortCase cases[] = {
        {17, 514, "514 (syslog)"},    // UDP's own name
        {6, 514, "514 (shell)"},      // TCP's own name for the same port
        {47, 514, "514"},             // GRE has no ports
        {6, 22, "22 (ssh)"},          // shared by TCP and UDP, and SCTP's own
        {17, 22, "22 (ssh)"},
        {132, 22, "22 (ssh)"},
        {6, 53, "53 (domain)"},       // shared by TCP and UDP
        {17, 53, "53 (domain)"},
        {132, 53, "53"},              // SCTP does not read the shared table
        {132, 5672, "5672 (amqp)"},   // SCTP's own
        {6, 2, "2 (compressnet)"},    // a registry name beyond the usual services list
        {6, 4, "4"},                  // between two rows
        {6, 0, "0"},
        {17, 65535, "65535"},
        {1, 80, "80"},
    };
    for (const PortCase& c : cases) {
        char text[64];
        xPortServiceName(text, sizeof text, c.protocol, c.port);
        EXPECT_STREQ(c.expected, text) << "protocol " << c.protocol << " port " << c.port;
    }
}

TEST(PortServiceName, LongNameIsCutToTheBuffer)
{
    char text[6];
    xPortServiceName(text, sizeof text, 17, 514);
    EXPECT_STREQ("514 (", text);
}

TEST(PortServiceTables, AscendingNamedAndApart)
{
    const PortServiceTable* tables[] = {&PortServicesTcp, &PortServicesUdp, &PortServicesSctp, &PortServicesShared};
    for (const PortServiceTable* table : tables) {
        ASSERT_GT(table->count, 0u);
        for (size_t i = 0; i < table->count; ++i) {
            EXPECT_TRUE(table->rows[i].name && table->rows[i].name[0]);
            if (i) {
                EXPECT_LT(table->rows[i - 1].port, table->rows[i].port);
            }
        }
    }
    // a port of the shared table has no other name in the TCP or UDP table
    for (size_t i = 0; i < PortServicesShared.count; ++i) {
        uint32_t port = PortServicesShared.rows[i].port;
        EXPECT_EQ(nullptr, xPortServiceLookup(PortServicesTcp, port)) << port;
        EXPECT_EQ(nullptr, xPortServiceLookup(PortServicesUdp, port)) << port;
    }
}

TEST(PortServiceTables, LookupTakesTheFirstNamedRowOfThePort)
{
    const PortServiceRow rows[] = {{5, "five"}, {7, ""}, {7, "seven"}, {7, "other"}, {9, "nine"}};
    const PortServiceTable table = {rows, 5};
    EXPECT_STREQ("seven", xPortServiceLookup(table, 7));
    EXPECT_STREQ("nine", xPortServiceLookup(table, 9));
    EXPECT_EQ(nullptr, xPortServiceLookup(table, 6));
    EXPECT_EQ(nullptr, xPortServiceLookup(table, 10));
}

}  // namespace
