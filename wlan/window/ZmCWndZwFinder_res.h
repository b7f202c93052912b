// Resource and command ids of the QuickFinder of the WLAN main window (the focus, selection and
// re-apply commands are in ZmCWndZwCmd_res.h).
#pragma once

// Scope menus: other folders, access-point folders, controller folders.
#define IDM_ZW_FINDER_MENU 11004
#define IDM_ZW_FINDER_MENU_AP 11005
#define IDM_ZW_FINDER_MENU_WLC 11006
#define IDI_ZW_FINDER_SCOPE 11781

#define IDS_ZW_FINDER_APS 12601
#define IDS_ZW_FINDER_CLIENTS 12602
#define IDS_ZW_FINDER_WLC 12603
#define IDS_ZW_FINDER_NETWORKS 12604
#define IDS_ZW_FINDER_ALL 12605

#define IDM_ZW_FINDER_CASE 3032
#define IDM_ZW_FINDER_LOOSE 3033
#define IDM_ZW_SCOPE_WLC 13117
#define IDM_ZW_SCOPE_NETWORKS 13118
#define IDM_ZW_SCOPE_APS 13119
#define IDM_ZW_SCOPE_CLIENTS 13120
#define IDM_ZW_SCOPE_ALL 13121
