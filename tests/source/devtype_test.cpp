// Device-type tables: lookups by ident, model name and sysObjectID, the model-name list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/zmdevtype.h"
#include "source/zmoid.h"
#include "trace_capture.h"
#include "util/ulist.h"
#include "util/umultistr.h"

namespace {

// Reads the strings by index until xUtilMultiStrGet returns null, and copies them, so the result
// stays valid after the list itself is freed.
std::vector<std::string> Names(const char* list)
{
    std::vector<std::string> names;
    for (unsigned i = 0; const char* s = xUtilMultiStrGet(list, i); ++i)
        names.push_back(s);
    return names;
}

TEST(DevType, TablesAreWellFormed)
{
    for (int mode : {1, 2}) {
        size_t count = 0;
        const CDevType* rows = CDevType::gTable(mode, &count);
        ASSERT_NE(rows, nullptr);
        ASSERT_GT(count, 1u);
        for (size_t i = 0; i < count; ++i) {
            // Puts the row's ident into the failure messages of this pass, since the checks below
            // do not say which row they looked at.
            SCOPED_TRACE(rows[i].ident);
            if (mode == DEVTYPE_SUBMODE_AP) {
                EXPECT_GE(rows[i].radioCount, 1);
                EXPECT_LE(rows[i].radioCount, 3);
            } else {
                EXPECT_EQ(rows[i].radioCount, 0);
            }
            // The 18 characters include the dot after 32473, so a longer number that merely begins
            // with these digits does not pass.
            EXPECT_EQ(std::strncmp(rows[i].sysObjectID, "1.3.6.1.4.1.32473.", 18), 0);
            ObjOid oid;
            ObjOidInit(&oid);
            EXPECT_GT(OidFromString(rows[i].sysObjectID, &oid), 0);
            // every key of every row finds that row again
            EXPECT_EQ(CDevType::gSearchByIdent(rows[i].ident, mode), &rows[i]);
            // The results are compared as row addresses, so these checks also demand unique keys:
            // if two rows shared a model name, the lookup would return one of them and the check
            // for the other would fail.
            EXPECT_EQ(CDevType::gSearchIdentByModule(rows[i].modelName, mode), &rows[i]);
            EXPECT_EQ(CDevType::gSearchBySysObjectID(rows[i].sysObjectID, mode), &rows[i]);
            // Without a chosen table, rows of both tables must still be found, so a sysObjectID
            // may not occur in both.
            EXPECT_EQ(CDevType::gSearchBySysObjectID(rows[i].sysObjectID, DEVTYPE_SUBMODE_ANY), &rows[i]);
        }
    }
}

TEST(DevType, LookupsIgnoreCaseAndKeepTablesApart)
{
    const CDevType* ap = CDevType::gSearchByIdent("swap210", DEVTYPE_SUBMODE_AP);
    ASSERT_NE(ap, nullptr);
    EXPECT_STREQ(ap->ident, "SWAP210");
    EXPECT_EQ(ap->radioCount, 2);
    EXPECT_STREQ(ap->vendor, "Movaru");
    EXPECT_EQ(CDevType::gSearchIdentByModule("SKYRAWAVE AP-210", DEVTYPE_SUBMODE_AP), ap);
    // an access point is not found among the controllers, nor in an unknown table
    EXPECT_EQ(CDevType::gSearchByIdent("SWAP210", DEVTYPE_SUBMODE_CONTROLLER), nullptr);
    EXPECT_EQ(CDevType::gSearchByIdent("SWAP210", 3), nullptr);
    // A key that is only the beginning of an ident, here SWAP21 of SWAP210, is no match.
    EXPECT_EQ(CDevType::gSearchByIdent("SWAP21", DEVTYPE_SUBMODE_AP), nullptr);
    EXPECT_EQ(CDevType::gSearchByIdent(nullptr, DEVTYPE_SUBMODE_AP), nullptr);
}

TEST(DevType, ModelLookupReportsWrongSubMode)
{
    TraceCapture trace;
    // Sub mode 0 is refused here and reported, although the sysObjectID lookups accept it as a
    // search through both tables.
    EXPECT_EQ(CDevType::gSearchIdentByModule("SkyraWave AP-110", 0), nullptr);
    EXPECT_EQ(CDevType::gSearchIdentByModule("SkyraWave AP-110", 7), nullptr);
    std::string text = trace.Text();
    EXPECT_NE(text.find("Wrong application sub mode: 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Wrong application sub mode: 7"), std::string::npos) << text;
}

TEST(DevType, SysObjectIdBySubMode)
{
    const char* controller = "1.3.6.1.4.1.32473.3.50";
    // The marker text makes it visible whether a failed lookup writes to the caller's buffer.
    char ident[32] = "unchanged";
    // sub mode 0 falls back to the controllers, sub mode 1 does not
    EXPECT_TRUE(CDevType::gSearchIdentBySysObjectID(controller, ident, sizeof ident, DEVTYPE_SUBMODE_ANY));
    EXPECT_STREQ(ident, "SWC50");
    // The lookup above has written SWC50, so the marker is set again before the lookup that must
    // fail.
    std::strcpy(ident, "unchanged");
    EXPECT_FALSE(CDevType::gSearchIdentBySysObjectID(controller, ident, sizeof ident, DEVTYPE_SUBMODE_AP));
    EXPECT_STREQ(ident, "unchanged");
    EXPECT_TRUE(CDevType::gSearchIdentBySysObjectID(controller, ident, sizeof ident, DEVTYPE_SUBMODE_CONTROLLER));
    EXPECT_STREQ(ident, "SWC50");
    EXPECT_FALSE(CDevType::gSearchIdentBySysObjectID("1.3.6.1.4.1.32473.1.1", ident, sizeof ident, 0));
    // The ID ending in 3.5 is a textual beginning of the controller's 3.50, so a comparison by
    // prefix would wrongly succeed.
    EXPECT_FALSE(CDevType::gSearchIdentBySysObjectID("1.3.6.1.4.1.32473.3.5", ident, sizeof ident, 0));
}

TEST(DevType, ModuleNamesInTableOrder)
{
    for (int mode : {1, 2, 0, 9}) {
        char* list = CDevType::gGetModuleNames(mode);
        ASSERT_NE(list, nullptr);
        size_t count = 0;
        // Modes 0 and 9 expect the access point names: only the controller mode selects the other
        // table.
        const CDevType* rows = CDevType::gTable(mode == DEVTYPE_SUBMODE_CONTROLLER ? mode : DEVTYPE_SUBMODE_AP, &count);
        std::vector<std::string> expect;
        for (size_t i = 0; i < count; ++i)
            expect.push_back(rows[i].modelName);
        EXPECT_EQ(Names(list), expect) << mode;
        // NUL-separated, ended by an empty string
        size_t size = xUtilMultiStrSize(list);
        // The size counts both closing NULs, that of the last name and that of the empty string,
        // so they are the last two bytes.
        EXPECT_EQ(list[size - 1], 0);
        EXPECT_EQ(list[size - 2], 0);
        // The caller owns the returned list and must free it with xUtilFree.
        xUtilFree(list);
    }
}

TEST(DevType, SysObjectIdOid)
{
    ObjOid oid, expect;
    ObjOidInit(&oid);
    ObjOidInit(&expect);
    ASSERT_TRUE(CDevType::gSysObjectIDOid(&oid));
    OidFromString("1.3.6.1.2.1.1.2.0", &expect);
    EXPECT_TRUE(xSnmpOidEqual(&oid, &expect, false));
    EXPECT_FALSE(CDevType::gSysObjectIDOid(nullptr));
}

}  // namespace
