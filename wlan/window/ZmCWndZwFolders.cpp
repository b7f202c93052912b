// Fixed folders of the WLAN main window: the controller root and the two rogue-detection roots
// with their classification folders, their aliases, and their removal by name.
#include <cstdlib>

#include "util/uresource.h"
#include "util/utrace.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/window/ZmCWndZw.h"
#include "wlan/window/ZmCWndZw_res.h"

// Builds the controller folder and the two detection branches below the tree's root item, and
// takes them out again. A detection branch gets its root first, then a collector for all entries,
// then five classification folders, and finally a flag and a timer that start the later restore.
// The window keeps pointers to some of these folders, while the tree holds the folders themselves.
// RemoveGroupByName therefore clears the pointers into a branch before it deletes the branch.
UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

namespace {

// Ties fixed tokens to folder names that come from string resources. The tokens set with
// SetCTreeviewItemAlias below must match these entries, or they no longer map to a name.
const CMapStrStrResource kFolderAliases[] = {
    {"@_AP_@", IDS_ZW_FOLDER_AP},
    {"@_WLC_@", IDS_ZW_FOLDER_WLC},
    {"@_RAPD_@", IDS_ZW_FOLDER_RAPD},
    {"@_ALLAP_@", IDS_ZW_FOLDER_ALLAP},
    {"@_NEWAP_@", IDS_ZW_FOLDER_NEWAP},
    {"@_KNOWNAP_@", IDS_ZW_FOLDER_KNOWNAP},
    {"@_UNKNOWNAP_@", IDS_ZW_FOLDER_UNKNOWNAP},
    {"@_ROGUEAP_@", IDS_ZW_FOLDER_ROGUEAP},
    {"@_OWNAP_@", IDS_ZW_FOLDER_OWNAP},
    {"@_RCD_@", IDS_ZW_FOLDER_RCD},
    {"@_ALLCLIENTS_@", IDS_ZW_FOLDER_ALLCLIENTS},
    {"@_NEWCLIENTS_@", IDS_ZW_FOLDER_NEWCLIENTS},
    {"@_KNOWNCLIENTS_@", IDS_ZW_FOLDER_KNOWNCLIENTS},
    {"@_UNKNOWNCLIENTS_@", IDS_ZW_FOLDER_UNKNOWNCLIENTS},
    {"@_ROGUECLIENTS_@", IDS_ZW_FOLDER_ROGUECLIENTS},
    {"@_OWNCLIENTS_@", IDS_ZW_FOLDER_OWNCLIENTS},
};

// The classification folders of a detection root in their order: name, classification, alias.
struct FixedFolder {
    UINT name;
    // Goes to the folder's constructor; AppendClassFolders also uses 1 and 4 to recognise the
    // folders whose pointers it hands back.
    int32_t classification;
    const char* alias;
};
const FixedFolder kRAPDFolders[5] = {{IDS_ZW_FOLDER_NEWAP, 1, "@_NEWAP_@"},
                                     {IDS_ZW_FOLDER_ROGUEAP, 0, "@_ROGUEAP_@"},
                                     {IDS_ZW_FOLDER_UNKNOWNAP, 2, "@_UNKNOWNAP_@"},
                                     {IDS_ZW_FOLDER_KNOWNAP, 2, "@_KNOWNAP_@"},
                                     {IDS_ZW_FOLDER_OWNAP, 4, "@_OWNAP_@"}};
const FixedFolder kRCDFolders[5] = {{IDS_ZW_FOLDER_NEWCLIENTS, 1, "@_NEWCLIENTS_@"},
                                    {IDS_ZW_FOLDER_ROGUECLIENTS, 0, "@_ROGUECLIENTS_@"},
                                    {IDS_ZW_FOLDER_UNKNOWNCLIENTS, 2, "@_UNKNOWNCLIENTS_@"},
                                    {IDS_ZW_FOLDER_KNOWNCLIENTS, 2, "@_KNOWNCLIENTS_@"},
                                    {IDS_ZW_FOLDER_OWNCLIENTS, 4, "@_OWNCLIENTS_@"}};

// Returns a copy of the loaded string. Where a caller takes c_str() of the result directly, the
// pointer is valid only until the end of that statement.
std::string Name(HINSTANCE instance, UINT id)
{
    char text[128] = "";
    xUtilLoadString(instance, id, text, sizeof text);
    return text;
}

// The folder appended below parent with its alias; null when that failed (the folder is deleted).
CGroupCommon* Append(CTreeviewGroups* tree, CGroupCommon* group, const std::string& name, HTREEITEM parent,
                     const char* alias)
{
    // Until the tree accepts the group it is owned here, so a refusal deletes it. After a null
    // return the caller's own pointer is dangling and must not be used.
    if (!tree->AppendGroup(group, name.c_str(), parent)) {
        delete group;
        return nullptr;
    }
    group->SetCTreeviewItemAlias(alias);
    return group;
}

// The five classification folders of a detection root after its collector; the "New" and
// "Own" folders into the pointers.
void AppendClassFolders(CTreeviewGroups* tree, HINSTANCE instance, HTREEITEM root, const FixedFolder (&folders)[5],
                        bool clients, CGroupCommon** newFolder, CGroupCommon** ownFolder)
{
    for (const FixedFolder& f : folders) {
        // The casts give both branches the common base type that the conditional operator needs.
        CGroupCommon* group = clients ? static_cast<CGroupCommon*>(new CGroupRCD(f.classification, true))
                                      : static_cast<CGroupCommon*>(new CGroupRAPD(f.classification, true));
        CGroupCommon* g = Append(tree, group, Name(instance, f.name), root, f.alias);
        // The pointer is stored even when appending failed, so it becomes null rather than keeping
        // an older folder.
        if (f.classification == 1)
            *newFolder = g;
        else if (f.classification == 4)
            *ownFolder = g;
    }
    tree->CollapseItem(root);
}

}  // namespace

// The table is built on the first call and kept until the program ends, so callers may hold the
// reference.
const CMapping& CWndZw::FolderAliasTable()
{
    static const CMapping table(kFolderAliases);
    return table;
}

void CWndZw::ActivateGroupRAPD()
{
    // Cleared before the first exit, so a failed activation leaves null pointers, not those of an
    // earlier branch.
    m_groupAllAPs = m_groupNewAPs = m_groupOwnAPs = nullptr;
    HTREEITEM root = m_tree ? m_tree->GetRootItem() : nullptr;
    if (!root)
        return;
    HTREEITEM clientRoot = m_tree->FindItemByPath(Name(m_instance, IDS_ZW_FOLDER_RCD).c_str());
    // The insert position names the item to follow, so taking the sibling before the client root
    // puts this root directly in front of it: A, B, clients becomes A, B, access points, clients.
    // Without such a sibling it goes to the end.
    HTREEITEM before = clientRoot ? m_tree->GetPrevSiblingItem(clientRoot) : nullptr;
    auto* rapd = new CGroupRDInfo(GROUP_RAPD_INFO, GROUP_CLASS_NONE, m_info, new CRAPDInfo(m_instance));
    HTREEITEM item = m_tree->InsertGroup(rapd, Name(m_instance, IDS_ZW_FOLDER_RAPD).c_str(), root,
                                         before ? before : TVI_LAST);
    if (!item) {
        delete rapd;
        return;
    }
    rapd->SetCTreeviewItemAlias("@_RAPD_@");
    auto* all = new CGroupRAPDCollector(GROUP_CLASS_NONE);
    all->listView = m_lvRAPD;
    m_groupAllAPs = Append(m_tree, all, Name(m_instance, IDS_ZW_FOLDER_ALLAP), item, "@_ALLAP_@");
    AppendClassFolders(m_tree, m_instance, item, kRAPDFolders, false, &m_groupNewAPs, &m_groupOwnAPs);
    // the rogue-AP and own-BSSID files are read once the start-up is done, or a second after a
    // switch-on later in the session
    m_restoreRAPD = 1;
    StartRestoreTimer();
}

// Appends the client branch at the end of the root's children; the other two activations look this
// folder up by name to place themselves before it.
void CWndZw::ActivateGroupRCD()
{
    HTREEITEM root = m_tree ? m_tree->GetRootItem() : nullptr;
    if (!root)
        return;
    auto* rcd = new CGroupRDInfo(GROUP_RCD_INFO, GROUP_CLASS_NONE, m_info, new CRCDInfo(m_instance));
    CGroupCommon* made = Append(m_tree, rcd, Name(m_instance, IDS_ZW_FOLDER_RCD), root, "@_RCD_@");
    if (!made)
        return;
    // Append returns the group, not its tree item, and the child folders need the item as their
    // parent.
    HTREEITEM item = m_tree->FindGroupTreeItem(made);
    auto* all = new CGroupRCDCollector(GROUP_CLASS_NONE);
    all->listView = m_lvRCD;
    m_groupAllClients = Append(m_tree, all, Name(m_instance, IDS_ZW_FOLDER_ALLCLIENTS), item, "@_ALLCLIENTS_@");
    AppendClassFolders(m_tree, m_instance, item, kRCDFolders, true, &m_groupNewClients, &m_groupOwnClients);
    m_restoreRCD = 1;
    StartRestoreTimer();
}

void CWndZw::ActivateGroupWLC()
{
    m_groupWLC = nullptr;
    HTREEITEM root = m_tree ? m_tree->GetRootItem() : nullptr;
    if (!root)
        return;
    HTREEITEM found = m_tree->FindItemByPath(Name(m_instance, IDS_ZW_FOLDER_RAPD).c_str());
    // The access-point root is looked up first because it is placed ahead of the client root; the
    // controller folder then lands before whichever is found, or last when neither exists.
    if (!found)
        found = m_tree->FindItemByPath(Name(m_instance, IDS_ZW_FOLDER_RCD).c_str());
    HTREEITEM before = found ? m_tree->GetPrevSiblingItem(found) : nullptr;
    auto* wlc = new CGroupWLC(GROUP_CLASS_NONE, true);
    if (!m_tree->InsertGroup(wlc, Name(m_instance, IDS_ZW_FOLDER_WLC).c_str(), root, before ? before : TVI_LAST)) {
        delete wlc;
        XTRACE("CWndZw::ActivateGroupWLC", "Creating group WLC failed!");
        return;
    }
    wlc->SetCTreeviewItemAlias("@_WLC_@");
    // Kept only once the tree has accepted the folder; on the failing paths the member stays null.
    m_groupWLC = wlc;
}

// Works in a fixed order: remember the selection, clear the kept pointers, delete, select again.
// The pointers must be checked while the branch still exists, because the check walks the tree's
// items.
void CWndZw::RemoveGroupByName(UINT stringId)
{
    if (!m_tree)
        return;
    // Remembered as a path, since an item handle is useless once its item is deleted. The string
    // is owned here and freed at the end; free accepts null.
    char* selected = m_tree->GetItemPath(TreeView_GetSelection(m_tree->GetHwnd()), false);
    std::string name = Name(m_instance, stringId);
    HTREEITEM item = m_tree->FindItemByPath(name.c_str());
    // the pointers kept into the branch go with it
    for (CGroupCommon** kept : {&m_groupWLC, &m_groupAllAPs, &m_groupNewAPs, &m_groupOwnAPs, &m_groupAllClients,
                                &m_groupNewClients, &m_groupOwnClients}) {
        HTREEITEM at = *kept ? m_tree->FindGroupTreeItem(*kept) : nullptr;
        // Climbs from the kept folder towards the root. Removing the access-point root,
        // m_groupNewAPs starts at its own item, meets the removed one a step later and is cleared,
        // while m_groupWLC reaches the top without a match and stays. If the name was not found,
        // no pointer is touched.
        for (HTREEITEM h = at; h && item; h = m_tree->GetParentItem(h))
            if (h == item) {
                *kept = nullptr;
                break;
            }
    }
    m_tree->DeleteItemPath(name.c_str());
    if (selected)
        m_tree->SelectItemByPath(selected);
    free(selected);
}
