// The rogue-detection panes: the list views of scanned APs and seen clients, the members of
// scanned APs and seen clients in the rogue folders, and the info texts of the detection roots.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "util/WndControls.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCRogue_res.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"

// RTF info texts of the rogue-AP and rogue-client roots.
constexpr UINT IDR_WLAN_RAPD_INFO = IDR_WLAN_RAPD_INFO_RTF;
constexpr UINT IDR_WLAN_RCD_INFO = IDR_WLAN_RCD_INFO_RTF;

// The image of a scanned AP's row and of a seen client's row.
int xWlanScannedAPImage(const CScannedAPView& view);
int xWlanSeenClientImage(const CSeenClientView& view);

class CListviewRAPD : public CListview {
public:
    CListviewRAPD(HWND parent, HINSTANCE module, int id);

    // Whether selected rows may be dropped on the target folder.
    bool CanDrop(HWND tree, HTREEITEM source, HTREEITEM target) override;
    void MoveSelectedItems(HWND tree, HTREEITEM target) override;
    void InsertColumns() override;

    // The view's row at the end, filled; its index or -1.
    int InsertRow(CScannedAPView* view);
    // False when the list view has no row for the view.
    bool UpdateScannedAP(CScannedAPView* view);
    // Takes the view's row out and clears its list-view reference.
    void DeleteRow(CScannedAPView* view);
    void RemoveUnselectedItems();
    void Sort();
    static int CALLBACK gCbCompare(LPARAM a, LPARAM b, LPARAM list);

private:
    HINSTANCE m_module;
    CWlanListImages m_images;
};

class CListviewRCD : public CListview {
public:
    CListviewRCD(HWND parent, HINSTANCE module, int id);

    bool CanDrop(HWND tree, HTREEITEM source, HTREEITEM target) override;
    void MoveSelectedItems(HWND tree, HTREEITEM target) override;
    void InsertColumns() override;

    int InsertRow(CSeenClientView* view);
    bool UpdateSeenClient(CSeenClientView* view);
    void DeleteRow(CSeenClientView* view);
    void RemoveUnselectedItems();
    void Sort();
    static int CALLBACK gCbCompare(LPARAM a, LPARAM b, LPARAM list);

private:
    HINSTANCE m_module;
    CWlanListImages m_images;
};

// The member of a scanned AP or seen client in one rogue folder; it shows the view's row in its
// list view. Its destructor takes the row out and leaves the view without member.
template <class View, class ListView>
class CGroupRogueMember : public CGroupMemberCommon {
public:
    CGroupRogueMember(HWND owner, View* view, ListView* listView)
        : CGroupMemberCommon(owner, ""), m_view(view), m_listView(listView)
    {
    }
    ~CGroupRogueMember() override
    {
        if (m_view) {
            if (ListView* shown = m_view->GetListView())
                shown->DeleteRow(m_view);
            if (m_view->GetMember() == this)
                m_view->SetMember(nullptr);
        }
    }
    void DeselectAll() override
    {
        if (m_listView)
            m_listView->DeselectAll();
    }
    void SelectItemLV() override
    {
        if (m_listView && m_view)
            m_listView->SelectItemsByLParam(reinterpret_cast<LPARAM>(m_view));
    }
    void BecomeVisible(bool sort) override
    {
        SetShown(true);
        if (!m_view || m_view->GetListView() || !m_listView)
            return;
        m_view->SetListView(m_listView);
        m_listView->InsertRow(m_view);
        if (sort)
            m_listView->Sort();
    }
    void BecomeInvisible() override
    {
        SetShown(false);
        if (m_view && m_view->GetListView())
            m_view->GetListView()->DeleteRow(m_view);
    }
    View* GetView() const { return m_view; }
    // The view is deleted before its member.
    void ForgetView() { m_view = nullptr; }
    ListView* GetListView() const { return m_listView; }

private:
    View* m_view;
    ListView* m_listView;
};

class CGroupRAPDMember : public CGroupRogueMember<CScannedAPView, CListviewRAPD> {
public:
    using CGroupRogueMember::CGroupRogueMember;
    bool StoreInfoScannedAP(CXMLWriter* writer) const;
};

class CGroupRCDMember : public CGroupRogueMember<CSeenClientView, CListviewRCD> {
public:
    using CGroupRogueMember::CGroupRogueMember;
    bool StoreInfoSeenClient(CXMLWriter* writer) const;
};

class CRAPDInfo : public CRDInfo {
public:
    explicit CRAPDInfo(HINSTANCE module) : CRDInfo(IDR_WLAN_RAPD_INFO, module) {}
};

class CRCDInfo : public CRDInfo {
public:
    explicit CRCDInfo(HINSTANCE module) : CRDInfo(IDR_WLAN_RCD_INFO, module) {}
};
