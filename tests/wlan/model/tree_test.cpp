// The WLAN folder tree in a visible host window under Xvfb: folders made by path, paths of names
// and aliases, ordering, drop rules and moved branches, label editing, the device-file skeleton,
// and an RTF info text streamed into a rich edit.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "source/trace_capture.h"
#include "support/testsupport.h"
#include "util/CWndBase.h"
#include "wlan/model/ZmCGroup.h"

namespace {

const UINT kRtfInfo = 29001;  // RCDATA of tree_test.rc

// The part of the WLAN main window that the tree needs: item texts, deleted items (with their
// folders), sorting and label edits.
class TreeHost : public CWndBase {
public:
    // The common control classes have to be registered before the tree view is created, and the
    // host window has to exist first because it is the tree's parent and gets its notifications.
    TreeHost()
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXA wc{};
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = "SkyWlanTreeHost";
        RegisterClass(wc);
        Create(WS_EX_TOPMOST, "SkyWlanTreeHost", "tree", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 500,
               nullptr, nullptr, wc.hInstance);
        tree.reset(new CTreeviewGroups(Hwnd(), wc.hInstance, 100));
        MoveWindow(tree->GetHwnd(), 0, 0, 400, 500, TRUE);
        // The root folder is handed to the tree and not deleted by this class directly; folders
        // are freed where the host handles TVN_DELETEITEM.
        root = new CGroupZw();
        tree->InsertGroupRoot(root);
    }
    ~TreeHost() override
    {
        // The tree goes while its parent window still exists. Both steps belong in this
        // destructor: once it has finished, virtual calls no longer reach the OnMessage below, and
        // the notifications would miss their handler.
        tree.reset();
        DestroyWindow(Hwnd());
    }
    // Five rounds with a short sleep between them let messages that handlers post in turn be
    // handled too. It takes at least about 25 ms and waits for no condition, so a slower effect
    // needs more rounds.
    void Pump()
    {
        MSG msg;
        for (int i = 0; i < 5; ++i) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
    }
    HTREEITEM Item(const char* path) { return tree->FindGroupItem(path); }
    // Lists the direct children only, in the order in which the tree shows them.
    std::vector<std::string> Children(HTREEITEM parent)
    {
        std::vector<std::string> names;
        HWND h = tree->GetHwnd();
        for (HTREEITEM c = TreeView_GetChild(h, parent); c; c = TreeView_GetNextSibling(h, c))
            names.push_back(tree->GetItemName(c, false));
        return names;
    }

    std::unique_ptr<CTreeviewGroups> tree;
    CGroupZw* root;
    // Counts folders, not items: an item without a folder leaves it unchanged. That is how a test
    // tells a moved branch from one deleted and rebuilt.
    int deletedFolders = 0;

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_NOTIFY: return OnMsg_WM_NOTIFY(reinterpret_cast<NMHDR*>(lParam));
        case WM_APP_SORTTREEVIEW: return OnMsg_WM_APP_SORTTREEVIEW(reinterpret_cast<HTREEITEM>(lParam));
        }
        return DefProc(msg, wParam, lParam);
    }
    LRESULT OnMsg_WM_APP_SORTTREEVIEW(HTREEITEM parent)
    {
        // The pointer is null while the tree is being constructed and again during reset(), which
        // clears it before deleting the object. A sort request arriving then is dropped.
        if (tree)
            tree->SortItems(CTreeviewGroups::gCbCompareItems, 0, 0, parent);
        return 0;
    }
    LRESULT OnMsg_WM_NOTIFY(NMHDR* hdr)
    {
        switch (hdr->code) {
        // The tree view asks for texts when it draws, so a label is read from the item object at
        // that moment. The copy is cut to the control's buffer, terminator included.
        case TVN_GETDISPINFOA: {
            NMTVDISPINFOA* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
            const CTreeviewItem* obj = reinterpret_cast<const CTreeviewItem*>(info->item.lParam);
            if ((info->item.mask & TVIF_TEXT) && obj && info->item.pszText)
                lstrcpynA(info->item.pszText, obj->GetLabel(), info->item.cchTextMax);
            return 0;
        }
        // The control is dropping its item, and this is the last chance to free what hangs on it.
        // The folder goes first, while its item object still exists; the pointer is then cleared
        // so that the item object is not deleted with a stale one.
        case TVN_DELETEITEMA: {
            CTreeviewItem* obj = reinterpret_cast<CTreeviewItem*>(reinterpret_cast<NMTREEVIEWA*>(hdr)->itemOld.lParam);
            if (obj) {
                if (CGroupCommon* group = static_cast<CGroupCommon*>(obj->GetLParam())) {
                    delete group;
                    ++deletedFolders;
                }
                obj->SetLParam(nullptr);
                delete obj;
            }
            return 0;
        }
        // The result goes back to the control: nonzero here cancels the edit, while nonzero from
        // the end notification accepts the new text.
        case TVN_BEGINLABELEDITA: return tree->BeginLabelEdit(reinterpret_cast<NMTVDISPINFOA*>(hdr));
        case TVN_ENDLABELEDITA: return tree->EndLabelEdit(reinterpret_cast<NMTVDISPINFOA*>(hdr));
        }
        return 0;
    }
};

// A member that stands for nothing but its name.
class Member : public CGroupMemberCommon {
public:
    explicit Member(const char* name) : CGroupMemberCommon(nullptr, name) {}
    void DeselectAll() override {}
    void SelectItemLV() override {}
    // Without a list view behind it, the member just keeps the shown flag that its folder's
    // visibility changes would set.
    void BecomeVisible(bool) override { SetShown(true); }
    void BecomeInvisible() override { SetShown(false); }
};

class FolderTree : public ::testing::Test {
protected:
    // Fixed folders as the main window makes them: rogue-AP root with a fixed child, controllers.
    void SetUp() override
    {
        // Neither a text control nor an info is given, so this folder has nothing to display; the
        // RTF test below builds one that has both.
        rapd = new CGroupRDInfo(GROUP_RAPD_INFO, GROUP_CLASS_NONE, nullptr, nullptr);
        HTREEITEM r = host.tree->AppendGroup(rapd, "Rogue AP Detection", host.tree->GetRootItem());
        // The alias is set once the folder is in the tree. Test paths then name the folder by
        // alias, as in "@_RAPD_@\@_NEWAP_@", whatever its label says.
        rapd->SetCTreeviewItemAlias("@_RAPD_@");
        // The 0 is the classification that a folder made below this one takes over, as "Watch"
        // does in the first test.
        newAps = new CGroupRAPD(0, true);
        host.tree->AppendGroup(newAps, "New APs", r);
        newAps->SetCTreeviewItemAlias("@_NEWAP_@");
        wlc = new CGroupWLC(GROUP_CLASS_NONE, true);
        host.tree->AppendGroup(wlc, "WLAN Controllers", host.tree->GetRootItem());
        wlc->SetCTreeviewItemAlias("@_WLC_@");
        host.Pump();
    }
    TreeHost host;
    // These pointers are borrowed: the folders belong to tree items and are deleted through the
    // host's notification handler, so a test must not delete them.
    CGroupRDInfo* rapd;
    CGroupRAPD* newAps;
    CGroupWLC* wlc;
};

TEST_F(FolderTree, FoldersAreMadeByPath)
{
    // The rows share one tree, so their order matters: the second finds the folder that the first
    // made, since both slashes separate parts of a path. "@_WLC_@" already exists as a controller
    // folder and cannot be had as an access-point one.
    const struct {
        const char* path;
        int32_t type;
        bool made;
        const char* trace;
    } cases[] = {
        {"Site A\\Floor 1", GROUP_AP, true, nullptr},
        {"Site A/Floor 1", GROUP_AP, true, nullptr},
        {"@_WLC_@\\Branch", GROUP_WLC, true, nullptr},
        {"@_WLC_@", GROUP_AP, false, "Incompatible group types!"},
        {"Site B", GROUP_RAPD_INFO, false, "Unsupported group type!"},
        {"@_RAPD_@\\@_NEWAP_@\\Watch", GROUP_RAPD, true, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps a message of an earlier row from satisfying a later
        // one.
        TraceCapture trace;
        CGroupCommon* group = host.tree->GetCreateGroup(c.path, c.type);
        EXPECT_EQ(group != nullptr, c.made) << c.path;
        if (group) {
            EXPECT_EQ(group->GetType(), c.type) << c.path;
            EXPECT_FALSE(group->IsSystem()) << c.path;
            // Asking again has to return the same object, not a second folder of that name.
            EXPECT_EQ(host.tree->GetCreateGroup(c.path, c.type), group) << c.path;
        }
        if (c.trace) {
            EXPECT_NE(trace.Text().find(c.trace), std::string::npos) << c.path;
        }
    }
    EXPECT_EQ(host.tree->GetCreateGroup("Site A/Floor 1", GROUP_AP), host.tree->GetCreateGroup("Site A\\Floor 1", GROUP_AP));
    // a rogue-AP folder below a fixed one takes its classification; others get none
    EXPECT_EQ(host.tree->GetCreateGroup("@_RAPD_@\\@_NEWAP_@\\Watch", GROUP_RAPD)->GetClassification(), 0);
    EXPECT_EQ(host.tree->GetCreateGroup("Site A\\Floor 1", GROUP_AP)->GetClassification(), GROUP_CLASS_NONE);
    // the items made on the way have no folder
    EXPECT_EQ(host.tree->GetGroup(host.Item("Site A")), nullptr);
}

TEST_F(FolderTree, PathsUseNamesForAccessPointsAndAliasesElsewhere)
{
    CGroupCommon* ap = host.tree->GetCreateGroup("Site A\\Floor 1", GROUP_AP);
    // GetPath returns a buffer that the caller has to release with free(). A null result becomes
    // "(null)", so a failure prints instead of crashing, and free() accepts null.
    auto path = [](char* p) {
        std::string s = p ? p : "(null)";
        std::free(p);
        return s;
    };
    EXPECT_EQ(path(host.tree->GetPath(ap)), "Site A\\Floor 1");
    EXPECT_EQ(path(host.tree->GetPath(newAps)), "@_RAPD_@\\@_NEWAP_@");
    EXPECT_EQ(path(host.tree->GetPath(wlc)), "@_WLC_@");
    TraceCapture trace;
    // Just an address that no folder lists. It is no device object, so this holds only as long as
    // GetPath searches for the pointer without reading through it.
    int dummy = 0;
    EXPECT_EQ(host.tree->GetPath(reinterpret_cast<const CDevCommon*>(&dummy)), nullptr);
    EXPECT_NE(trace.Text().find("should be in any group!"), std::string::npos);
}

TEST_F(FolderTree, UserFoldersSortNaturallyFixedOnesKeepTheirOrder)
{
    // Inserted out of order on purpose. Plain text order would put "AP 10" before "ap 2", and
    // case-sensitive order would put "ap 2" last; the expected order compares numbers by value and
    // ignores case.
    for (const char* name : {"AP 10", "ap 2", "AP 1"})
        host.tree->InsertGroup(new CGroupZw(), name, host.tree->GetRootItem(), nullptr);
    // Gives a posted sort request the chance to run before the order is read.
    host.Pump();
    std::vector<std::string> names = host.Children(host.tree->GetRootItem());
    std::vector<std::string> user, fixed;
    // rfind with position 0 tests for a prefix, so "Rogue AP Detection" counts as fixed although
    // it contains "AP". Splitting the names checks the order within each kind, not which kind
    // comes first.
    for (const std::string& n : names)
        (n.rfind("AP", 0) == 0 || n.rfind("ap", 0) == 0 ? user : fixed).push_back(n);
    EXPECT_EQ(user, (std::vector<std::string>{"AP 1", "ap 2", "AP 10"}));
    EXPECT_EQ(fixed, (std::vector<std::string>{"Rogue AP Detection", "WLAN Controllers"}));
    // an empty name is the new-folder text
    HTREEITEM unnamed = host.tree->InsertGroup(new CGroupZw(), "", host.tree->GetRootItem(), nullptr);
    EXPECT_STREQ(host.tree->GetItemName(unnamed, false), "New Group");
}

TEST_F(FolderTree, DropRulesAndMovedBranches)
{
    CGroupCommon* siteA = host.tree->GetCreateGroup("Site A", GROUP_AP);
    CGroupCommon* f1 = host.tree->GetCreateGroup("Site A\\Floor 1", GROUP_AP);
    host.tree->GetCreateGroup("Site A\\Floor 2", GROUP_AP);
    CGroupCommon* siteB = host.tree->GetCreateGroup("Site B", GROUP_AP);
    // The other folders start without a classification, so a 1 found on them after the move can
    // only come from this parent.
    siteB->SetClassification(1);
    ASSERT_NE(host.tree->GetCreateGroup("@_WLC_@\\Branch", GROUP_WLC), nullptr);
    f1->AddGroupMember(new Member("ap-1"));
    siteA->AddGroupMember(new Member("ap-2"));
    host.Pump();
    const struct {
        const char* source;
        const char* target;
        bool full;
        bool valid;
    } cases[] = {
        {"Site A", "Site B", true, true},
        {"Site A", "@_WLC_@", true, false},            // another type
        {"@_WLC_@\\Branch", "@_WLC_@", true, false},   // already its parent
        {"@_WLC_@", "@_WLC_@\\Branch", false, true},   // system folders pass the quick test
        {"@_WLC_@", "@_WLC_@\\Branch", true, false},   // but not the full one
        {"Site A", "Site A\\Floor 1", true, false},    // into itself
        {"Site A", "", true, false},                   // no target
    };
    for (const auto& c : cases) {
        // An empty target stands for no item at all and is passed as null instead of being looked
        // up as a path.
        HTREEITEM target = c.target[0] ? host.Item(c.target) : nullptr;
        EXPECT_EQ(host.tree->IsDropTargetValid(host.Item(c.source), target, c.full), c.valid)
            << c.source << " -> " << c.target;
    }

    host.tree->MoveBranch(host.Item("Site A"), host.Item("Site B"));
    host.Pump();
    // A tree view cannot give an item a new parent, so a move makes new items and deletes the old
    // ones. The count stays 0 only if the old items no longer hold their folders when they are
    // deleted.
    EXPECT_EQ(host.deletedFolders, 0);
    EXPECT_EQ(host.Item("Site A"), nullptr);
    // Item handles from before the move are no longer valid, so everything is looked up again by
    // its new path. The folder objects behind the items must be the same as before.
    HTREEITEM moved = host.Item("Site B\\Site A");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(host.tree->GetGroup(moved), siteA);
    EXPECT_EQ(host.tree->GetGroup(host.Item("Site B\\Site A\\Floor 1")), f1);
    EXPECT_NE(host.Item("Site B\\Site A\\Floor 2"), nullptr);
    // The classification of the new parent reaches the whole branch, not only the folder that was
    // dropped.
    EXPECT_EQ(siteA->GetClassification(), 1);
    EXPECT_EQ(f1->GetClassification(), 1);
    EXPECT_EQ(f1->GetMembers()->GetCount(), 1u);
    EXPECT_EQ(siteA->GetMembers()->GetCount(), 1u);

    // deleting a folder's item deletes the folder with its members
    host.tree->DeleteItemPath("Site B\\Site A\\Floor 2");
    // From 0 to 1: "Floor 2" is the single folder deleted, and its parent and sibling stay.
    EXPECT_EQ(host.deletedFolders, 1);
}

TEST_F(FolderTree, LabelEditsOfSystemFoldersAreRefusedAndBadCharactersDropped)
{
    HWND h = host.tree->GetHwnd();
    host.tree->RenameItem(host.Item("@_WLC_@"));
    host.Pump();
    EXPECT_EQ(TreeView_GetEditControl(h), nullptr);
    // the notification itself refuses too
    NMTVDISPINFOA info{};
    info.item.hItem = host.Item("@_RAPD_@\\@_NEWAP_@");
    EXPECT_EQ(host.tree->BeginLabelEdit(&info), 1);

    host.tree->GetCreateGroup("Site A", GROUP_AP);
    HTREEITEM site = host.Item("Site A");
    host.tree->GetGroup(site)->GetTreeItem()->HideCount();
    // The tree view needs the keyboard focus before TreeView_EditLabel can open the edit control.
    SetFocus(h);
    HWND edit = TreeView_EditLabel(h, site);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "");
    // The characters are sent one by one as WM_CHAR because typing is what gets filtered;
    // SetWindowText would put them in directly. Ten forbidden characters sit between eleven
    // letters. The cast keeps characters above 127 from turning negative.
    for (const char* c = "a\\b/c:d*e?f\"g<h>i|j;k"; *c; ++c)
        SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*c), 1);
    char text[64] = "";
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abcdefghijk");
    // a name pasted with Ctrl+V loses the same characters
    ASSERT_TRUE(OpenClipboard(edit));
    EmptyClipboard();
    const char pasted[] = "l\\m/n:o*p?q\"r<s>t|u;v";
    // SetClipboardData needs movable memory and owns the block once it succeeds, which is why it
    // is not freed here.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
    ASSERT_NE(data, nullptr);
    std::memcpy(GlobalLock(data), pasted, sizeof pasted);
    GlobalUnlock(data);
    EXPECT_NE(SetClipboardData(CF_TEXT, data), nullptr);
    CloseClipboard();
    // 0x16 is the character that Ctrl+V produces. The caret stands behind the typed text, so the
    // eleven pasted letters are added to the eleven already there.
    SendMessageA(edit, WM_CHAR, 0x16, 1);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abcdefghijklmnopqrstuv");
    SetWindowTextA(edit, "abcdefghijk");
    // FALSE keeps the edited text instead of cancelling. The host then passes the end notification
    // on to the tree, and the item can be found under its new name.
    TreeView_EndEditLabelNow(h, FALSE);
    host.Pump();
    EXPECT_STREQ(host.tree->GetItemName(host.Item("abcdefghijk"), false), "abcdefghijk");
}

TEST_F(FolderTree, DeviceFileSkeletonOfEmptyFolders)
{
    host.tree->GetCreateGroup("Site A\\Floor 1", GROUP_AP);
    // "Site A" exists so far only as an item on the way to "Floor 1"; this call gives it a folder
    // of its own. Only then does the test show that a folder with sub-folders is left out.
    host.tree->GetCreateGroup("Site A", GROUP_AP);
    host.tree->GetCreateGroup("Empty", GROUP_AP);
    CXMLWriter writer(nullptr);
    EXPECT_TRUE(host.tree->StoreInfoDevices(&writer));
    std::string text = writer.GetBuffer();
    // the root has sub-folders: nothing; every empty leaf one "Group" with its path
    EXPECT_NE(text.find("<Path>Site A\\Floor 1</Path>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Path>Empty</Path>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Path>Site A</Path>"), std::string::npos) << text;
    size_t groups = 0;
    for (size_t at = text.find("<Group>"); at != std::string::npos; at = text.find("<Group>", at + 1))
        ++groups;
    // The two are "Site A\Floor 1" and "Empty". The fixed folders from SetUp are empty as well but
    // add no entry.
    EXPECT_EQ(groups, 2u) << text;
}

TEST(RDInfo, AnRtfResourceIsStreamedIntoTheRichEdit)
{
    TreeHost host;
    CEdittextRDInfo control(host.Hwnd(), GetModuleHandleA(nullptr), 200);
    ASSERT_TRUE(control.GetHwnd());
    // This info is handed to the folder and not deleted here, while the one with the missing
    // resource is only lent to the control and can live on the stack.
    CRDInfo* info = new CRDInfo(kRtfInfo, nullptr);
    // Declared after the control, so the folder that points to it is destroyed first.
    CGroupRDInfo root(GROUP_RAPD_INFO, GROUP_CLASS_NONE, &control, info);
    // Showing the folder is what loads the text; nothing is inserted by hand before the control is
    // read. The comparison is with plain text, so the RTF markup must have been interpreted.
    root.BecomeVisible(false);
    char text[256] = "";
    GetWindowTextA(control.GetHwnd(), text, sizeof text);
    EXPECT_STREQ(text, "Rogue access points are shown here.");
    TraceCapture trace;
    EXPECT_FALSE(control.InfoInsert(nullptr));
    CRDInfo missing(29999, nullptr);
    // Both failures have to return false and leave their own message: no info at all, and an info
    // whose resource number is not in the program.
    EXPECT_FALSE(control.InfoInsert(&missing));
    std::string traced = trace.Text();
    EXPECT_NE(traced.find("Missing information!"), std::string::npos);
    EXPECT_NE(traced.find("Missing resource!"), std::string::npos);
}

}  // namespace
