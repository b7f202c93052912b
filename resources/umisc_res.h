// Resource ids of the program's own message boxes and the about box.
#pragma once

#define IDD_UTIL_MSGBOX 10001
#define IDD_UTIL_MSGBOX_CHECK 10002
#define IDD_UTIL_MSGBOX_BUTTON 10004

#define IDC_UTIL_MSGBOX_ICON 10005
#define IDC_UTIL_MSGBOX_TEXT 10006
#define IDC_UTIL_MSGBOX_CHECK 10007
#define IDC_UTIL_MSGBOX_EXTRA 10010
#define IDC_UTIL_MSGBOX_HELP 9
#define IDC_UTIL_MSGBOX_BUTTON 100
