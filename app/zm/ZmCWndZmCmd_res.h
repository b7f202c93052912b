// Resource ids of the main window's commands: the about box lines and the command ids
// the menus of the description files and the device views use.
#pragma once

#define IDS_ABOUT_LINE1 2002
#define IDS_ABOUT_LINE2 2008
#define IDS_ABOUT_LINE3 2009
#define IDS_ABOUT_LINE4 2012

#define IDM_STORE_DEVICES 3035           // arms the deferred save of the device file
#define IDM_DESCRIPTION_MENU_FIRST 23500  // entries of the description files' menus
#define IDM_DESCRIPTION_MENU_LAST 23805
#define IDM_DEVICE_BROWSER 28214          // device-menu commands performed as menu actions
#define IDM_P2P_ADJUST 28217
#define IDM_SYSLOG_DEVICE 28220
#define IDM_CONFIG_DEVICE 28222
#define IDM_DEVICE_VIEWS_FIRST 28223       // the device views of the device menus
#define IDM_DEVICE_VIEWS_LAST 28239
#define IDM_SLA_DEVICE 28240
#define IDM_DEVICE_BTSCAN 28242
