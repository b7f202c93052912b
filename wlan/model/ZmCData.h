// The SNMP readers of the WLAN data model: static OID tables, the delivery of values from the
// device to a reader, scalar values and table rows, the completion rule of table walks, and
// the value text, number and MAC key by which every reader shows and keys its values.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "util/CListCommon.h"
#include "util/VarValue.h"

class CDevCommon;

// Kinds of a table entry; index types of a column.
enum : int32_t { COID_PSEUDO = -1, COID_SCALAR = 0, COID_COLUMN = 1 };
enum : int32_t { COID_INDEX_INT = 0, COID_INDEX_TEXT = 1, COID_INDEX_MAC = 2 };

// One entry of a reader's static OID table.
struct COID {
    int32_t position;
    const char* text;    // reduced OID, or the name of a pseudo entry
    int32_t length;      // characters of text
    int32_t kind;        // COID_*
    uint32_t period;     // 100 ms units; 0 registers without poll countdown
    int32_t indexType;   // COID_INDEX_*
};

// Characters of the value text, the MAC key included.
constexpr size_t WLAN_VALUE_TEXT_SIZE = 256;
constexpr size_t WLAN_MAC_KEY_SIZE = 13;

// The value text: numbers in decimal, an address dotted, a text as it is, 6 octets as twelve
// lower-case hexadecimal digits, 4 octets as the number they hold in network order, other
// octet strings as their characters, void empty. Returns the length written (cut to size).
int xWlanValueText(const VarValue& value, char* buffer, size_t size);
// The numeric value: kind 1 the number, kind 2 its low word when the high word is 0, an
// address in host order, a text read as decimal; 0 otherwise.
uint32_t xWlanValueNumber(const VarValue& value);
// The key of a MAC or BSSID slot: 6 octets, or a text of exactly 6 characters (the layer makes
// printable octets a text), as twelve lower-case hexadecimal digits; any other value as its
// value text. True when the value had the MAC form.
bool xWlanMacKey(const VarValue& value, char* buffer, size_t size);

// Heap copy (malloc) of a text; null for null or when memory is short.
char* xWlanStrDup(const char* text);

// One value delivered to a reader.
class CUpdateOIDs {
public:
    // Copies the texts (either may be null) and the value; a value of another kind is void.
    CUpdateOIDs(const char* answer, const char* requested, const VarValue& value);
    ~CUpdateOIDs();
    CUpdateOIDs(const CUpdateOIDs&) = delete;
    CUpdateOIDs& operator=(const CUpdateOIDs&) = delete;

    char* answer;     // null for an end marker
    char* requested;  // null for a Get answer
    VarValue value;
};

// What a reader is told: one value or end marker, and the end of one packet.
class CInterfaceData {
public:
    virtual ~CInterfaceData() {}
    // Returns 1 when the value was stored.
    virtual int Update(const char* oid, const char* requested, const VarValue& value) = 0;
    virtual void UpdateFinished() = 0;
};

class CInterface {
public:
    virtual ~CInterface() {}
    virtual void Flush() = 0;
};

// The delivery object of one reader: the device queues values to it during a dispatch.
class CInterfaceOID : public CInterface {
public:
    explicit CInterfaceOID(CInterfaceData* reader);
    ~CInterfaceOID() override;
    CInterfaceOID(const CInterfaceOID&) = delete;
    CInterfaceOID& operator=(const CInterfaceOID&) = delete;

    // Owns record; false when it could not be queued (it is deleted).
    bool Queue(CUpdateOIDs* record);
    // Update for each queued value in order, then UpdateFinished once.
    void Flush() override;
    void ClearQueue();
    uint32_t QueueCount() const;

private:
    UTIL_LIST* m_queue;  // CUpdateOIDs, owned
    CInterfaceData* m_reader;
};

// One row of a table reader: its index and one value per table entry.
class CTableRow {
public:
    CTableRow(uint32_t intIndex, const char* textIndex, uint32_t count);
    ~CTableRow();
    CTableRow(const CTableRow&) = delete;
    CTableRow& operator=(const CTableRow&) = delete;

    uint32_t intIndex;   // 0 for a text-indexed row
    char* textIndex;     // null for an integer-indexed row
    uint32_t count;
    VarValue* values;    // count values, a column's at its entry's position
};

// Rows one table walk keeps at most: a column that never ends stops growing there.
constexpr uint32_t WLAN_TABLE_ROWS_MAX = 65536;

// The rows of a table reader in order of creation.
class CListTableRow : public CListCommon {
public:
    explicit CListTableRow(uint32_t valueCount);
    // The row's values, the row made when missing; null for index 0, a null text or a new
    // row beyond WLAN_TABLE_ROWS_MAX (traced once per walk).
    VarValue* FindOrCreateInt(uint32_t index);
    VarValue* FindOrCreateText(const char* index);
    // Starts the walk over the rows (a running one is replaced, traced); true when a first
    // row exists.
    bool GetTableRowIterStart();
    // The rows go (and their index).
    void Clear();

private:
    bool Full();

    uint32_t m_valueCount;
    bool m_fullTraced = false;
    // Rows by index: a large table stores thousands of values per walk.
    std::unordered_map<uint32_t, CTableRow*> m_byInt;
    std::unordered_map<std::string, CTableRow*> m_byText;
};

// Storage of a reader: its table, device, scalar values or rows, and its delivery object.
class CData {
public:
    // reader receives the values; tableReader keeps rows instead of scalar values.
    CData(const COID* table, uint32_t count, HWND owner, CDevCommon* device, bool tableReader,
          CInterfaceData* reader);
    // Unregisters every entry before anything is freed.
    virtual ~CData();
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    // Registers every entry in table order; the result of the last one (true for none).
    bool RegisterOIDs();
    // Stores one delivered value where its entry and index say; 1 when stored.
    int Update(const char* oid, const char* requested, const VarValue& value);
    // Index 0 (or a null text) addresses the scalar values; false when nothing was stored.
    bool SetTableValueInt(uint32_t index, uint32_t position, const VarValue& value);
    bool SetTableValueText(const char* index, uint32_t position, const VarValue& value);
    // The scalar value at the position; null out of range or in a table reader.
    const VarValue* GetValue(uint32_t position) const;
    VarValue* GetValueSlot(uint32_t position);
    bool RowIterStart();
    // The current row, then advances; null after the last.
    CTableRow* RowIterNext();
    void RowIterEnd();
    void ClearRows();
    uint32_t RowCount() const;

    CInterfaceOID* GetDelivery() const { return m_delivery; }
    CDevCommon* GetDevice() const { return m_device; }
    HWND GetOwner() const { return m_owner; }
    const COID* GetTable() const { return m_table; }
    uint32_t GetCount() const { return m_count; }

private:
    CInterfaceOID* m_delivery;
    uint32_t m_count;
    const COID* m_table;
    VarValue* m_values;
    CListTableRow* m_rows;
    HWND m_owner;
    CDevCommon* m_device;
};

// Completion of a table walk: a packet that carried only end markers ends it. Every table
// reader passes its Update and UpdateFinished through one of these.
class CWalkRule {
public:
    // CData::Update for a value; nothing for an end marker; traced without either OID.
    int Update(CData* data, const char* oid, const char* requested, const VarValue& value);
    // True when the packet just delivered ended the walk: the rows are complete.
    bool Finished();

private:
    bool m_noValue = true;
};

// Posts WM_COMMAND (id, state) to the window when the state changes.
class CIndicateStatusChange {
public:
    explicit CIndicateStatusChange(HWND window) : m_window(window) {}
    virtual ~CIndicateStatusChange() {}
    void Set(UINT id, uint8_t state);

private:
    HWND m_window;
    uint8_t m_last = 0;
};

class CIfc {};

// The SNMPv3 statistics of unknown user names and wrong digests: kept registered without a
// countdown, so that the layer's own requests for them reach the device.
class CSNMPv3USMStats : public CInterfaceData, public CData {
public:
    CSNMPv3USMStats(HWND owner, CDevCommon* device);
    int Update(const char* oid, const char* requested, const VarValue& value) override;
    void UpdateFinished() override {}
};
