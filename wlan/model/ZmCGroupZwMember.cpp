// Members of access-point folders: the readers of one interface and its row.
#include "wlan/model/ZmCGroupZwMember.h"

#include "util/utrace.h"

UTIL_TRACE_MODULE("ZmCDevZw.cpp", "Skyra")

CGroupZwMember::CGroupZwMember(HWND owner, CDevZw* device, CListviewAPs* apList, uint32_t interfaceNumber)
    : CGroupMemberDevice(device),
      CGroupMemberCommon(owner, ""),
      m_view(nullptr),
      m_apList(apList),
      m_interface(interfaceNumber)
{
    m_view = new CDevZwView(owner, this, device, interfaceNumber);
}

CGroupZwMember::~CGroupZwMember()
{
    if (IsShown() && m_apList)
        m_apList->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    delete m_view;
}

CDevZw* CGroupZwMember::GetCDevZw() const
{
    CDevZw* device = dynamic_cast<CDevZw*>(GetDevice());
    if (!device)
        XTRACE("CGroupZwMember::GetCDevZw", "Object is unavailable!");
    return device;
}

void CGroupZwMember::DeselectAll()
{
    if (m_apList)
        m_apList->DeselectAll();
}

bool CGroupZwMember::ShowRow(bool sort)
{
    SetShown(true);
    if (!m_view || !m_apList)
        return false;
    if (!m_view->GetListView()) {
        m_view->SetListView(m_apList);
        m_apList->InsertRow(m_view);
        if (sort)
            m_apList->Sort();
    }
    return true;
}

void CGroupZwMember::SelectItemLV()
{
    if (ShowRow(true))
        m_apList->SelectItemsByLParam(reinterpret_cast<LPARAM>(this));
}

void CGroupZwMember::BecomeVisible(bool last)
{
    ShowRow(last);
}

void CGroupZwMember::BecomeInvisible()
{
    SetShown(false);
    if (m_apList)
        m_apList->DeleteItemByLParam(reinterpret_cast<LPARAM>(this));
    if (m_view)
        m_view->SetListView(nullptr);
}
