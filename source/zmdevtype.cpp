// Device-type tables of the WLAN edition and their lookups. The models are the maker's
// own, under its enterprise arc 1.3.6.1.4.1.32473.
#include "source/zmdevtype.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "source/zmoid.h"
#include "util/ulist.h"
#include "util/umultistr.h"
#include "util/ustring.h"
#include "util/utrace.h"

// Answers device-type lookups by scanning two constant tables, one of access points and one of
// controllers. The sub mode selects the table through gTable, Find compares one field of its rows,
// and the public searches differ in which field they pass and how they treat an unexpected sub
// mode. Returned rows point into these static tables, so they stay valid for the whole run and
// must not be freed.
UTIL_TRACE_MODULE("zmdevtype.cpp", "Skyra")

namespace {

// A macro rather than a constant, so that adjacent literals join at compile time: DEVTYPE_ARC
// ".2.110" becomes "1.3.6.1.4.1.32473.2.110".
#define DEVTYPE_ARC "1.3.6.1.4.1.32473"

// Roots: access points of the old family ".11", of the new family ".13"; controllers with
// the table family 73 ".11", the others (family 59) ".3".
const CDevType kAccessPoints[] = {
    {1, "SWAP110", "SkyraWave AP-110", DEVTYPE_ARC ".2.110", DEVTYPE_ARC ".11", "Movaru"},
    {1, "SWAP120", "SkyraWave AP-120", DEVTYPE_ARC ".2.120", DEVTYPE_ARC ".11", "Movaru"},
    {2, "SWAP210", "SkyraWave AP-210", DEVTYPE_ARC ".2.210", DEVTYPE_ARC ".13", "Movaru"},
    {2, "SWAP220", "SkyraWave AP-220 outdoor", DEVTYPE_ARC ".2.220", DEVTYPE_ARC ".13", "Movaru"},
    {3, "SWAP310", "SkyraWave AP-310", DEVTYPE_ARC ".2.310", DEVTYPE_ARC ".11", "Movaru"},
    {2, "SWBR200", "SkyraWave Bridge-200", DEVTYPE_ARC ".2.200", DEVTYPE_ARC ".13", "Movaru"},
};

const CDevType kControllers[] = {
    {0, "SWC10", "SkyraWave Controller-10", DEVTYPE_ARC ".3.10", DEVTYPE_ARC ".3", "Movaru"},
    {0, "SWC50", "SkyraWave Controller-50", DEVTYPE_ARC ".3.50", DEVTYPE_ARC ".11", "Movaru"},
    {0, "SWC250", "SkyraWave Controller-250", DEVTYPE_ARC ".3.250", DEVTYPE_ARC ".3", "Movaru"},
};

static_assert(sizeof kAccessPoints / sizeof kAccessPoints[0] <= 125, "access-point table has up to 125 rows");
static_assert(sizeof kControllers / sizeof kControllers[0] <= 67, "controller table has up to 67 rows");

enum Field { BY_IDENT, BY_MODEL, BY_SYSOBJECTID };

// The first match in table order wins, so a duplicate value further down would never be found. Sub
// mode 0 has no table of its own and gives null here.
const CDevType* Find(int subMode, const char* text, Field field)
{
    size_t count = 0;
    const CDevType* rows = CDevType::gTable(subMode, &count);
    if (!rows || !text)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        const char* value = field == BY_IDENT ? rows[i].ident
                            : field == BY_MODEL ? rows[i].modelName
                                                : rows[i].sysObjectID;
        // The whole text must match: an OID ending in ".2.11" does not find the row ending in
        // ".2.110".
        if (value && lstrcmpiA(value, text) == 0)
            return &rows[i];
    }
    return nullptr;
}

}  // namespace

const CDevType* CDevType::gTable(int subMode, size_t* count)
{
    if (subMode == DEVTYPE_SUBMODE_AP) {
        *count = sizeof kAccessPoints / sizeof kAccessPoints[0];
        return kAccessPoints;
    }
    if (subMode == DEVTYPE_SUBMODE_CONTROLLER) {
        *count = sizeof kControllers / sizeof kControllers[0];
        return kControllers;
    }
    *count = 0;
    return nullptr;
}

const CDevType* CDevType::gSearchByIdent(const char* ident, int subMode)
{
    return Find(subMode, ident, BY_IDENT);
}

const CDevType* CDevType::gSearchIdentByModule(const char* name, int subMode)
{
    // Find would also return null for these sub modes, but silently. Sub mode 0 counts as wrong
    // here, unlike in the sysObjectID search.
    if (subMode != DEVTYPE_SUBMODE_AP && subMode != DEVTYPE_SUBMODE_CONTROLLER) {
        XTRACE("CDevType::gSearchIdentByModule", "Wrong application sub mode: %d", subMode);
        return nullptr;
    }
    return Find(subMode, name, BY_MODEL);
}

const CDevType* CDevType::gCopyIdentByModule(const char* module, char* ident, size_t size, int subMode)
{
    const CDevType* row = gSearchIdentByModule(module, subMode);
    // A miss empties the buffer, so no earlier ident is left in it. Without a buffer the row is
    // still returned.
    if (ident && size)
        xUtilStrCpySafe(ident, size, row ? row->ident : "");
    return row;
}

const CDevType* CDevType::gSearchBySysObjectID(const char* sysObjectID, int subMode)
{
    if (subMode == DEVTYPE_SUBMODE_CONTROLLER)
        return Find(DEVTYPE_SUBMODE_CONTROLLER, sysObjectID, BY_SYSOBJECTID);
    // Every sub mode but 2 starts with the access points, and only 0 goes on to the controllers.
    // With 0, the OID ending in ".3.50" misses the first table and then finds SWC50.
    const CDevType* row = Find(DEVTYPE_SUBMODE_AP, sysObjectID, BY_SYSOBJECTID);
    if (!row && subMode == DEVTYPE_SUBMODE_ANY)
        row = Find(DEVTYPE_SUBMODE_CONTROLLER, sysObjectID, BY_SYSOBJECTID);
    return row;
}

bool CDevType::gSearchIdentBySysObjectID(const char* sysObjectID, char* out, size_t size, int subMode)
{
    const CDevType* row = gSearchBySysObjectID(sysObjectID, subMode);
    // On failure out keeps its old content, so callers must test the result before reading it.
    if (!row || !out || !size)
        return false;
    xUtilStrCpySafe(out, size, row->ident);
    return true;
}

char* CDevType::gGetModuleNames(int subMode)
{
    size_t count = 0;
    const CDevType* rows = gTable(subMode == DEVTYPE_SUBMODE_CONTROLLER ? DEVTYPE_SUBMODE_CONTROLLER
                                                                        : DEVTYPE_SUBMODE_AP, &count);
    // The zeroed block is already an empty multi-string, to which the names can be appended.
    char* list = static_cast<char*>(std::calloc(1, DEVTYPE_MODULE_NAMES_SIZE));
    if (!list)
        return nullptr;
    // "SkyraWave AP-110" needs 16 characters and its NUL, which takes used from 1 to 18.
    size_t used = 1;  // the final NUL
    for (size_t i = 0; i < count; ++i) {
        size_t need = std::strlen(rows[i].modelName) + 1;
        // Skips just this name, as a shorter one later may still fit.
        if (used + need > DEVTYPE_MODULE_NAMES_SIZE)
            continue;
        xUtilMultiStrAppend(list, rows[i].modelName);
        used += need;
    }
    return list;
}

bool CDevType::gSysObjectIDOid(ObjOid* oid)
{
    if (!oid)
        return false;
    return OidFromString("1.3.6.1.2.1" ".1.2.0", oid) > 0;
}
