// The client list of the WLAN edition.
#include "wlan/model/ZmCListviewClients.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "wlan/model/ZmCClientZw_res.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroup.h"

// Shows WLAN clients as rows of a list view, turning the codes in their records into text and
// images and sorting them by column. A row's lParam is the address of its CClientZwView, and the
// record to display comes from that object's GetShown. InsertRow adds a blank row and lets
// UpdateRow find it by that address and fill it; the sort callback goes from the same addresses to
// the records and on to CompareRecords. Client views therefore have to stay alive as long as their
// rows.
UTIL_TRACE_MODULE("ZmCClientZw.cpp", "Skyra")

namespace {

// For the WEP entries 5, 13 and 16 the code is the key length in bytes: 13 * 8 gives the 104 bits
// of the label. The codes are not in ascending order (71 stands before 68), so a lookup must not
// count on it.
const CMapIntStr kKeyTypes[] = {
    {0, "--"}, {1, "--"}, {2, "WEP"}, {5, "WEP64 (40 Bit)"}, {13, "WEP128 (104 Bit)"}, {16, "WEP152 (128 Bit)"},
    {64, "TKIP"}, {65, "AES-OCB"}, {66, "AES-CCMP-128"}, {67, "AES-CCMP-256"}, {70, "AES-GCMP-128"},
    {71, "AES-GCMP-256"}, {68, "BIP-CMAC-128"}, {69, "BIP-CMAC-256"}, {72, "BIP-GMAC-128"}, {73, "BIP-GMAC-256"},
};

// The resource id is 12290 plus the error code, so error 7 has the text 12297. The strings have to
// keep this sequence.
const CMapIntStrResource kLastErrors[] = {
    {0, 12290}, {1, 12291}, {2, 12292}, {3, 12293}, {4, 12294}, {5, 12295}, {6, 12296},
    {7, 12297}, {8, 12298}, {9, 12299}, {10, 12300}, {11, 12301}, {12, 12302}, {13, 12303},
    {14, 12304}, {15, 12305}, {16, 12306}, {17, 12307}, {18, 12308},
};

// The codes do not rise with the speed: 7 is 22 MBit/s but 8 is 6 MBit/s. Sorting therefore reads
// the number at the start of the text, which makes the wording and the decimal comma part of the
// sort key.
const CMapIntStr kRates[] = {
    {0, "-"}, {1, "1 MBit/s"}, {2, "2 MBit/s"}, {3, "5 MBit/s"}, {4, "5,5 MBit/s"}, {5, "8 MBit/s"}, {6, "11 MBit/s"},
    {7, "22 MBit/s"}, {8, "6 MBit/s"}, {9, "9 MBit/s"}, {10, "12 MBit/s"}, {11, "18 MBit/s"}, {12, "24 MBit/s"},
    {13, "36 MBit/s"}, {14, "48 MBit/s"}, {15, "54 MBit/s"}, {20, "12 MBit/s (Turbo)"}, {21, "18 MBit/s (Turbo)"},
    {22, "24 MBit/s (Turbo)"}, {23, "36 MBit/s (Turbo)"}, {24, "48 MBit/s (Turbo)"}, {25, "72 MBit/s (Turbo)"},
    {26, "96 MBit/s (Turbo)"}, {27, "108 MBit/s (Turbo)"}, {28, "6,5 MBit/s (High Throughput)"},
    {29, "13 MBit/s (High Throughput)"}, {30, "19,5 MBit/s (High Throughput)"}, {31, "26 MBit/s (High Throughput)"},
    {32, "39 MBit/s (High Throughput)"}, {33, "52 MBit/s (High Throughput)"}, {34, "58,5 MBit/s (High Throughput)"},
    {35, "65 MBit/s (High Throughput)"}, {36, "13 MBit/s (High Throughput)"}, {37, "26 MBit/s (High Throughput)"},
    {38, "39 MBit/s (High Throughput)"}, {39, "52 MBit/s (High Throughput)"}, {40, "78 MBit/s (High Throughput)"},
    {41, "108 MBit/s (High Throughput)"}, {42, "117 MBit/s (High Throughput)"}, {43, "130 MBit/s (High Throughput)"},
    {44, "19,5 MBit/s (High Throughput)"}, {45, "39 MBit/s (High Throughput)"}, {46, "58,5 MBit/s (High Throughput)"},
    {47, "78 MBit/s (High Throughput)"}, {48, "117 MBit/s (High Throughput)"}, {49, "156 MBit/s (High Throughput)"},
    {50, "175,5 MBit/s (High Throughput)"}, {51, "195 MBit/s (High Throughput)"},
    {60, "Duplicate 6 MBit/s (High Throughput)"}, {105, "6,5 MBit/s (Very High Throughput)"},
    {106, "13 MBit/s (Very High Throughput)"}, {107, "19,5 MBit/s (Very High Throughput)"},
    {108, "26 MBit/s (Very High Throughput)"}, {109, "39 MBit/s (Very High Throughput)"},
    {110, "52 MBit/s (Very High Throughput)"}, {111, "58,5 MBit/s (Very High Throughput)"},
    {112, "65 MBit/s (Very High Throughput)"}, {113, "78 MBit/s (Very High Throughput)"},
    {114, "86,7 MBit/s (Very High Throughput)"}, {115, "13 MBit/s (Very High Throughput)"},
    {116, "26 MBit/s (Very High Throughput)"}, {117, "39 MBit/s (Very High Throughput)"},
    {118, "52 MBit/s (Very High Throughput)"}, {119, "78 MBit/s (Very High Throughput)"},
    {120, "104 MBit/s (Very High Throughput)"}, {121, "117 MBit/s (Very High Throughput)"},
    {122, "130 MBit/s (Very High Throughput)"}, {123, "156 MBit/s (Very High Throughput)"},
    {124, "173,3 MBit/s (Very High Throughput)"}, {125, "19,5 MBit/s (Very High Throughput)"},
    {126, "39 MBit/s (Very High Throughput)"}, {127, "58,5 MBit/s (Very High Throughput)"},
    {128, "78 MBit/s (Very High Throughput)"}, {129, "117 MBit/s (Very High Throughput)"},
    {130, "156 MBit/s (Very High Throughput)"}, {131, "175,5 MBit/s (Very High Throughput)"},
    {132, "195 MBit/s (Very High Throughput)"}, {133, "234 MBit/s (Very High Throughput)"},
    {134, "260 MBit/s (Very High Throughput)"}, {135, "26 MBit/s (Very High Throughput)"},
    {136, "52 MBit/s (Very High Throughput)"}, {137, "78 MBit/s (Very High Throughput)"},
    {138, "104 MBit/s (Very High Throughput)"}, {139, "156 MBit/s (Very High Throughput)"},
    {140, "208 MBit/s (Very High Throughput)"}, {141, "234 MBit/s (Very High Throughput)"},
    {142, "260 MBit/s (Very High Throughput)"}, {143, "312 MBit/s (Very High Throughput)"},
    {144, "346,7 MBit/s (Very High Throughput)"},
};

// The position in this table is the column number that UpdateRow writes to and CompareRecords
// switches on. A column added in the middle shifts the numbers in both. Column 0 has no title and
// carries the image.
const CWlanColumn kColumns[] = {
    {0, 3, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_MAC, 13, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_NAME, 18, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_SIGNAL, 5, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_AP, 11, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_SSID, 16, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_KEYTYPE, 11, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_WPA, 5, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_TXRATE, 8, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_RXRATE, 8, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_LASTERROR, 12, LVCFMT_LEFT},
    {IDS_WLAN_CL_COL_IP, 12, LVCFMT_LEFT},
};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

enum : int { IMG_ERROR = 3, IMG_REFUSED = 4, IMG_SIGNAL_1 = 9, IMG_SIGNAL_2 = 10, IMG_SIGNAL_3 = 11, IMG_SIGNAL_4 = 12 };

std::string ValueText(const VarValue& value)
{
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(value, text, sizeof text);
    return text;
}

std::string OrDash(const std::string& text)
{
    return text.empty() ? "--" : text;
}

std::string LastErrorText(const VarValue& value)
{
    if (value.IsVoid())
        return "--";
    // These texts come from string resources, so the lookup is given a buffer to fill; the lookups
    // in fixed texts pass a null pointer and size 0 instead. A code without text gives an empty
    // string, unlike a void value, which gives the dashes.
    char buffer[128];
    char* text = buffer;
    buffer[0] = 0;
    if (!g_mapLastError.IntToText(static_cast<int32_t>(xWlanValueNumber(value)), &text, sizeof buffer) || !text)
        return "";
    return text;
}

// The rate in MBit/s when set, else the rate code's text.
std::string RateText(const CClientData& record, uint32_t rate, uint32_t code)
{
    // Zero counts as not set. A rate of 54 gives "54 MBit/s" directly; rate 0 with code 15 reaches
    // the same text through the table.
    uint32_t n = xWlanValueNumber(record.GetValue(rate));
    if (n)
        return std::to_string(n) + " MBit/s";
    return xWlanRateText(xWlanValueNumber(record.GetValue(code)));
}

int Sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// A missing text sorts first.
int CompareText(const char* a, const char* b)
{
    if (!a || !a[0])
        return b && b[0] ? -1 : 0;
    if (!b || !b[0])
        return 1;
    // Ignores case. Two missing texts were already found equal above, so the order stays
    // consistent.
    return lstrcmpiA(a, b);
}

int CompareRecords(const CClientData& a, const CClientData& b, int column)
{
    // Widened to 64 bits so that differences can go negative: signals 10 and 30 give -20, where
    // unsigned 32-bit arithmetic would wrap to 4294967276.
    auto number = [](const CClientData& r, uint32_t v) { return static_cast<int64_t>(xWlanValueNumber(r.GetValue(v))); };
    switch (column) {
    case 0:
    // The image column sorts like the signal column. UpdateRow sets the signal of clients that are
    // not associated to 0, which puts them at the low end.
    case 3: return Sign(static_cast<double>(number(a, CLVAL_SIGNAL) - number(b, CLVAL_SIGNAL)));
    case 1: return CompareText(a.GetValue(CLVAL_MAC).Text(), b.GetValue(CLVAL_MAC).Text());
    case 2: return CompareText(ValueText(a.GetValue(CLVAL_NAME)).c_str(), ValueText(b.GetValue(CLVAL_NAME)).c_str());
    case 4:
        return CompareText(a.GetMember() ? a.GetMember()->GetName() : nullptr,
                           b.GetMember() ? b.GetMember()->GetName() : nullptr);
    case 5: return CompareText(ValueText(a.GetValue(CLVAL_SSID)).c_str(), ValueText(b.GetValue(CLVAL_SSID)).c_str());
    case 6: return CompareText(xWlanKeyTypeText(a.GetValue(CLVAL_KEYTYPE)).c_str(), xWlanKeyTypeText(b.GetValue(CLVAL_KEYTYPE)).c_str());
    case 7: return Sign(static_cast<double>(number(a, CLVAL_WPA) - number(b, CLVAL_WPA)));
    case 8:
    case 9: {
        uint32_t rate = column == 8 ? CLVAL_TXRATE : CLVAL_RXRATE;
        uint32_t code = column == 8 ? CLVAL_TXCODE : CLVAL_RXCODE;
        // The numeric rates are used when both records have one. If either is 0, both sides are
        // taken from their code texts instead: codes 7 and 8 compare as 22 and 6, so the first
        // sorts as the faster.
        if (number(a, rate) && number(b, rate))
            return Sign(static_cast<double>(number(a, rate) - number(b, rate)));
        return Sign(xWlanRateNumber(xWlanRateText(xWlanValueNumber(a.GetValue(code)))) -
                    xWlanRateNumber(xWlanRateText(xWlanValueNumber(b.GetValue(code)))));
    }
    case 10:
        // Sorted by the displayed text, so the order follows the wording of the resources and not
        // the error numbers.
        return CompareText(LastErrorText(a.GetValue(CLVAL_LASTERROR)).c_str(), LastErrorText(b.GetValue(CLVAL_LASTERROR)).c_str());
    case 11: return Sign(static_cast<double>(number(a, CLVAL_IP) - number(b, CLVAL_IP)));
    default: return 0;
    }
}

}  // namespace

const CMapping g_mapKeyType(kKeyTypes);
const CMapping g_mapLastError(kLastErrors);
const CMapping g_mapRate(kRates);

std::string xWlanRateText(uint32_t code)
{
    char* text = nullptr;
    // The range test comes first because the lookup takes a signed number and a larger code would
    // turn negative in the cast. An unknown code gives an empty text.
    if (code > 0x7fffffff || !g_mapRate.IntToText(static_cast<int32_t>(code), &text, 0) || !text)
        return "";
    return text;
}

double xWlanRateNumber(const std::string& text)
{
    // Takes the part before the first space, or the whole text if there is none. "19,5 MBit/s"
    // becomes "19.5" and then 19.5, as strtod expects a point in the default C locale; "-" and an
    // empty text give 0.
    std::string n = text.substr(0, text.find(' '));
    for (char& c : n) {
        if (c == ',')
            c = '.';
    }
    return std::strtod(n.c_str(), nullptr);
}

std::string xWlanKeyTypeText(const VarValue& value)
{
    // The key type can arrive as ready text or as a number. Text is passed through, except that
    // empty and "UNKNOWN" become dashes; a number such as 66 is looked up and gives
    // "AES-CCMP-128".
    if (value.type == VAR_STRING) {
        const char* text = value.Text();
        return !text || !text[0] || std::strcmp(text, "UNKNOWN") == 0 ? "--" : text;
    }
    if (value.IsVoid())
        return "";
    char* text = nullptr;
    if (!g_mapKeyType.IntToText(static_cast<int32_t>(xWlanValueNumber(value)), &text, 0) || !text)
        return "";
    return text;
}

// A last error of 19 or more shows the image of the errors that are no refusals.
int xWlanClientImage(const CClientData& record)
{
    return xWlanClientImage(record.GetState() == CLSTATE_ASSOCIATED, xWlanValueNumber(record.GetValue(CLVAL_SIGNAL)),
                            xWlanValueNumber(record.GetValue(CLVAL_LASTERROR)));
}

int xWlanClientImage(bool associated, uint32_t signal, uint32_t lastError)
{
    // The steps are 0 to 23, 24 to 34, 35 to 47, and 48 upwards, so a signal of 35 already gets
    // the third image. The last error is not looked at while the client is associated.
    if (associated)
        return signal < 24 ? IMG_SIGNAL_1 : signal < 35 ? IMG_SIGNAL_2 : signal <= 47 ? IMG_SIGNAL_3 : IMG_SIGNAL_4;
    // The gaps are deliberate cases for the default: errors 9 and 13, like 0, show IMG_ERROR.
    switch (lastError) {
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16: return IMG_REFUSED;
    default: return IMG_ERROR;
    }
}

// m_images needs the window handle. The base class is constructed before the members, so m_hWnd
// can be passed on here.
CListviewClients::CListviewClients(HWND parent, HINSTANCE instance, int id)
    : CListview(parent, instance, id, false), m_images(m_hWnd, "CListviewClients::CListviewClients")
{
    InsertColumns();
}

void CListviewClients::InsertColumns()
{
    xWlanInsertColumns(this, kColumns, kColumnCount);
}

int CListviewClients::InsertRow(CClientZwView* client)
{
    if (!client)
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_IMAGE | LVIF_TEXT;
    item.iItem = GetItemCount();
    item.lParam = reinterpret_cast<LPARAM>(client);
    item.iImage = IMG_ERROR;
    item.pszText = const_cast<char*>("");
    // The row starts with IMG_ERROR and no text, and stays that way if the client has no record to
    // show. The lParam has to be in place by now, because UpdateRow searches for it. The row goes
    // to the end; sorting is left to the caller.
    int row = InsertItem(&item);
    if (row >= 0)
        UpdateRow(client->GetShown(), client);
    return row;
}

bool CListviewClients::UpdateRow(CClientData* record, CClientZwView* client)
{
    int row = FindItemByLParam(reinterpret_cast<LPARAM>(client));
    if (row < 0 || !record)
        return false;
    bool associated = record->GetState() == CLSTATE_ASSOCIATED;
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = xWlanClientImage(*record);
    SetItem(&item);
    // Changes the record itself, not just the display, so that sorting by signal no longer sees
    // the last value of a client that has gone.
    if (!associated)
        record->GetValueSlot(CLVAL_SIGNAL).SetNumber(0);

    char mac[128] = "";
    // If the address cannot be formatted as a MAC, the plain text of the value is shown instead.
    if (!xDlgMacText(record->GetValue(CLVAL_MAC), mac, sizeof mac, true))
        xWlanValueText(record->GetValue(CLVAL_MAC), mac, sizeof mac);
    SetItemText(row, 1, mac);
    std::string name = ValueText(record->GetValue(CLVAL_IDENT));
    // The identity has priority, then the name, and dashes stand in when both are empty.
    SetItemText(row, 2, OrDash(name.empty() ? ValueText(record->GetValue(CLVAL_NAME)) : name).c_str());
    SetItemText(row, 3, associated ? ValueText(record->GetValue(CLVAL_SIGNAL)).c_str() : "--");
    const char* ap = record->GetMember() ? record->GetMember()->GetName() : nullptr;
    SetItemText(row, 4, ap ? ap : "");
    SetItemText(row, 5, ValueText(record->GetValue(CLVAL_SSID)).c_str());
    SetItemText(row, 6, xWlanKeyTypeText(record->GetValue(CLVAL_KEYTYPE)).c_str());
    uint32_t wpa = xWlanValueNumber(record->GetValue(CLVAL_WPA));
    // The temporary string lives until the end of the whole call, so its c_str() is still valid
    // inside SetItemText. Do not move it into a pointer variable beforehand.
    SetItemText(row, 7, wpa ? std::to_string(wpa).c_str() : "--");
    SetItemText(row, 8, associated ? RateText(*record, CLVAL_TXRATE, CLVAL_TXCODE).c_str() : "--");
    SetItemText(row, 9, associated ? RateText(*record, CLVAL_RXRATE, CLVAL_RXCODE).c_str() : "--");
    SetItemText(row, 10, LastErrorText(record->GetValue(CLVAL_LASTERROR)).c_str());
    SetItemText(row, 11, ValueText(record->GetValue(CLVAL_IP)).c_str());
    return true;
}

void CListviewClients::SortItems()
{
    CListview::SortItems(gCbCompare, -1, false);
}

void CListviewClients::RemoveUnselectedItems()
{
    // Runs from the bottom up because a deleted row moves the ones below it up. Removing row 3
    // leaves the numbers 0 to 2 still to be visited unchanged.
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        if (IsItemSelected(row))
            continue;
        CClientZwView* client = reinterpret_cast<CClientZwView*>(GetItemLParam(row));
        if (!client) {
            XTRACE("CListviewClients::RemoveUnselectedItems", "Missing client view object!");
            ListView_DeleteItem(m_hWnd, row);
            continue;
        }
        // The row is removed through its client view and not by index; the pointer is not used
        // after this call.
        client->DeleteRow();
    }
}

int CALLBACK CListviewClients::gCbCompare(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewClients* view = reinterpret_cast<const CListviewClients*>(list);
    const CClientZwView* first = reinterpret_cast<const CClientZwView*>(a);
    const CClientZwView* second = reinterpret_cast<const CClientZwView*>(b);
    // Rows without a client view or record compare as equal to whatever they meet, so they have no
    // defined place in the order.
    if (!view || !first || !second || !first->GetShown() || !second->GetShown())
        return 0;
    int result = CompareRecords(*first->GetShown(), *second->GetShown(), view->GetSortColumn());
    // Direction 1 reverses the order by flipping the sign; equal rows stay at 0.
    return view->GetSortDirection() == 1 ? -result : result;
}
