// Members of access-point folders: one per WLAN interface of a monitored access point, owning
// the readers of that interface and its row in the access-point list.
#pragma once
#include <windows.h>

#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroup.h"

class CGroupZwMember : public CGroupMemberDevice, public CGroupMemberCommon {
public:
    // Starts the interface's readers.
    CGroupZwMember(HWND owner, CDevZw* device, CListviewAPs* apList, uint32_t interfaceNumber);
    // Takes the row out, then deletes the readers.
    ~CGroupZwMember() override;

    // The device; null (traced) when it is not an access point.
    CDevZw* GetCDevZw() const;
    void DeselectAll() override;
    // Shows the row when needed and selects it.
    void SelectItemLV() override;
    void BecomeVisible(bool last) override;
    void BecomeInvisible() override;

    CDevZwView* GetInterfaceReader() const { return m_view; }
    CListviewAPs* GetAPListView() const { return m_apList; }
    uint32_t GetInterfaceNumber() const { return m_interface; }

private:
    // Inserts the row once and sorts the list; whether the member has one.
    bool ShowRow(bool sort);

    CDevZwView* m_view;
    CListviewAPs* m_apList;
    uint32_t m_interface;
};
