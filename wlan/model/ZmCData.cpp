// SNMP readers of the WLAN data model: delivery, storage of values and rows, completion of
// table walks, and the shared value conversions.
#include "wlan/model/ZmCData.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/utrace.h"
#include "wlan/model/ZmCDevice.h"

// Moves SNMP answers from a device into typed storage. A CInterfaceOID queues copies of the
// answers and, on Flush, hands them in order to its reader, followed by one end-of-packet call.
// CData finds the table entry whose text begins the answered OID and stores the value in a flat
// array or in a row of a CListTableRow; the constructor fixes which of the two exists. A CWalkRule
// sits between delivery and storage in table readers and tells when a walk has ended. The value
// conversions at the top serve display and lookup keys.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

namespace {

void DestroyUpdate(void* data)
{
    delete static_cast<CUpdateOIDs*>(data);
}

void DestroyRow(void* data)
{
    delete static_cast<CTableRow*>(data);
}

// Returns the characters really stored, not the length vsnprintf asked for: a 10-character result
// in a buffer of 8 gives 7. The size must be at least 1, as both the error path and the cut need
// room for the terminator.
int Format(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

// Reads exactly six bytes, so callers check the length first. Twelve digits and the terminator
// need WLAN_MAC_KEY_SIZE; a smaller buffer gets a cut key.
int HexKey(const uint8_t* bytes, char* buffer, size_t size)
{
    return Format(buffer, size, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
}

}  // namespace

char* xWlanStrDup(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// --- value conversions ---

int xWlanValueText(const VarValue& value, char* buffer, size_t size)
{
    if (!buffer || !size)
        return 0;
    buffer[0] = 0;
    switch (value.type) {
    case VAR_UINT32: return Format(buffer, size, "%lu", static_cast<unsigned long>(value.u.num));
    case VAR_UINT64: return Format(buffer, size, "%llu", static_cast<unsigned long long>(value.Number64()));
    case VAR_IPADDR:
        return Format(buffer, size, "%u.%u.%u.%u", value.u.ip[0], value.u.ip[1], value.u.ip[2], value.u.ip[3]);
    case VAR_STRING: return Format(buffer, size, "%s", value.u.str ? value.u.str : "");
    case VAR_OCTETS: {
        const VarOctets* o = value.u.octets;
        if (!o || !o->bytes)
            return 0;
        if (o->length == 6)
            return HexKey(o->bytes, buffer, size);
        if (o->length == 4) {
            // The first octet is the most significant: 0, 0, 1, 2 becomes 258.
            uint32_t n = (static_cast<uint32_t>(o->bytes[0]) << 24) | (static_cast<uint32_t>(o->bytes[1]) << 16) |
                         (static_cast<uint32_t>(o->bytes[2]) << 8) | o->bytes[3];
            return Format(buffer, size, "%u", n);
        }
        // Octets carry no terminator, so one byte of the buffer is kept back for it.
        size_t n = o->length < size - 1 ? o->length : size - 1;
        std::memcpy(buffer, o->bytes, n);
        buffer[n] = 0;
        // Measured again because a zero octet ends the text early: 'A', 0, 'B' copies three bytes
        // but returns 1.
        return static_cast<int>(std::strlen(buffer));
    }
    default: return 0;
    }
}

uint32_t xWlanValueNumber(const VarValue& value)
{
    switch (value.type) {
    case VAR_UINT32: return value.u.num;
    // A number too large for 32 bits gives 0 instead of its low part: high 1 with low 5 is 0, not
    // 5.
    case VAR_UINT64: return value.u.num64.high == 0 ? value.u.num64.low : 0;
    case VAR_IPADDR: return value.IpHostOrder();
    // Parsing stops at the first character that is no digit, so "12 dBm" gives 12 and a text
    // without a leading number gives 0.
    case VAR_STRING: return value.u.str ? static_cast<uint32_t>(std::strtoul(value.u.str, nullptr, 10)) : 0;
    default: return 0;
    }
}

bool xWlanMacKey(const VarValue& value, char* buffer, size_t size)
{
    if (!buffer || !size)
        return false;
    const VarOctets* o = value.Octets();
    if (o && o->bytes && o->length == 6) {
        HexKey(o->bytes, buffer, size);
        return true;
    }
    const char* text = value.Text();
    // The text "ABCDEF" becomes 414243444546, the same key that its six octets would give, so both
    // forms of one address meet in one slot.
    if (text && std::strlen(text) == 6) {
        HexKey(reinterpret_cast<const uint8_t*>(text), buffer, size);
        return true;
    }
    xWlanValueText(value, buffer, size);
    return false;
}

// --- delivery ---

CUpdateOIDs::CUpdateOIDs(const char* answerText, const char* requestedText, const VarValue& v)
    : answer(xWlanStrDup(answerText)), requested(xWlanStrDup(requestedText))
{
    if (v.type >= VAR_UINT32 && v.type <= VAR_OCTETS)
        value.CopyFrom(v);
}

CUpdateOIDs::~CUpdateOIDs()
{
    std::free(answer);
    std::free(requested);
}

CInterfaceOID::CInterfaceOID(CInterfaceData* reader) : m_queue(xUtilListCreate()), m_reader(reader)
{
    xUtilListSetDestroyFn(m_queue, DestroyUpdate);
}

CInterfaceOID::~CInterfaceOID()
{
    xUtilListDestroy(m_queue);
}

bool CInterfaceOID::Queue(CUpdateOIDs* record)
{
    if (xUtilListAppend(m_queue, record))
        return true;
    delete record;
    return false;
}

// The records stay in the queue after delivery; without a ClearQueue before the next packet they
// would be delivered again. UpdateFinished is called even when the queue was empty, but nothing
// happens without a reader.
void CInterfaceOID::Flush()
{
    if (!m_reader)
        return;
    for (UTIL_LIST_NODE* n = m_queue ? m_queue->head : nullptr; n; n = n->next) {
        CUpdateOIDs* u = static_cast<CUpdateOIDs*>(n->data);
        m_reader->Update(u->answer, u->requested, u->value);
    }
    m_reader->UpdateFinished();
}

void CInterfaceOID::ClearQueue()
{
    xUtilListClear(m_queue);
}

uint32_t CInterfaceOID::QueueCount() const
{
    return xUtilListCount(m_queue);
}

// --- rows ---

CTableRow::CTableRow(uint32_t intIdx, const char* textIdx, uint32_t n)
    : intIndex(intIdx), textIndex(xWlanStrDup(textIdx)), count(n), values(new VarValue[n ? n : 1])
{
}

CTableRow::~CTableRow()
{
    std::free(textIndex);
    delete[] values;
}

CListTableRow::CListTableRow(uint32_t valueCount) : m_valueCount(valueCount)
{
    xUtilListSetDestroyFn(m_list, DestroyRow);
}

VarValue* CListTableRow::FindOrCreateInt(uint32_t index)
{
    // Index 0 is what SetTableValueInt uses for the scalar values, so it can't name a row.
    if (index == 0)
        return nullptr;
    auto found = m_byInt.find(index);
    if (found != m_byInt.end())
        return found->second->values;
    // Checked after the lookup, so that rows already present still take new values when the table
    // is full.
    if (Full())
        return nullptr;
    CTableRow* row = new CTableRow(index, nullptr, m_valueCount);
    // The list owns the row; the map beside it only points to it.
    xUtilListAppend(m_list, row);
    m_byInt[index] = row;
    return row->values;
}

VarValue* CListTableRow::FindOrCreateText(const char* index)
{
    if (!index)
        return nullptr;
    auto found = m_byText.find(index);
    if (found != m_byText.end())
        return found->second->values;
    if (Full())
        return nullptr;
    CTableRow* row = new CTableRow(0, index, m_valueCount);
    // The map key is a std::string built from textIndex, which must not be null, so a row whose
    // text could not be copied goes before it enters the list or the map.
    if (!row->textIndex) {
        delete row;
        return nullptr;
    }
    xUtilListAppend(m_list, row);
    m_byText[row->textIndex] = row;
    return row->values;
}

bool CListTableRow::Full()
{
    if (m_byInt.size() + m_byText.size() < WLAN_TABLE_ROWS_MAX)
        return false;
    if (!m_fullTraced)
        XTRACE("CListTableRow::FindOrCreate", "The table holds %u rows; further rows are dropped.",
               WLAN_TABLE_ROWS_MAX);
    m_fullTraced = true;
    return true;
}

void CListTableRow::Clear()
{
    m_fullTraced = false;
    // The maps are emptied before the list deletes the rows, so that no lookup entry outlives its
    // row.
    m_byInt.clear();
    m_byText.clear();
    CListCommon::Clear();
}

bool CListTableRow::GetTableRowIterStart()
{
    if (!m_list) {
        XTRACE("CListTableRow::GetTableRowIterStart", "The list is empty.");
        return false;
    }
    if (m_iter) {
        XTRACE("CListTableRow::GetTableRowIterStart", "The iterator of this list is already set!");
        IterEnd();
    }
    return IterStart();
}

// --- storage ---

CData::CData(const COID* table, uint32_t count, HWND owner, CDevCommon* device, bool tableReader,
             CInterfaceData* reader)
    : m_delivery(new CInterfaceOID(reader)),
      m_count(count),
      m_table(table),
      m_values(tableReader ? nullptr : new VarValue[count ? count : 1]),
      m_rows(tableReader ? new CListTableRow(count) : nullptr),
      m_owner(owner),
      m_device(device)
{
}

CData::~CData()
{
    // The device was given m_delivery at registration, so every entry is withdrawn before that
    // object is deleted.
    if (m_device) {
        for (uint32_t i = 0; i < m_count; ++i)
            m_device->UnregisterOID(m_table[i].text, m_delivery);
    }
    delete m_delivery;
    delete[] m_values;
    delete m_rows;
}

bool CData::RegisterOIDs()
{
    bool ok = true;
    // All entries share one delivery object, so the answers for the whole table arrive in one
    // queue. Without a device nothing is registered and the result is true.
    for (uint32_t i = 0; i < m_count && m_device; ++i)
        ok = m_device->RegisterOID(m_table[i].text, m_table[i].kind, m_table[i].period, m_delivery);
    return ok;
}

int CData::Update(const char* oid, const char* requested, const VarValue& value)
{
    const COID* entry = nullptr;
    for (uint32_t i = 0; i < m_count && !entry; ++i) {
        const COID& e = m_table[i];
        size_t length = static_cast<size_t>(e.length);
        if (oid) {
            if (std::strncmp(oid, e.text, length) == 0 && (!requested || oid[length] == '.'))
                entry = &e;
        } else if (requested && std::strncmp(requested, e.text, length) == 0) {
            entry = &e;
        }
    }
    // An end marker may match an entry by its requested OID, but it has no answer to store.
    if (!entry || !oid)
        return 0;
    uint32_t position = static_cast<uint32_t>(entry->position);
    if (entry->kind == COID_COLUMN) {
        const char* index = oid + entry->length;
        if (*index == '.')
            ++index;
        switch (entry->indexType) {
        case COID_INDEX_INT: {
            // Only the first component counts: "7.3" addresses row 7. A missing number becomes 0
            // and is refused here, since SetTableValueInt would take 0 as the scalar values.
            uint32_t n = *index >= '0' && *index <= '9' ? static_cast<uint32_t>(std::strtoul(index, nullptr, 10)) : 0;
            return n != 0 && SetTableValueInt(n, position, value) ? 1 : 0;
        }
        case COID_INDEX_TEXT:
        // Both kinds keep the whole dotted rest of the OID as the row key.
        case COID_INDEX_MAC: return SetTableValueText(index, position, value) ? 1 : 0;
        default: XTRACE("CData::Update", "Unsupported OID index type!"); return 0;
        }
    }
    if (entry->kind != COID_SCALAR)
        return 0;
    VarValue* slot = GetValueSlot(position);
    if (!slot)
        return 0;
    slot->CopyFrom(value);
    return 1;
}

bool CData::SetTableValueInt(uint32_t index, uint32_t position, const VarValue& value)
{
    // Each value array has one slot per table entry, so the entry count bounds the position for
    // scalars and rows alike.
    if (position >= m_count)
        return false;
    VarValue* values = index == 0 ? m_values : m_rows ? m_rows->FindOrCreateInt(index) : nullptr;
    if (!values)
        return false;
    values[position].CopyFrom(value);
    return true;
}

bool CData::SetTableValueText(const char* index, uint32_t position, const VarValue& value)
{
    if (position >= m_count)
        return false;
    VarValue* values = !index ? m_values : m_rows ? m_rows->FindOrCreateText(index) : nullptr;
    if (!values)
        return false;
    values[position].CopyFrom(value);
    return true;
}

const VarValue* CData::GetValue(uint32_t position) const
{
    return m_values && position < m_count ? &m_values[position] : nullptr;
}

VarValue* CData::GetValueSlot(uint32_t position)
{
    return m_values && position < m_count ? &m_values[position] : nullptr;
}

bool CData::RowIterStart()
{
    if (!m_rows) {
        XTRACE("CData::RowIterStart", "The list is empty.");
        return false;
    }
    return m_rows->GetTableRowIterStart();
}

CTableRow* CData::RowIterNext()
{
    return m_rows ? static_cast<CTableRow*>(m_rows->IterNext()) : nullptr;
}

void CData::RowIterEnd()
{
    if (m_rows)
        m_rows->IterEnd();
}

void CData::ClearRows()
{
    if (m_rows)
        m_rows->Clear();
}

uint32_t CData::RowCount() const
{
    return m_rows ? m_rows->GetCount() : 0;
}

// --- completion ---

int CWalkRule::Update(CData* data, const char* oid, const char* requested, const VarValue& value)
{
    if (oid) {
        int stored = data ? data->Update(oid, requested, value) : 0;
        // Set even when the value could not be stored: an answer with an OID shows that the walk
        // goes on.
        m_noValue = false;
        return stored;
    }
    if (!requested)
        XTRACE("Update", "No requested OID!");
    return 0;
}

// Call it once per packet, because it rearms the flag. A packet with values returns false; if the
// next one brings only end markers, the flag is still set and the result is true.
bool CWalkRule::Finished()
{
    if (!m_noValue) {
        m_noValue = true;
        return false;
    }
    return true;
}

// --- small readers ---

void CIndicateStatusChange::Set(UINT id, uint8_t state)
{
    // The last state starts at 0, so a first call with 0 posts nothing.
    if (state == m_last)
        return;
    PostMessageA(m_window, WM_COMMAND, id, state);
    m_last = state;
}

namespace {

// The length must equal the characters of the text, 9 here, because matching compares just that
// many.
const COID kUsmStats[] = {
    {0, "3.1.1.3.0", 9, COID_SCALAR, 0, COID_INDEX_INT},
    {1, "3.1.1.5.0", 9, COID_SCALAR, 0, COID_INDEX_INT},
};

}  // namespace

// CInterfaceData is the first base, so it is already constructed when CData's constructor receives
// this object as the reader.
CSNMPv3USMStats::CSNMPv3USMStats(HWND owner, CDevCommon* device)
    : CData(kUsmStats, sizeof kUsmStats / sizeof kUsmStats[0], owner, device, false, this)
{
    RegisterOIDs();
}

int CSNMPv3USMStats::Update(const char* oid, const char* requested, const VarValue& value)
{
    // Both bases have an Update; the qualified call picks the storing one and keeps this override
    // from calling itself.
    return CData::Update(oid, requested, value);
}
