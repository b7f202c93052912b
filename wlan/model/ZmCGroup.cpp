// Folders, members and the folder tree of the WLAN edition.
#include "wlan/model/ZmCGroup.h"

#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/ZmCore_res.h"
#include "util/uresource.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "wlan/model/ZmCData.h"
#include "wlan/model/ZmCGroup_res.h"

// Keeps a tree of folders whose members stand for devices and detection results. A bound tree item
// holds an item object that points at its folder, and the folder points back at that object to
// show its member count and alias. The folder owns a list of members, and each member added gets a
// pointer back to its folder. Calls such as storing or showing run from the tree to the folder,
// then to its list and its members, and the storing calls stop at the first failure. A folder has
// to be bound to an item before its count or alias can be shown.
UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

namespace {

// The characters a folder name never holds.
const char kBadNameChars[] = "\\/:*?\"<>|;";

// Compares a whole name with the first n characters of b, which need not end there: for b
// "Lab\East" and n 3, "lab" matches and "Labor" fails on its length. Case is ignored by the rules
// of the user's locale.
bool SameText(const char* a, const char* b, size_t n)
{
    return std::strlen(a) == n &&
           CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, static_cast<int>(n), b, static_cast<int>(n)) ==
               CSTR_EQUAL;
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// Read position in a memory block while it is streamed into a rich edit control. The data is
// borrowed, and left counts the bytes not yet handed over.
struct StreamState {
    const char* data;
    DWORD left;
};

// Hands out the next piece and moves the position on. With 10000 bytes and requests of 4096 the
// calls give 4096, 4096, 1808 and then 0, which tells the control that the stream has ended.
DWORD CALLBACK StreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    StreamState* s = reinterpret_cast<StreamState*>(cookie);
    DWORD n = wanted > 0 && static_cast<DWORD>(wanted) < s->left ? static_cast<DWORD>(wanted) : s->left;
    std::memcpy(buffer, s->data, n);
    s->data += n;
    s->left -= n;
    *given = static_cast<LONG>(n);
    // Zero means no error; any other value would abort the streaming.
    return 0;
}

}  // namespace

// --- members ---

CGroupMemberCommon::CGroupMemberCommon(HWND owner, const char* name) : m_owner(owner), m_name(xWlanStrDup(name ? name : ""))
{
}

CGroupMemberCommon::~CGroupMemberCommon()
{
    std::free(m_name);
}

// Null counts as an empty name. When memory runs out the old name stays.
void CGroupMemberCommon::SetName(const char* name)
{
    if (!name)
        name = "";
    size_t n = std::strlen(name);
    // A name no longer than the present one is written into the same buffer. The limit is the
    // current text and not the allocated size, so after "Hall 12" was cut to "Hall", setting "Hall
    // 12" allocates again.
    if (m_name && n <= std::strlen(m_name)) {
        // memmove, because name may point into m_name itself.
        std::memmove(m_name, name, n + 1);
        return;
    }
    // The copy is made before the old buffer is freed, since name may lie in that buffer and a
    // failed copy must leave the member with a name.
    if (char* copy = xWlanStrDup(name)) {
        std::free(m_name);
        m_name = copy;
    }
}

// Fallback for members that have no values to give; reaching it is traced as a wrong call.
VarValue* CGroupMemberCommon::GetValue(int, int, int)
{
    XTRACE("CGroupMemberCommon::GetValue", "Don't use it!");
    return nullptr;
}

// A member has no classification of its own but reads its folder's, so moving the folder to
// another classification changes the answer for all its members. Without a folder it is
// GROUP_CLASS_NONE.
int32_t CGroupMemberCommon::GetGroupClassification() const
{
    if (!m_group) {
        XTRACE("CGroupMemberCommon::GetGroupClassification", "Missing group!");
        return GROUP_CLASS_NONE;
    }
    return m_group->GetClassification();
}

// False as well for a member without a folder, for instance after DetachGroupMember.
bool CGroupMemberCommon::InShownFolder() const
{
    return m_group && m_group->IsVisible();
}

// Destroy function of the member lists. The pointer must have been stored as CGroupMemberCommon*,
// because the cast from void* adjusts nothing.
void CGroupMemberCommon::gCbDeleteGroupMember(void* member)
{
    if (!member) {
        XTRACE("CGroupMemberCommon::gCbDeleteGroupMember", "Missing group member!");
        return;
    }
    delete static_cast<CGroupMemberCommon*>(member);
}

// List compare with the member first and the searched device second; 0 means found. The list holds
// base pointers, so the void pointer goes back to the base first, and only the dynamic cast tells
// whether the member stands for a device. Any other member is traced and never matches.
int CGroupMemberDevice::gCbCompareGroupMember(const void* member, const void* device, uint32_t)
{
    const CGroupMemberDevice* d =
        dynamic_cast<const CGroupMemberDevice*>(static_cast<const CGroupMemberCommon*>(member));
    if (!d) {
        XTRACE("CGroupMemberDevice::gCbCompareGroupMember", "Missing group member!");
        return 1;
    }
    return d->GetDevice() == device ? 0 : 1;
}

CListGroupMember::CListGroupMember()
{
    // Makes the list the owner: a member removed from it is deleted unless Detach takes it out.
    xUtilListSetDestroyFn(m_list, CGroupMemberCommon::gCbDeleteGroupMember);
}

// Takes ownership in every case. When the append fails the member is deleted here, so the caller
// must not touch it after false.
bool CListGroupMember::AddMember(CGroupMemberCommon* member)
{
    if (member && xUtilListAppend(m_list, member))
        return true;
    delete member;
    return false;
}

// Takes the member out alive. The destroy function is off during the removal and set again whether
// or not the member was found; otherwise later removals would leak. After true the caller owns the
// member.
bool CListGroupMember::Detach(CGroupMemberCommon* member)
{
    xUtilListSetDestroyFn(m_list, nullptr);
    bool removed = xUtilListRemove(m_list, member, 0) != 0;
    xUtilListSetDestroyFn(m_list, CGroupMemberCommon::gCbDeleteGroupMember);
    return removed;
}

// Unlike Detach this leaves the destroy function in place, so the member is deleted and pointers
// to it become invalid.
bool CListGroupMember::Delete(CGroupMemberCommon* member)
{
    return xUtilListRemove(m_list, member, 0) != 0;
}

CGroupMemberCommon* CListGroupMember::FindByDevice(const CDevCommon* device) const
{
    // the device compare is installed for the search only
    xUtilListSetCompareFn(m_list, CGroupMemberDevice::gCbCompareGroupMember);
    // Here the key is a device and not a member, which only the compare function installed above
    // can match. It is taken off again because Detach and Delete search the same list with the
    // member itself as key.
    void* found = xUtilListFind(m_list, device, 0);
    xUtilListSetCompareFn(m_list, nullptr);
    return static_cast<CGroupMemberCommon*>(found);
}

// The member in the last node is called with true and the others with false, so a member can tell
// when the run through the list is complete.
void CListGroupMember::BecomeVisible()
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (!n->data)
            XTRACE("CListGroupMember::BecomeVisible", "Missing group member!");
        else
            static_cast<CGroupMemberCommon*>(n->data)->BecomeVisible(n->next == nullptr);
    }
}

void CListGroupMember::BecomeInvisible()
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (n->data)
            static_cast<CGroupMemberCommon*>(n->data)->BecomeInvisible();
    }
}

// Writes the members in list order and ends at the first one that fails; what was written before
// stays in the writer. An empty list succeeds.
bool CListGroupMember::StoreInfoDevices(CXMLWriter* writer, const char* path)
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (n->data && !static_cast<CGroupMemberCommon*>(n->data)->StoreInfoDevice(writer, path))
            return false;
    }
    return true;
}

bool CListGroupMember::StoreInfoWLCs(CXMLWriter* writer)
{
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next) {
        if (n->data && !static_cast<CGroupMemberCommon*>(n->data)->WriteSettingsXML(writer))
            return false;
    }
    return true;
}

// --- folders ---

bool CGroupCommon::StoreInfoWLCs(CXMLWriter* writer)
{
    return m_members->StoreInfoWLCs(writer);
}

CGroupCommon::CGroupCommon(int32_t type, int32_t classification, bool system)
    : m_members(new CListGroupMember()), m_type(type), m_classification(classification), m_system(system ? 1 : 0)
{
}

CGroupCommon::~CGroupCommon()
{
    delete m_members;
}

CGroupMemberCommon* CGroupCommon::FindMember(const CDevCommon* device) const
{
    return m_members->FindByDevice(device);
}

// A folder with members leaves the writing to them and gives them its path. An empty one without
// subfolders writes a "Group" with nothing but the path, as no other entry would mention it. An
// empty one with subfolders writes nothing, since its path is the beginning of theirs.
bool CGroupCommon::StoreInfoDevices(CXMLWriter* writer, const char* path, bool hasSubFolders)
{
    if (m_members->GetCount() > 0)
        return m_members->StoreInfoDevices(writer, path);
    if (!hasSubFolders) {
        writer->OpenElement("Group");
        writer->AddElement("Path", path);
        writer->CloseElement();
    }
    return true;
}

// Asks the members in order and stops at the first refusal: if the second of three refuses, the
// third is not asked and the result is false. A folder without members returns flag unchanged.
bool CGroupCommon::ActivateRD(const CRogueSettings* settings, bool flag)
{
    bool result = flag;
    for (uint32_t i = 0; i < m_members->GetCount(); ++i) {
        auto* member = static_cast<CGroupMemberCommon*>(m_members->GetAt(i));
        result = member && member->ActivateRD(settings);
        if (!result)
            break;
    }
    return result;
}

void CGroupCommon::BecomeVisible(bool)
{
    // The flag is set before the members are told, so InShownFolder already answers true while
    // they react.
    m_visible = true;
    m_members->BecomeVisible();
}

void CGroupCommon::BecomeInvisible()
{
    // Cleared first for the same reason: members asking InShownFolder during the call find the
    // folder hidden.
    m_visible = false;
    m_members->BecomeInvisible();
}

// Returns the member, or null when it could not be added; by then it has been deleted. The folder
// pointer is set before the append because afterwards the member may be gone.
CGroupMemberCommon* CGroupCommon::AddGroupMember(CGroupMemberCommon* member)
{
    if (member)
        member->SetGroup(this);
    if (!m_members->AddMember(member))
        return nullptr;
    SetCTreeviewItemNumberOfMembers();
    return member;
}

// Like AddGroupMember but without a result, so the caller does not learn whether the member is
// still alive.
void CGroupCommon::InsertGroupMember(CGroupMemberCommon* member)
{
    if (!member)
        return;
    member->SetGroup(this);
    m_members->AddMember(member);
    SetCTreeviewItemNumberOfMembers();
}

// The member survives and belongs to the caller after true. Its folder pointer is cleared only
// then; after false it keeps the one it had.
bool CGroupCommon::DetachGroupMember(CGroupMemberCommon* member)
{
    bool detached = m_members->Detach(member);
    if (detached)
        member->SetGroup(nullptr);
    SetCTreeviewItemNumberOfMembers();
    return detached;
}

// Deletes the member itself and not just its entry, then refreshes the count at the tree item.
void CGroupCommon::DeleteGroupMember(CGroupMemberCommon* member)
{
    if (!m_members) {
        XTRACE("CGroupCommon::DeleteGroupMember", "Missing list of group members!");
        return;
    }
    m_members->Delete(member);
    SetCTreeviewItemNumberOfMembers();
}

// A negative count stands for the real number of members; a value from 0 up is shown as given. A
// folder that is not bound to a tree item only leaves a trace.
void CGroupCommon::SetCTreeviewItemNumberOfMembers(int count)
{
    if (!m_item) {
        XTRACE("CGroupCommon::SetCTreeviewItemNumberOfMembers", "Missing treeview item object!");
        return;
    }
    m_item->SetCount(count < 0 ? static_cast<int>(m_members->GetCount()) : count);
}

void CGroupCommon::SetCTreeviewItemAlias(const char* alias)
{
    if (!m_item) {
        XTRACE("CGroupCommon::SetCTreeviewItemAlias", "Missing treeview item object!");
        return;
    }
    m_item->SetAlias(alias);
}

// --- detection info ---

void CRDInfo::Show(CEdittextRDInfo* control)
{
    // Showing the text again in the control it was last put into is skipped, which saves streaming
    // the resource once more.
    if (!control || control == m_control)
        return;
    m_control = control;
    control->InfoInsert(this);
}

bool CEdittextRDInfo::InfoInsert(const CRDInfo* info)
{
    if (!info) {
        XTRACE("CEdittextRDInfo::InfoInsert", "Missing information!");
        return false;
    }
    DWORD size = 0;
    const void* data = xUtilLoadRcData(nullptr, MAKEINTRESOURCEA(info->GetResourceId()), &size);
    if (!data) {
        XTRACE("CEdittextRDInfo::InfoInsert", "Missing resource!");
        return false;
    }
    // The state may live on the stack because SendMessage returns only when the streaming is over.
    StreamState state{static_cast<const char*>(data), size};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&state);
    stream.pfnCallback = StreamIn;
    // Without SFF_SELECTION the stream replaces the whole content of the control. The result of
    // the message is not looked at, so true means that the resource was found and handed over.
    SendMessageA(GetHwnd(), EM_STREAMIN, SF_RTF | SFF_PLAINRTF, reinterpret_cast<LPARAM>(&stream));
    return true;
}

CGroupRDInfo::~CGroupRDInfo()
{
    delete m_info;
}

void CGroupRDInfo::BecomeVisible(bool)
{
    if (m_info)
        m_info->Show(m_control);
}

// Ends the link to the control, so that Show can be asked again when the folder is next selected.
void CGroupRDInfo::BecomeInvisible()
{
    if (m_info)
        m_info->Detach();
}

// --- the tree ---

CTreeviewGroups::CTreeviewGroups(HWND parent, HINSTANCE instance, int id)
    : CZmTreeview(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_EDITLABELS | TVS_HASBUTTONS |
                      (LOBYTE(LOWORD(GetVersion())) >= 6 ? TVS_FULLROWSELECT | TVS_TRACKSELECT
                                                         : TVS_HASLINES | TVS_LINESATROOT),
                  parent, instance, id, gCbCompareItems)
{
}

// The root carries the product name and is bound at once. If binding fails the item is still
// returned, with the reason traced.
HTREEITEM CTreeviewGroups::InsertGroupRoot(CGroupCommon* group)
{
    char name[128];
    xUtilLoadString(nullptr, IDS_PRODUCT_NAME_WLAN, name, sizeof name);
    HTREEITEM item = InsertItemRoot(0, true, name, GROUP_IMAGE, GROUP_IMAGE_SELECTED, group);
    if (item)
        BindGroup(group, item);
    return item;
}

// An empty or null name becomes the text for a new folder. Without after the item goes in by name
// order. Returns null only when the tree refused the item.
HTREEITEM CTreeviewGroups::InsertGroup(CGroupCommon* group, const char* name, HTREEITEM parent, HTREEITEM after)
{
    char fallback[128];
    if (!name || !name[0]) {
        xUtilLoadString(nullptr, IDS_WLAN_NEW_GROUP, fallback, sizeof fallback);
        name = fallback;
    }
    HTREEITEM item = InsertItem(0, true, name, GROUP_IMAGE, GROUP_IMAGE_SELECTED, group, parent,
                                after ? after : TVI_SORT);
    if (!item)
        return nullptr;
    // Posted and not sent, so the window handles it after BindGroup below has run; gCbCompareItems
    // needs the folder at the item.
    PostMessageA(GetParent(m_hWnd), WM_APP_SORTTREEVIEW, 0, reinterpret_cast<LPARAM>(GetParentItem(item)));
    BindGroup(group, item);
    return item;
}

// Puts the item behind its siblings and asks for no sorting, so the order of the calls is the
// order in the tree.
HTREEITEM CTreeviewGroups::AppendGroup(CGroupCommon* group, const char* name, HTREEITEM parent)
{
    HTREEITEM item = InsertItem(0, true, name, GROUP_IMAGE, GROUP_IMAGE_SELECTED, group, parent, TVI_LAST);
    if (item)
        BindGroup(group, item);
    return item;
}

// Links both ways: the item's object leads to the folder, which GetGroup relies on, and the folder
// keeps the object for its count and alias. On false neither side was changed.
bool CTreeviewGroups::BindGroup(CGroupCommon* group, HTREEITEM item)
{
    if (!group) {
        XTRACE("CTreeviewGroups::BindGroup", "Missing group!");
        return false;
    }
    CTreeviewItem* obj = GetItemObject(item);
    if (!obj) {
        XTRACE("CTreeviewGroups::BindGroup", "Missing treeview item object!");
        return false;
    }
    obj->SetLParam(group);
    group->SetTreeItem(obj);
    return true;
}

// Walks down one level per path element, with either slash as separator and without regard to
// case. The root is not part of the path: "\Hall\North/Lab" starts at the root's child "Hall", and
// an empty or null path gives the root. Null as soon as one element has no match; among equal
// names the first sibling wins.
HTREEITEM CTreeviewGroups::FindGroupItem(const char* path) const
{
    HTREEITEM item = GetRootItem();
    const char* p = path ? path : "";
    while (item && *p) {
        while (*p == '\\' || *p == '/')
            ++p;
        size_t n = std::strcspn(p, "\\/");
        // Nothing after the separators, as in "Hall\", so the item reached so far is the result.
        if (n == 0)
            break;
        HTREEITEM found = nullptr;
        for (HTREEITEM h = Next(m_hWnd, item, TVGN_CHILD); h && !found; h = Next(m_hWnd, h, TVGN_NEXT)) {
            CTreeviewItem* obj = GetItemObject(h);
            // GetName gives two forms of an item's name, and a path element may match either.
            if (obj && (SameText(obj->GetName(false), p, n) || SameText(obj->GetName(true), p, n)))
                found = h;
        }
        item = found;
        p += n;
    }
    return item;
}

// Finds or makes the folder at path. For "Hall\North\Lab" with only "Hall" present, items for
// "North" and "Lab" are inserted, but only "Lab" gets a folder; "North" stays without one until it
// is asked for itself. An existing folder of another type gives null and is left as it is.
CGroupCommon* CTreeviewGroups::GetCreateGroup(const char* path, int32_t type)
{
    HTREEITEM item = FindGroupItem(path);
    if (!item) {
        // the part that exists, then one item per missing element
        item = GetRootItem();
        const char* p = path ? path : "";
        while (item && *p) {
            while (*p == '\\' || *p == '/')
                ++p;
            size_t n = std::strcspn(p, "\\/");
            if (n == 0)
                break;
            // Everything from the start of the path to the end of this element, "Hall" and then
            // "Hall\North", because FindGroupItem searches from the root each time.
            std::string prefix(path, static_cast<size_t>(p - path) + n);
            HTREEITEM child = FindGroupItem(prefix.c_str());
            if (!child) {
                child = InsertItem(0, true, std::string(p, n).c_str(), GROUP_IMAGE, GROUP_IMAGE_SELECTED, nullptr,
                                   item, TVI_SORT);
                if (child)
                    PostMessageA(GetParent(m_hWnd), WM_APP_SORTTREEVIEW, 0, reinterpret_cast<LPARAM>(item));
            }
            item = child;
            p += n;
        }
        if (!item)
            return nullptr;
    }
    CGroupCommon* group = GetGroup(item);
    if (group) {
        if (group->GetType() != type) {
            XTRACE("CTreeviewGroups::GetCreateGroup", "Incompatible group types!");
            return nullptr;
        }
        return group;
    }
    switch (type) {
    case GROUP_AP: group = new CGroupZw(); break;
    case GROUP_WLC: group = new CGroupWLC(); break;
    case GROUP_RAPD:
    case GROUP_RCD: {
        int32_t classification = GROUP_CLASS_NONE;
        // A new detection folder takes the classification of the nearest item above that has a
        // folder; items in between without one are passed over.
        for (HTREEITEM h = GetParentItem(item); h; h = GetParentItem(h)) {
            if (CGroupCommon* above = GetGroup(h)) {
                classification = above->GetClassification();
                break;
            }
        }
        group = type == GROUP_RAPD ? static_cast<CGroupCommon*>(new CGroupRAPD(classification, false))
                                   : new CGroupRCD(classification, false);
        break;
    }
    default: XTRACE("CTreeviewGroups::GetCreateGroup", "Unsupported group type!"); return nullptr;
    }
    BindGroup(group, item);
    return group;
}

CGroupCommon* CTreeviewGroups::GetGroup(HTREEITEM item) const
{
    return static_cast<CGroupCommon*>(GetItemData(item));
}

CGroupCommon* CTreeviewGroups::GetRootGroup() const
{
    HTREEITEM root = GetRootItem();
    return root ? GetGroup(root) : nullptr;
}

// Searches the whole tree in depth order, so the cost grows with the number of items.
HTREEITEM CTreeviewGroups::FindGroupTreeItem(const CGroupCommon* group) const
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        if (GetGroup(h) == group)
            return h;
    }
    return nullptr;
}

// Null means the selected item. The text is allocated and the caller releases it with free; null
// when there is no such item.
char* CTreeviewGroups::GetPath(const CGroupCommon* group) const
{
    HTREEITEM item = group ? FindGroupTreeItem(group) : Next(m_hWnd, nullptr, TVGN_CARET);
    if (!item)
        return nullptr;
    CGroupCommon* g = GetGroup(item);
    return GetItemPath(item, g && g->GetType() != GROUP_AP);
}

// Goes through the folders until one holds the device. A null device gives the selected folder's
// path, and the cast picks the overload for folders.
char* CTreeviewGroups::GetPath(const CDevCommon* device) const
{
    if (!device)
        return GetPath(static_cast<const CGroupCommon*>(nullptr));
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        CGroupCommon* g = GetGroup(h);
        if (g && g->FindMember(device))
            return GetItemPath(h, g->GetType() != GROUP_AP);
    }
    XTRACE("CTreeviewGroups::GetPath", "The device %p should be in any group!", static_cast<const void*>(device));
    return nullptr;
}

CGroupMemberCommon* CTreeviewGroups::FindGroupMember(const CDevCommon* device) const
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        CGroupCommon* g = GetGroup(h);
        if (CGroupMemberCommon* m = g ? g->FindMember(device) : nullptr)
            return m;
    }
    return nullptr;
}

// Deletes the member through its own folder, which also brings the count at the tree item up to
// date. An unknown device changes nothing.
void CTreeviewGroups::DeleteGroupMember(const CDevCommon* device)
{
    CGroupMemberCommon* member = FindGroupMember(device);
    if (member && member->GetGroup())
        member->GetGroup()->DeleteGroupMember(member);
}

void CTreeviewGroups::DeleteItemPath(const char* path)
{
    HTREEITEM item = FindGroupItem(path);
    // The root has no parent and is never deleted here; an empty path would otherwise name it.
    if (item && GetParentItem(item))
        CTreeview::DeleteItem(nullptr, item);
}

// An item highlighted as drop target goes before the selected one. System folders stay, and so do
// items without a folder, because IsGroupSystem counts them as system.
void CTreeviewGroups::DeleteGroup()
{
    HTREEITEM item = Next(m_hWnd, nullptr, TVGN_DROPHILITE);
    if (!item)
        item = Next(m_hWnd, nullptr, TVGN_CARET);
    if (!item || IsGroupSystem(item))
        return;
    char kind[64];
    xUtilLoadString(nullptr, IDS_WLAN_GROUP_WORD, kind, sizeof kind);
    CTreeview::DeleteItem(kind, item);
}

void CTreeviewGroups::RenameItem(HTREEITEM item)
{
    if (!item)
        item = Next(m_hWnd, nullptr, TVGN_CARET);
    if (item && !IsGroupSystem(item))
        CTreeview::RenameItem(item);
}

// A result of 1 tells the tree not to edit the label. The message with TRUE also closes an edit
// control that is already open and drops its text.
LRESULT CTreeviewGroups::BeginLabelEdit(const NMTVDISPINFOA* info)
{
    if (IsGroupSystem(info->item.hItem)) {
        SendMessageA(m_hWnd, TVM_ENDEDITLABELNOW, TRUE, 0);
        return 1;
    }
    LRESULT refused = CTreeview::BeginLabelEdit(info, gEditProc);
    if (refused == 1)
        SendMessageA(m_hWnd, TVM_ENDEDITLABELNOW, TRUE, 0);
    return refused;
}

LRESULT CTreeviewGroups::EndLabelEdit(const NMTVDISPINFOA* info)
{
    // Zero makes the tree keep the old label.
    if (IsGroupSystem(info->item.hItem))
        return 0;
    return CTreeview::EndLabelEdit(info);
}

namespace {

// Pastes the clipboard's text without the characters a folder name must not hold (a beep
// when some were dropped).
void PasteName(HWND edit)
{
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(edit))
        return;
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            // Copied while the memory is locked, because the handle belongs to the clipboard and
            // must not be used after CloseClipboard.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    std::string name;
    for (char c : text) {
        // Line breaks are dropped too, so a name copied with its line end pastes as one line,
        // though with a beep.
        if (c != '\r' && c != '\n' && !std::strchr(kBadNameChars, c))
            name += c;
    }
    if (name.size() != text.size())
        MessageBeep(MB_OK);
    // Replaces the selection as a normal paste does, and TRUE lets the user undo it.
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(name.c_str()));
}

}  // namespace

// Subclass procedure of the label's edit control: forbidden characters are kept out both when
// typed and when pasted.
LRESULT CALLBACK CTreeviewGroups::gEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                            DWORD_PTR)
{
    // Zero has to be excluded because strchr also finds the terminating null of the list; values
    // from 256 up cannot be in it.
    if (msg == WM_CHAR && wParam && wParam < 256 && std::strchr(kBadNameChars, static_cast<int>(wParam))) {
        MessageBeep(MB_OK);
        return 0;
    }
    if (msg == WM_PASTE) {
        PasteName(edit);
        return 0;
    }
    // The subclass has to go before the window does; the message itself is still passed on below.
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(edit, gEditProc, id);
    return DefSubclassProc(edit, msg, wParam, lParam);
}

// An item without a folder counts as system, so renaming, deleting and label editing leave it
// alone.
bool CTreeviewGroups::IsGroupSystem(HTREEITEM item) const
{
    CGroupCommon* group = GetGroup(item);
    if (!group) {
        XTRACE("CTreeviewGroups::IsGroupSystem", "Missing group!");
        return true;
    }
    return group->IsSystem();
}

// Both items need a folder of the same type, so an access point folder never lands among
// controllers. System folders are refused as source only with fullCheck. The base class has the
// last word.
bool CTreeviewGroups::IsDropTargetValid(HTREEITEM source, HTREEITEM target, bool fullCheck)
{
    if (!target)
        return false;
    CGroupCommon* from = GetGroup(source);
    if (!from) {
        XTRACE("CTreeviewGroups::IsDropTargetValid", "Missing source group!");
        return false;
    }
    if (fullCheck && from->IsSystem())
        return false;
    CGroupCommon* to = GetGroup(target);
    if (!to) {
        XTRACE("CTreeviewGroups::IsDropTargetValid", "Missing target group!");
        return false;
    }
    if (from->GetType() != to->GetType())
        return false;
    return CTreeview::IsDropTargetValid(source, target, fullCheck);
}

// Moves by copying: MoveItem builds the branch anew below target, then the old items are deleted.
// When the source item could not be inserted again, nothing is deleted.
void CTreeviewGroups::MoveBranch(HTREEITEM source, HTREEITEM target)
{
    CGroupCommon* to = GetGroup(target);
    if (!to) {
        XTRACE("CTreeviewGroups::MoveBranch", "Missing target group!");
        return;
    }
    if (!GetGroup(source)) {
        XTRACE("CTreeviewGroups::MoveBranch", "Missing source group!");
        return;
    }
    if (MoveItem(source, target, to->GetClassification()))
        CTreeview::DeleteItem(nullptr, source);
}

// Moves one item with its folder and its children below target; the new item, or null.
HTREEITEM CTreeviewGroups::MoveItem(HTREEITEM source, HTREEITEM target, int32_t classification)
{
    CGroupCommon* group = GetGroup(source);
    if (group) {
        // The target's classification goes to every folder moved, as the recursion hands the same
        // value down.
        group->SetClassification(classification);
        group->BecomeInvisible();
    }
    TVITEMA item{};
    item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    item.hItem = source;
    item.stateMask = static_cast<UINT>(-1);
    if (!SendMessageA(m_hWnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
        XTRACE("CTreeviewGroups::MoveItem", "TreeView_GetItem() failed!");
        return nullptr;
    }
    TVINSERTSTRUCTA ins{};
    ins.hParent = target;
    ins.hInsertAfter = TVI_FIRST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    ins.item.pszText = LPSTR_TEXTCALLBACKA;
    ins.item.iImage = item.iImage;
    ins.item.iSelectedImage = item.iSelectedImage;
    // Selection and drop highlight stay behind; other states, such as expanded, are carried over.
    ins.item.state = item.state & ~(TVIS_SELECTED | TVIS_DROPHILITED);
    ins.item.stateMask = static_cast<UINT>(-1);
    // The new item takes over the same object, so folder and members are neither copied nor made
    // again.
    ins.item.lParam = item.lParam;
    HTREEITEM moved = reinterpret_cast<HTREEITEM>(SendMessageA(m_hWnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!moved) {
        XTRACE("CTreeviewGroups::MoveItem", "Can't insert item into tree view!");
        return nullptr;
    }
    PostMessageA(GetParent(m_hWnd), WM_APP_SORTTREEVIEW, 0, reinterpret_cast<LPARAM>(target));
    // the old item gives its object up, so that deleting it deletes no folder
    TVITEMA clear{};
    clear.mask = TVIF_HANDLE | TVIF_PARAM;
    clear.hItem = source;
    clear.lParam = 0;
    SendMessageA(m_hWnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&clear));
    // The old children are still in place, as only their object was taken away, so stepping on to
    // the next sibling still works after a child has moved.
    for (HTREEITEM child = Next(m_hWnd, source, TVGN_CHILD); child; child = Next(m_hWnd, child, TVGN_NEXT))
        MoveItem(child, moved, classification);
    return moved;
}

bool CTreeviewGroups::StoreInfoDevices(CXMLWriter* writer)
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        CGroupCommon* group = GetGroup(h);
        if (!group || group->GetType() != GROUP_AP)
            continue;
        char* path = GetItemPath(h, false);
        // The last argument says whether the item has children; an empty folder uses it to decide
        // whether it must write its own path.
        bool ok = group->StoreInfoDevices(writer, path ? path : "", Next(m_hWnd, h, TVGN_CHILD) != nullptr);
        std::free(path);
        if (!ok)
            return false;
    }
    return true;
}

// Writes one "Group" with its path for each folder of the type, in tree order, and the folder's
// content inside it.
bool CTreeviewGroups::StoreGroups(CXMLWriter* writer, int32_t type)
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        CGroupCommon* group = GetGroup(h);
        if (!group || group->GetType() != type)
            continue;
        char* path = GetItemPath(h, true);
        writer->OpenElement("Group");
        writer->AddElement("Path", path ? path : "");
        std::free(path);
        bool ok = type == GROUP_WLC    ? group->StoreInfoWLCs(writer)
                  : type == GROUP_RAPD ? group->StoreInfoScannedAPs(writer)
                                       : group->StoreInfoSeenClients(writer);
        // Closed before the result is looked at, so the element is complete even when its content
        // failed.
        writer->CloseElement();
        if (!ok)
            return false;
    }
    return true;
}

bool CTreeviewGroups::StoreInfoWLCs(CXMLWriter* writer)
{
    return StoreGroups(writer, GROUP_WLC);
}

bool CTreeviewGroups::StoreInfoScannedAPs(CXMLWriter* writer)
{
    return StoreGroups(writer, GROUP_RAPD);
}

bool CTreeviewGroups::StoreInfoSeenClients(CXMLWriter* writer)
{
    return StoreGroups(writer, GROUP_RCD);
}

void CTreeviewGroups::ActivateRD(const CRogueSettings* settings)
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextItemDeep(h, true)) {
        CGroupCommon* group = GetGroup(h);
        // Only access point and controller folders are asked, and their results are not used: a
        // refusal in one folder does not keep the next from being asked.
        if (group && (group->GetType() == GROUP_AP || group->GetType() == GROUP_WLC))
            group->ActivateRD(settings, Next(m_hWnd, h, TVGN_CHILD) != nullptr);
    }
}

// Sort order of siblings. An item with a folder comes before one without, and a system folder on
// either side gives 0 without comparing names.
int CALLBACK CTreeviewGroups::gCbCompareItems(const CTreeviewItem* a, const CTreeviewItem* b, LPARAM)
{
    const CGroupCommon* ga = a ? static_cast<const CGroupCommon*>(a->GetLParam()) : nullptr;
    const CGroupCommon* gb = b ? static_cast<const CGroupCommon*>(b->GetLParam()) : nullptr;
    if (!ga || !gb) {
        XTRACE("CTreeviewGroups::gCbCompareItems", "Missing group!");
        return ga ? -1 : 1;
    }
    if (ga->IsSystem() || gb->IsSystem())
        return 0;
    UTIL_STRCMP_OPT options{1, 1, 10};
    return xUtilStrCmpNatural(a->GetName(false), b->GetName(false), &options);
}
