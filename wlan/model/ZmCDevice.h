// WLAN devices: the base of access points and controllers with their polled OIDs and the
// hand-over of SNMP answers to the readers, the window's device lists, the parameters of a
// device being added, and the re-identification of a device.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "source/zmdevtype.h"
#include "source/zmoid.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "util/CIPAddress.h"
#include "util/CListCommon.h"
#include "util/uthread.h"

class CDevCommon;
class CDevParams;
class CInterfaceOID;

// Characters of an ident or host name of a device being added.
constexpr size_t DEVNEW_TEXT_MAX = 256;

// Roots of reduced OIDs: the first character of the text names one of them.
enum : int32_t { ROOT_NONE = 0, ROOT_DEVICE = 1, ROOT_MIB2 = 2, ROOT_SNMPV3 = 3 };
// Modes of a polled OID.
enum : int32_t { REGOID_PSEUDO = -1, REGOID_GET = 0, REGOID_GETNEXT = 1 };

// The item text of every registration of a WLAN device; the layer keeps one party per
// window and item.
extern const char g_wlanDummyItem[];

// One polled OID of a device with the delivery objects of the readers that want it.
class CRegisterOID {
public:
    CRegisterOID(CDevCommon* device, const char* reduced, int32_t mode, uint32_t period);
    ~CRegisterOID();
    CRegisterOID(const CRegisterOID&) = delete;
    CRegisterOID& operator=(const CRegisterOID&) = delete;

    // Registers the OID in the SNMP layer: with now the first poll comes at once, else after
    // the period. False (traced) when the layer refuses it.
    bool Register(bool now);
    // Registers oid as GetNext, polled at once with now (else without countdown).
    bool Register(const ObjOid* oid, bool now);
    // Takes oid (the record's or a row of its column walk) out of the SNMP layer.
    void Unregister(const ObjOid* oid);

    // True when oid lies in this GetNext record's column (or is the column); under adds that
    // it lies strictly below it.
    bool Covers(const ObjOid* oid, bool under) const;
    bool HasParty(const CInterfaceOID* party) const;

    CDevCommon* device;
    ObjOid oid;          // full OID; for GetNext the whole column is the fixed part
    int32_t mode;        // REGOID_*
    const char* reduced; // the reader's static table text
    uint32_t period;     // 100 ms units
    UTIL_LIST* parties;  // CInterfaceOID, not owned
    int32_t rootType;
    ObjOid walk;         // row OID registered while a column walk runs; length 0 otherwise
};

// The polled OIDs of one device.
class CListRegisterOIDs : public CListCommon {
public:
    explicit CListRegisterOIDs(CDevCommon* device);

    // Adds party to the record of the text (made when missing; a shorter period lowers the
    // record's) and polls it at once; the result of the registration.
    bool AddOID(const char* reduced, int32_t mode, uint32_t period, CInterfaceOID* party);
    // party leaves the record; the OID leaves the SNMP layer with the record's last party.
    void DeleteOID(const char* reduced, CInterfaceOID* party);
    // Registers every record at once, in list order; false at the first failure.
    bool RegisterAll();

    CRegisterOID* FindByText(const char* reduced) const;
    // The Get record of exactly oid, or the GetNext record whose column holds it.
    CRegisterOID* FindGet(const ObjOid* oid) const;
    CRegisterOID* FindColumn(const ObjOid* oid, bool under) const;

private:
    CDevCommon* m_device;
};

// The delivery objects that received something during one dispatch, in order of their
// first value; clearing empties their queues.
class CListUpdateInterface : public CListCommon {
public:
    CListUpdateInterface();
    // Queues (answer, requested, value) to party; false when memory ran out.
    bool AddUpdate(CInterfaceOID* party, const char* answer, const char* requested, const VarValue& value);
    // Hands each receiver its queue (Update per value, then UpdateFinished).
    void UpdateAll();
};

// Parameters of a device to add or to identify again.
class CDevNew {
public:
    explicit CDevNew(HWND owner = nullptr);

    // See the step list in ZmCDevice.cpp; false when a text did not fit (it is cut).
    bool Init(const CIPAddress& address, uint16_t port, const CSNMPUser& access, const char* hostName,
              const char* ident, const char* module, int tableMode);
    // Asks for the device with the properties sheet until a probe finds one of the sub
    // mode's kind (1 access points, 2 controllers); false when cancelled or not found.
    bool InitByDialog(const char* iniPath, int subMode);
    // Init with the ident; a device whose row is not known yet is probed once without report.
    // True when the row is known afterwards.
    bool InitAndProbe(const char* ident, const char* hostName, const CIPAddress& address, uint16_t port,
                      const CSNMPUser& access, int subMode);

    bool hasHostName;
    CIPAddressPort address;
    char hostName[DEVNEW_TEXT_MAX + 1];
    CSNMPUser access;
    char ident[DEVNEW_TEXT_MAX + 1];
    const CDevType* row;
    HWND owner;
};

// Frees what a message of the WLAN window's or a device's deferred queue owns when it is never
// handled: an SNMP packet, a status record, a copied device list, an alarm record.
void xWlanDropQueuedMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Probe results that identify a device: a type found, a controller, an access point.
bool xDevProbeIdentified(int result);
// Access data of a properties record: its SNMPv3 login data set as USM user, else the
// community of administrator and password (or the password or community alone).
CSNMPUser xDevAccessFromParams(const CDevParams& params);
// The access data in a properties record: a USM user as SNMPv3 login data set, a community with
// an administrator length as administrator (at most 16 characters) and password, else the community.
void xDevParamsFromAccess(const CSNMPUser& access, CDevParams* params);
// Opens the properties sheet in the mode over the device's data; on OK the device takes the
// new port and access data (the caller registers its OIDs again). True on OK.
bool xDevEditProperties(HWND owner, CDevCommon* device, int mode);
class CXMLWriter;
// The device's "HostName" (when it has one), "IPAddress", "Port" and access data: SNMPv3 as
// "CredentialSets", a community scrambled as "Password" with "AdminLength". An access point's
// address has no IPv6 scope id and an empty community no "Password"; a controller keeps the
// scope id and writes an empty community as a single blank.
void xDevStoreAccessXML(CXMLWriter* writer, const CDevCommon* device, bool controller);

// Base of every WLAN device.
class CDevCommon {
public:
    CDevCommon(HWND owner, const CDevNew& params);
    // Removes the device from the SNMP layer.
    virtual ~CDevCommon();
    CDevCommon(const CDevCommon&) = delete;
    CDevCommon& operator=(const CDevCommon&) = delete;

    virtual int32_t GetRadioCount() const = 0;

    // The host name when set and not empty, else the address text in buffer
    // (UTIL_IPADDRESS_TEXT_SIZE); null without buffer.
    const char* GetHostOrAddress(char* buffer) const;
    // Codes the full OID of a reduced text into out; the root type, 0 (traced, out
    // unchanged) for an unknown root.
    int32_t GetFullObjID(ObjOid* out, const char* reduced) const;
    // The OID as dotted text with its root replaced by the type's digit; false (traced)
    // for an unknown type, false for an OID outside the root (its full text is left).
    bool GetReducedOID(const ObjOid* oid, char* buffer, size_t size, int32_t rootType) const;
    bool IsRootOID13() const;
    // Whether the device's root equals root: byte-wise, or without regard to case.
    bool IsRoot(const char* root, bool ignoreCase) const;
    // Ident, module, vendor and root OID of the row (null: nothing changes). The readers stay on
    // the tables they were made with: a caller whose device took another root rebuilds them.
    virtual void SetDeviceType(const CDevType* row);

    bool RegisterOID(const char* reduced, int32_t mode, uint32_t period, CInterfaceOID* party);
    void UnregisterOID(const char* reduced, CInterfaceOID* party);
    // Hands the access data to the SNMP layer and polls every OID at once.
    bool RegisterAllOIDs();
    // Hands the values of a packet for this device to its readers; the caller frees it.
    void DispatchSnmpPacket(const SnmpPacket* packet);

    bool CreateMessageQueue();
    void PushMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FlushMessages();
    void DeleteMessageQueue();
    bool HasMessageQueue() const { return m_queue != nullptr; }

    // Probes the device again (sub mode 0: any kind), asking for access data while the
    // probe says so; takes a new row when the probe identifies another type. The last probe
    // result.
    int Rescan(int subMode);
    // Rescan; false when the device is not supported, else all OIDs registered again.
    bool RescanAndRegister();

    HWND GetOwner() const { return m_owner; }
    const char* GetIdent() const { return m_ident; }
    const char* GetModule() const { return m_module; }
    const char* GetVendor() const { return m_vendor; }
    const char* GetRootOID() const { return m_rootOid; }
    // Null when the device was given by address only.
    const char* GetHostName() const { return m_hostName; }
    const CIPAddressPort& GetAddress() const { return m_address; }
    void SetAddress(const CIPAddressPort& address) { m_address = address; }
    const CSNMPUser& GetAccess() const { return m_access; }
    void SetAccess(const CSNMPUser& access) { m_access = access; }
    CListRegisterOIDs* GetRegisteredOIDs() const { return m_oids; }

private:
    void TakeRow(const CDevType* row);
    void Queue(CRegisterOID* record, const char* answer, const char* requested, const VarValue& value);

    CListRegisterOIDs* m_oids;
    CListUpdateInterface* m_receivers;
    HWND m_owner;
    char* m_ident;
    char* m_module;
    char* m_vendor;
    char* m_hostName;
    CIPAddressPort m_address;
    CSNMPUser m_access;
    char* m_rootOid;
    CUtilMsgQ* m_queue;
};

// The devices of a window; it deletes the devices it holds.
class CListDevices : public CListCommon {
public:
    CListDevices();
    bool AddDevice(CDevCommon* device);
    // Takes the device out without deleting it.
    void RemoveDevice(CDevCommon* device);
    // By the address's host name (in the SNMP layer's record) or by address; an IPv6
    // link-local device stored without scope id is found too and takes the scope id.
    CDevCommon* Find(const CIPAddressPort& address, bool byName) const;

    enum : int32_t { KEY_ADDRESS = 0, KEY_HOSTNAME = 1 };
    struct Key {
        int32_t type;
        CIPAddressPort address;
        const char* hostName;
    };
    // 0 when the device matches the key (a null key: the very device).
    static int gCbCompare(const void* device, const void* key, uint32_t mode);
};
