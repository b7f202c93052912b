// Device types of the WLAN edition: the built-in tables of access points (sub mode 1) and
// WLAN controllers (sub mode 2) with their lookups by ident, model name and sysObjectID.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjOid;

enum : int {
    DEVTYPE_SUBMODE_ANY = 0,  // sysObjectID lookup: access points, then controllers
    DEVTYPE_SUBMODE_AP = 1,
    DEVTYPE_SUBMODE_CONTROLLER = 2,
};

// Size of the multi-string of gGetModuleNames.
constexpr size_t DEVTYPE_MODULE_NAMES_SIZE = 4096;

class CDevType {
public:
    int32_t radioCount;       // 1 to 3 for access points, 0 for controllers
    const char* ident;        // type ident of the device records
    const char* modelName;    // module name the device reports
    const char* sysObjectID;  // dotted OID text
    const char* rootOid;      // dotted OID text of the private MIB root, or null
    const char* vendor;

    // Row whose ident equals ident without regard to case; null when none or for a sub
    // mode other than 1 and 2.
    static const CDevType* gSearchByIdent(const char* ident, int subMode);
    // Row whose model name equals name without regard to case; null when none, with a
    // trace for a sub mode other than 1 and 2.
    static const CDevType* gSearchIdentByModule(const char* name, int subMode);
    // Row whose sysObjectID equals the text without regard to case: sub mode 2 the
    // controllers, 1 the access points, 0 the access points and then the controllers.
    static const CDevType* gSearchBySysObjectID(const char* sysObjectID, int subMode);
    // Row of gSearchIdentByModule; its ident is copied into ident (size characters), which is
    // emptied when there is none.
    static const CDevType* gCopyIdentByModule(const char* module, char* ident, size_t size, int subMode);
    // Copies the ident of that row into out of size characters; false when none.
    static bool gSearchIdentBySysObjectID(const char* sysObjectID, char* out, size_t size, int subMode);
    // New multi-string (DEVTYPE_MODULE_NAMES_SIZE bytes, free with xUtilFree) of the model
    // names of the controllers (sub mode 2) or access points (any other), in table order;
    // names that would not fit are left out. Null when memory is short.
    static char* gGetModuleNames(int subMode);
    // Fills oid with sysObjectID.0 (1.3.6.1.2.1.1.2.0); true when it was coded.
    static bool gSysObjectIDOid(ObjOid* oid);

    // The tables themselves, for lists of all types.
    static const CDevType* gTable(int subMode, size_t* count);
};
