// The rogue-detection panes: list views, members, details pages.
#include "wlan/model/ZmCListviewRD.h"

#include <cstdio>
#include <string>

#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevZw.h"

// Fills the two rogue-detection lists, one of scanned access points and one of seen clients, and
// writes their details pages. Rows carry the address of their view object as lParam, the link by
// which updates, deletes, sorts and drag moves get from a row to its data. Shared templates do the
// work; the list classes supply types, column tables and cell texts. A folder member inserts its
// view's row with InsertRow and removes it with DeleteRow, which also clears the view's list
// reference; while that is set, no second row goes in. Collector folders register with their entry
// list before showing it.
UTIL_TRACE_MODULE("ZmCListviewRD.cpp", "Skyra")

namespace {

struct Column {
    unsigned heading;  // 0: none
    int width;         // dialog base widths
};
// The position in the table is the column number that UpdateScannedAP fills and gCbCompare
// switches on, so a column put in the middle shifts both. Column 0 has no heading; it carries the
// row's image.
const Column kAPColumns[] = {
    {0, 3},
    {IDS_WLAN_RAPD_COL_LASTSEEN, 15},
    {IDS_WLAN_RAPD_COL_IDENT, 13},
    {IDS_WLAN_RAPD_COL_BSSID, 13},
    {IDS_WLAN_RAPD_COL_SSID, 14},
    {IDS_WLAN_RAPD_COL_BAND, 7},
    {IDS_WLAN_RAPD_COL_CHANNEL, 5},
    {IDS_WLAN_RAPD_COL_ENCRYPTION, 8},
    {IDS_WLAN_RAPD_COL_MODE108, 6},
    {IDS_WLAN_RAPD_COL_FIRSTSEEN, 15},
};
// Columns 1 to 4 are filled by UpdateSeenClient and sorted by CListviewRCD::gCbCompare under the
// same numbers.
const Column kClientColumns[] = {
    {0, 3},
    {IDS_WLAN_RCD_COL_LASTSEEN, 15},
    {IDS_WLAN_RCD_COL_MAC, 13},
    {IDS_WLAN_RCD_COL_SSID, 26},
    {IDS_WLAN_RCD_COL_FIRSTSEEN, 15},
};
// The headings follow the order in which RecordCells writes its cells: name, last seen, interface,
// signal. The fifth, noise, is written by CScannedAPView::WriteDetailsHTML itself, which is why
// the client table ends after four.
const unsigned kAPDetails[] = {IDS_WLAN_RAPD_DET_SEENBY, IDS_WLAN_RAPD_DET_LASTSEEN, IDS_WLAN_RAPD_DET_INTERFACE,
                               IDS_WLAN_RAPD_DET_SIGNAL, IDS_WLAN_RAPD_DET_NOISE};
const unsigned kClientDetails[] = {IDS_WLAN_RCD_DET_SEENBY, IDS_WLAN_RCD_DET_LASTSEEN, IDS_WLAN_RCD_DET_INTERFACE,
                                   IDS_WLAN_RCD_DET_SIGNAL};

// These numbers go into the iImage field as they are, so they have to agree with the order of the
// pictures in the list's image list.
enum : int {
    IMG_AP_RED = 1,
    IMG_AP_GREY = 2,
    IMG_CLIENT_GREY = 3,
    IMG_CLIENT_ORANGE = 4,
    IMG_AP_YELLOW = 13,
    IMG_AP_GREEN = 14,
    IMG_CLIENT_YELLOW = 15,
    IMG_CLIENT_GREEN = 16,
};

// N is taken from the array itself, so a table can grow without a separate count to keep up to
// date.
template <size_t N>
void InsertColumnsOf(CListview* list, HINSTANCE module, const Column (&columns)[N])
{
    // The low word of GetDialogBaseUnits is the average character width of the system font in
    // pixels. With a base of 8, a column of width 15 becomes 120 pixels wide.
    int base = LOWORD(GetDialogBaseUnits());
    for (size_t i = 0; i < N; ++i) {
        // Starts empty so that a column with heading 0 gets an empty title.
        char heading[128] = "";
        if (columns[i].heading)
            xUtilLoadString(module, columns[i].heading, heading, sizeof heading);
        LVCOLUMNA column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = columns[i].width * base;
        column.pszText = heading;
        column.iSubItem = static_cast<int>(i);
        list->InsertColumn(static_cast<int>(i), &column);
    }
}

// The classification of a view's folder; 3 without member.
template <class View>
int32_t Classification(const View& view)
{
    // The classification is asked of the view's member, not of the view. A view outside the
    // folders counts as known and so gets the grey image.
    return view.GetMember() ? view.GetMember()->GetGroupClassification() : RD_CLASS_KNOWN;
}

// The image of a classification: rogue, new, own, else the grey one.
int ImageOf(int32_t classification, int rogue, int fresh, int own, int grey)
{
    // The caller passes its own four pictures, so access points and clients share one rule. A
    // value outside the five classes is traced and shown grey.
    switch (classification) {
    case RD_CLASS_ROGUE: return rogue;
    case RD_CLASS_NEW: return fresh;
    case RD_CLASS_OWN: return own;
    case RD_CLASS_UNKNOWN:
    case RD_CLASS_KNOWN: return grey;
    default: XTRACE("xWlanRogueImage", "Unknown group classification!"); return grey;
    }
}

// Appends the row with the view's address as lParam. It is found again by that address, since its
// index can change with a sort or a delete. The cells stay empty here and are filled by the
// caller.
template <class View>
int InsertViewRow(CListview* list, View* view)
{
    if (!view)
        return -1;
    LVITEMA item{};
    item.mask = LVIF_PARAM | LVIF_TEXT | LVIF_STATE;
    item.iItem = list->GetItemCount();
    item.lParam = reinterpret_cast<LPARAM>(view);
    item.pszText = const_cast<char*>("");
    return list->InsertItem(&item);
}

void SetImage(CListview* list, int row, int image)
{
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    list->SetItem(&item);
}

// Returns the pointer it was given, not a copy, so the text behind it must outlive the use of the
// result.
const char* OrDashes(const char* text)
{
    return text && text[0] ? text : "--";
}

// A missing text sorts first; case does not matter.
int CompareText(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
    return lstrcmpiA(a.c_str(), b.c_str());
}

// Compares instead of subtracting, because the difference of two wide values, such as times, need
// not fit into an int.
template <class T>
int Difference(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Takes every unselected row out, its view's list-view reference cleared.
template <class View>
void RemoveUnselected(CListview* list, const char* where)
{
    // After a delete the following rows move up by one, so the counter steps back to visit the
    // same index again. With rows A, B, C and only B selected, A goes at 0, B is then at 0 and
    // stays, and C goes at 1.
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->IsItemSelected(row))
            continue;
        // Read before the delete, as the lParam goes with the row.
        View* view = reinterpret_cast<View*>(list->GetItemLParam(row));
        if (!view)
            XTRACE(where, "Missing group member!");
        ListView_DeleteItem(list->GetHwnd(), row);
        // A set list reference stands for an existing row. Left in place, it would make
        // CGroupRogueMember::BecomeVisible return early, and the row would not come back.
        if (view)
            view->SetListView(nullptr);
        --row;
    }
}

// Moves the members of the selected rows from the selected folder to the target's folder.
template <class View>
void MoveSelected(CListview* list, HWND tree, HTREEITEM target, int32_t type, const char* where, const char* missing)
{
    // The dynamic_cast turns a null pointer or another kind of control into null, which then ends
    // in the trace below.
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    CGroupCommon* source = groups ? groups->GetGroup(nullptr) : nullptr;
    if (!source) {
        XTRACE(where, "Missing group!");
        return;
    }
    // The rows are read as View objects further down, so the source folder must have the type that
    // belongs to this list.
    if (source->GetType() != type) {
        XTRACE(where, "Wrong group type!");
        return;
    }
    // A target of another type ends the move quietly, without a trace.
    CGroupCommon* to = groups->GetGroup(target);
    if (!to || to->GetType() != type)
        return;
    // The search resumes at row - 1 because a moved row leaves the list and its successor takes
    // its index. With rows 2 and 3 selected, row 2 is moved, the old row 3 becomes row 2, and the
    // search after row 1 finds it.
    for (int row = list->GetNextSelectedItem(-1); row >= 0; row = list->GetNextSelectedItem(row - 1)) {
        View* view = reinterpret_cast<View*>(list->GetItemLParam(row));
        auto* member = view ? view->GetMember() : nullptr;
        if (!view)
            XTRACE(where, "%s", missing);
        else if (!member)
            XTRACE(where, "Missing group member!");
        if (member) {
            // The order matters: BecomeInvisible takes the row out and clears the view's list
            // reference first, then the member leaves the source folder, and only then does the
            // target take it, so it is not held by two folders at once.
            member->BecomeInvisible();
            source->DetachGroupMember(member);
            to->InsertGroupMember(member);
        }
        // a row that stays is visited once
        if (row < list->GetItemCount() && list->GetItemLParam(row) == reinterpret_cast<LPARAM>(view)) {
            // The same lParam at the same index means that the row was not taken out. As the
            // search starts just before it, the row would be found again without end if it stayed
            // selected.
            ListView_SetItemState(list->GetHwnd(), row, 0, LVIS_SELECTED);
        }
    }
}

template <class View>
void DeleteViewRow(CListview* list, View* view)
{
    if (!view)
        return;
    // The reference is cleared whatever the delete finds, so the view does not go on naming a list
    // that no longer shows it.
    list->DeleteItemByLParam(reinterpret_cast<LPARAM>(view));
    view->SetListView(nullptr);
}

// The page's head, its table and, with records, the header row.
template <size_t N>
void DetailsStart(CMLWriter* writer, HINSTANCE module, const char* tableRule, bool header, const unsigned (&ids)[N])
{
    // The html, body and table elements stay open for the rows; DetailsEnd closes them. An
    // attribute is added before the element it belongs to, as type is here for style.
    writer->OpenElement("html");
    writer->OpenElement("head");
    writer->AddAttribute("type", "text/css");
    writer->OpenElement("style");
    writer->AddRule("table", tableRule);
    writer->AddRule("thead", "background-color: #ECE9D8;");
    writer->AddRule("th", "font-family: tahoma,sans-serif;font-size: x-small;");
    writer->AddRule("td", "font-family: tahoma,sans-serif;font-size: 70%;");
    writer->CloseElement();
    writer->CloseElement();
    writer->OpenElement("body");
    writer->OpenElement("table");
    // Without records the table has no heading row. The same three elements are open on both ways
    // out, so DetailsEnd fits both.
    if (!header)
        return;
    writer->OpenElement("thead");
    writer->OpenElement("tr");
    for (unsigned id : ids) {
        char text[128] = "";
        xUtilLoadString(module, id, text, sizeof text);
        writer->AddAttribute("align", "left");
        writer->AddElement("td", text);
    }
    writer->CloseElement();
    writer->CloseElement();
}

void Cell(CMLWriter* writer, const char* text)
{
    writer->AddAttribute("align", "left");
    writer->AddElement("td", text);
}

// Name, last seen, interface and signal cells of one record.
template <class Data>
void RecordCells(CMLWriter* writer, const Data& record, uint32_t signalSlot)
{
    char text[32];
    Cell(writer, record.GetName() ? record.GetName() : "");
    Cell(writer, record.GetLastSeen().Text());
    // The record counts interfaces from 0 and the page from 1: interface 0 is written as 1.
    std::snprintf(text, sizeof text, "%i", static_cast<int>(record.GetInterface() + 1));
    Cell(writer, text);
    std::snprintf(text, sizeof text, "%i %%", static_cast<int>(xWlanValueNumber(record.GetValue(signalSlot))));
    Cell(writer, text);
}

// Closes table, body and html, in that order. Each row must have been closed before, or these
// calls would close the row instead.
void DetailsEnd(CMLWriter* writer)
{
    writer->CloseElement();
    writer->CloseElement();
    writer->CloseElement();
}

}  // namespace

int xWlanScannedAPImage(const CScannedAPView& view)
{
    // An access point without encryption is red even in the folder of own ones; its classification
    // counts only when the encryption code is not 0.
    if (xWlanValueNumber(view.GetCurrent(SCAN_ENCRYPTION)) == 0)
        return IMG_AP_RED;
    return ImageOf(Classification(view), IMG_AP_RED, IMG_AP_YELLOW, IMG_AP_GREEN, IMG_AP_GREY);
}

// There is no encryption test for clients, so the classification alone decides. The rogue picture
// is orange here, not red.
int xWlanSeenClientImage(const CSeenClientView& view)
{
    return ImageOf(Classification(view), IMG_CLIENT_ORANGE, IMG_CLIENT_YELLOW, IMG_CLIENT_GREEN, IMG_CLIENT_GREY);
}

// --- scanned APs ---

CListviewRAPD::CListviewRAPD(HWND parent, HINSTANCE module, int id)
    : CListview(parent, module, id, false), m_module(module), m_images(m_hWnd, "CListviewRAPD::CListviewRAPD")
{
    // The base constructor cannot reach this override, so the columns are created here, once the
    // window and m_module are set.
    InsertColumns();
}

// The tree view decides which folders accept the rows; a window that is not a group tree refuses
// the drop.
bool CListviewRAPD::CanDrop(HWND tree, HTREEITEM source, HTREEITEM target)
{
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    return groups && groups->IsDropTargetValid(source, target, false);
}

void CListviewRAPD::MoveSelectedItems(HWND tree, HTREEITEM target)
{
    MoveSelected<CScannedAPView>(this, tree, target, GROUP_RAPD, "CListviewRAPD::MoveSelectedItems",
                                 "Missing AP object!");
}

void CListviewRAPD::InsertColumns()
{
    InsertColumnsOf(this, m_module, kAPColumns);
}

// The row goes in empty, then UpdateScannedAP finds it by its lParam and fills it. The returned
// index holds only until rows are sorted or deleted.
int CListviewRAPD::InsertRow(CScannedAPView* view)
{
    int row = InsertViewRow(this, view);
    if (row >= 0)
        UpdateScannedAP(view);
    return row;
}

bool CListviewRAPD::UpdateScannedAP(CScannedAPView* view)
{
    // A null view and a view without a row both end as -1.
    int row = view ? FindItemByLParam(reinterpret_cast<LPARAM>(view)) : -1;
    if (row < 0)
        return false;
    SetImage(this, row, xWlanScannedAPImage(*view));
    SetItemText(row, 1, OrDashes(view->GetVeryLastSeen().Text()));
    // The temporary string lives until the end of the statement, so the pointer that OrDashes
    // passes on is still valid inside SetItemText.
    SetItemText(row, 2, OrDashes(xWlanValueString(view->GetCurrent(SCAN_IDENT)).c_str()));
    char mac[128];
    // When no address text can be made, the cell keeps what it had.
    if (xDlgMacText(view->GetCurrent(SCAN_BSSID), mac, sizeof mac, true))
        SetItemText(row, 3, mac);
    // An empty SSID stays an empty cell; unlike the identification, it is not replaced by dashes.
    SetItemText(row, 4, xWlanValueString(view->GetCurrent(SCAN_SSID)).c_str());
    const VarValue& band = view->GetCurrent(SCAN_BAND);
    SetItemText(row, 5, band.IsVoid() ? "-" : xWlanMapString(g_mapBand, band).c_str());
    const VarValue& channel = view->GetCurrent(SCAN_CHANNEL);
    // Channel 0 is shown as "--", while 36 is shown as "36".
    SetItemText(row, 6, xWlanValueNumber(channel) == 0 ? "--" : xWlanValueString(channel).c_str());
    // A code for which the map gives no text leaves the cell untouched.
    std::string encryption = xWlanMapString(g_mapEncryption, view->GetCurrent(SCAN_ENCRYPTION));
    if (!encryption.empty())
        SetItemText(row, 7, encryption.c_str());
    const VarValue& mode = view->GetCurrent(SCAN_MODE108);
    SetItemText(row, 8, mode.IsVoid() ? "-" : xWlanMapString(g_mapMode108, mode).c_str());
    SetItemText(row, 9, OrDashes(view->GetVeryFirstSeen().Text()));
    return true;
}

// Reached from the member's BecomeInvisible and from its destructor. Afterwards the view has no
// list reference and can be shown again.
void CListviewRAPD::DeleteRow(CScannedAPView* view)
{
    DeleteViewRow(this, view);
}

void CListviewRAPD::RemoveUnselectedItems()
{
    RemoveUnselected<CScannedAPView>(this, "CListviewRAPD::RemoveUnselectedItems");
}

// The callback casts its third argument back to this class, so it fits only a sort whose list is a
// CListviewRAPD.
void CListviewRAPD::Sort()
{
    SortItems(gCbCompare, -1, false);
}

int CALLBACK CListviewRAPD::gCbCompare(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewRAPD* self = reinterpret_cast<const CListviewRAPD*>(list);
    const CScannedAPView* x = reinterpret_cast<const CScannedAPView*>(a);
    const CScannedAPView* y = reinterpret_cast<const CScannedAPView*>(b);
    // A missing object makes the pair count as equal.
    if (!self || !x || !y)
        return 0;
    auto text = [](const CScannedAPView* v, uint32_t slot) { return xWlanValueString(v->GetCurrent(slot)); };
    auto number = [](const CScannedAPView* v, uint32_t slot) {
        return static_cast<int64_t>(xWlanValueNumber(v->GetCurrent(slot)));
    };
    // Column 0 follows the image: an access point without encryption gets key 0 whatever its
    // folder, just as xWlanScannedAPImage gives it the red picture without asking for the
    // classification.
    auto key = [&](const CScannedAPView* v) { return number(v, SCAN_ENCRYPTION) ? Classification(*v) : 0; };
    int result = 0;
    switch (self->GetSortColumn()) {
    case 0: result = Difference(key(x), key(y)); break;
    case 1: result = Difference(x->GetVeryLastSeen().Get(), y->GetVeryLastSeen().Get()); break;
    case 2: result = CompareText(text(x, SCAN_IDENT), text(y, SCAN_IDENT)); break;
    // Compares the views' keys, not the texts in the cells.
    case 3: result = CompareText(x->GetKey(), y->GetKey()); break;
    case 4: result = CompareText(text(x, SCAN_SSID), text(y, SCAN_SSID)); break;
    case 5: result = CompareText(text(x, SCAN_BAND), text(y, SCAN_BAND)); break;
    // Compared as numbers, channel 6 comes before 11; as texts, "11" would come first.
    case 6: result = Difference(number(x, SCAN_CHANNEL), number(y, SCAN_CHANNEL)); break;
    case 7: result = Difference(number(x, SCAN_ENCRYPTION), number(y, SCAN_ENCRYPTION)); break;
    case 8: result = Difference(number(x, SCAN_MODE108), number(y, SCAN_MODE108)); break;
    case 9: result = Difference(x->GetVeryFirstSeen().Get(), y->GetVeryFirstSeen().Get()); break;
    default: result = 0;
    }
    // Negating reverses the order for direction 1 and leaves equal pairs equal. Missing texts,
    // first in ascending order, therefore come last in descending order.
    return self->GetSortDirection() == 1 ? -result : result;
}

// --- seen clients ---

CListviewRCD::CListviewRCD(HWND parent, HINSTANCE module, int id)
    : CListview(parent, module, id, false), m_module(module), m_images(m_hWnd, "CListviewRCD::CListviewRCD")
{
    InsertColumns();
}

bool CListviewRCD::CanDrop(HWND tree, HTREEITEM source, HTREEITEM target)
{
    CTreeviewGroups* groups = dynamic_cast<CTreeviewGroups*>(CControl::FromWindow(tree));
    return groups && groups->IsDropTargetValid(source, target, false);
}

// The template argument must match what InsertRow stored as lParam, here CSeenClientView; the
// folder type GROUP_RCD goes with it.
void CListviewRCD::MoveSelectedItems(HWND tree, HTREEITEM target)
{
    MoveSelected<CSeenClientView>(this, tree, target, GROUP_RCD, "CListviewRCD::MoveSelectedItems",
                                  "Missing client object!");
}

void CListviewRCD::InsertColumns()
{
    InsertColumnsOf(this, m_module, kClientColumns);
}

int CListviewRCD::InsertRow(CSeenClientView* view)
{
    int row = InsertViewRow(this, view);
    if (row >= 0)
        UpdateSeenClient(view);
    return row;
}

bool CListviewRCD::UpdateSeenClient(CSeenClientView* view)
{
    // The row is searched anew on each call, because sorting moves rows while the lParam stays
    // with its row.
    int row = view ? FindItemByLParam(reinterpret_cast<LPARAM>(view)) : -1;
    if (row < 0)
        return false;
    SetImage(this, row, xWlanSeenClientImage(*view));
    SetItemText(row, 1, OrDashes(view->GetVeryLastSeen().Text()));
    char mac[128];
    if (xDlgMacText(view->GetCurrent(SEEN_MAC), mac, sizeof mac, true))
        SetItemText(row, 2, mac);
    SetItemText(row, 3, xWlanValueString(view->GetCurrent(SEEN_SSID)).c_str());
    SetItemText(row, 4, OrDashes(view->GetVeryFirstSeen().Text()));
    return true;
}

void CListviewRCD::DeleteRow(CSeenClientView* view)
{
    DeleteViewRow(this, view);
}

void CListviewRCD::RemoveUnselectedItems()
{
    RemoveUnselected<CSeenClientView>(this, "CListviewRCD::RemoveUnselectedItems");
}

void CListviewRCD::Sort()
{
    SortItems(gCbCompare, -1, false);
}

int CALLBACK CListviewRCD::gCbCompare(LPARAM a, LPARAM b, LPARAM list)
{
    const CListviewRCD* self = reinterpret_cast<const CListviewRCD*>(list);
    const CSeenClientView* x = reinterpret_cast<const CSeenClientView*>(a);
    const CSeenClientView* y = reinterpret_cast<const CSeenClientView*>(b);
    if (!self || !x || !y)
        return 0;
    int result = 0;
    switch (self->GetSortColumn()) {
    // Orders by the classification number alone; no encryption key comes in, just as in the client
    // image.
    case 0: result = Difference(Classification(*x), Classification(*y)); break;
    case 1: result = Difference(x->GetVeryLastSeen().Get(), y->GetVeryLastSeen().Get()); break;
    case 2: result = CompareText(x->GetKey(), y->GetKey()); break;
    case 3:
        result = CompareText(xWlanValueString(x->GetCurrent(SEEN_SSID)), xWlanValueString(y->GetCurrent(SEEN_SSID)));
        break;
    case 4: result = Difference(x->GetVeryFirstSeen().Get(), y->GetVeryFirstSeen().Get()); break;
    default: result = 0;
    }
    return self->GetSortDirection() == 1 ? -result : result;
}

// --- details ---

void CScannedAPView::WriteDetailsHTML(CMLWriter* writer, HINSTANCE module) const
{
    // The heading flag and the loop use the same record count, so the heading row appears exactly
    // when at least one record follows.
    DetailsStart(writer, module, "width: 100%", GetRecords().GetCount() > 0, kAPDetails);
    for (uint32_t i = 0; i < GetRecords().GetCount(); ++i) {
        const CScannedAPData* record = GetRecords().At(i);
        writer->OpenElement("tr");
        RecordCells(writer, *record, SCAN_SIGNAL);
        // Noise is the last cell, so a record with 0 can leave it out without shifting the others.
        // The signed 32-bit cast restores a negative level held as unsigned: 4294967201 is written
        // as -95 dBm.
        if (int32_t noise = static_cast<int32_t>(xWlanValueNumber(record->GetValue(SCAN_NOISE)))) {
            char text[32];
            std::snprintf(text, sizeof text, "%i dBm", static_cast<int>(noise));
            Cell(writer, text);
        }
        writer->CloseElement();
    }
    DetailsEnd(writer);
}

void CSeenClientView::WriteDetailsHTML(CMLWriter* writer, HINSTANCE module) const
{
    // No noise cell is added here, so each row has the four cells that kClientDetails names.
    DetailsStart(writer, module, ";width: 100%", GetRecords().GetCount() > 0, kClientDetails);
    for (uint32_t i = 0; i < GetRecords().GetCount(); ++i) {
        writer->OpenElement("tr");
        RecordCells(writer, *GetRecords().At(i), SEEN_SIGNAL);
        writer->CloseElement();
    }
    DetailsEnd(writer);
}

// --- members ---

bool CGroupRAPDMember::StoreInfoScannedAP(CXMLWriter* writer) const
{
    // A member that has lost its view writes nothing and still reports success, because false
    // would end the folder's loop in StoreInfoScannedAPs.
    if (!GetView())
        return true;
    GetView()->StoreInfoScannedAP(writer);
    return true;
}

bool CGroupRCDMember::StoreInfoSeenClient(CXMLWriter* writer) const
{
    if (!GetView())
        return true;
    GetView()->StoreInfoSeenClient(writer);
    return true;
}

bool CGroupRAPD::StoreInfoScannedAPs(CXMLWriter* writer)
{
    for (uint32_t i = 0; i < GetMembers()->GetCount(); ++i) {
        // The first cast names the common base, and the dynamic_cast then picks out the
        // access-point members. Members of another kind are passed over.
        auto* member = dynamic_cast<CGroupRAPDMember*>(static_cast<CGroupMemberCommon*>(GetMembers()->GetAt(i)));
        if (member && !member->StoreInfoScannedAP(writer))
            return false;
    }
    return true;
}

bool CGroupRCD::StoreInfoSeenClients(CXMLWriter* writer)
{
    for (uint32_t i = 0; i < GetMembers()->GetCount(); ++i) {
        auto* member = dynamic_cast<CGroupRCDMember*>(static_cast<CGroupMemberCommon*>(GetMembers()->GetAt(i)));
        // The first failure ends the walk, so the members after it are not written.
        if (member && !member->StoreInfoSeenClient(writer))
            return false;
    }
    return true;
}

CGroupRAPDMember* CListGroupMember::AddGroupMemberRAPD(HWND owner, CScannedAPView* view, CListviewRAPD* listView)
{
    CGroupRAPDMember* member = new CGroupRAPDMember(owner, view, listView);
    // Callers have to test for null, the result when AddMember reports failure.
    return AddMember(member) ? member : nullptr;
}

CGroupRCDMember* CListGroupMember::AddGroupMemberRCD(HWND owner, CSeenClientView* view, CListviewRCD* listView)
{
    CGroupRCDMember* member = new CGroupRCDMember(owner, view, listView);
    return AddMember(member) ? member : nullptr;
}

CGroupRAPDMember* CGroupCommon::AddGroupMemberRAPD(HWND owner, CScannedAPView* view, CListviewRAPD* listView)
{
    // The downcast relies on AddGroupMember returning the member it was given, or null.
    return static_cast<CGroupRAPDMember*>(AddGroupMember(new CGroupRAPDMember(owner, view, listView)));
}

CGroupRCDMember* CGroupCommon::AddGroupMemberRCD(HWND owner, CSeenClientView* view, CListviewRCD* listView)
{
    return static_cast<CGroupRCDMember*>(AddGroupMember(new CGroupRCDMember(owner, view, listView)));
}

// --- the collector folders ---

// The folder may go before its list's entries (window closing, detection switched off); their
// removal then must not count into it.
CGroupRAPDCollector::~CGroupRAPDCollector()
{
    auto* list = static_cast<CListScannedAPs*>(scannedAPs);
    // Another folder may have registered itself in the meantime; a folder clears the entry only
    // while it is still its own.
    if (list && list->GetCollector() == this)
        list->SetCollector(nullptr);
}

CGroupRCDCollector::~CGroupRCDCollector()
{
    auto* list = static_cast<CListSeenClients*>(seenClients);
    if (list && list->GetCollector() == this)
        list->SetCollector(nullptr);
}

// The sort flag is not used, since the access-point list is shown with the list view alone; the
// client list below does take the flag.
void CGroupRAPDCollector::BecomeVisible(bool)
{
    if (CListScannedAPs* list = static_cast<CListScannedAPs*>(scannedAPs)) {
        // Registered before showing, so the list already has its collector folder while its
        // entries appear.
        list->SetCollector(this);
        list->BecomeVisible(static_cast<CListviewRAPD*>(listView));
    }
}

// Hiding does not unregister the collector folder; that is left to the destructor.
void CGroupRAPDCollector::BecomeInvisible()
{
    if (CListScannedAPs* list = static_cast<CListScannedAPs*>(scannedAPs))
        list->BecomeInvisible();
}

void CGroupRCDCollector::BecomeVisible(bool sort)
{
    if (CListSeenClients* list = static_cast<CListSeenClients*>(seenClients)) {
        list->SetCollector(this);
        list->BecomeVisible(static_cast<CListviewRCD*>(listView), sort);
    }
}

void CGroupRCDCollector::BecomeInvisible()
{
    if (CListSeenClients* list = static_cast<CListSeenClients*>(seenClients))
        list->BecomeInvisible();
}
