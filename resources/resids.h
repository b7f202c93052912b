// Resource ids of the program's core resources: product, file and program names,
// the language name and the start-up messages.
#pragma once

// language-neutral names
#define IDS_PRODUCT_NAME_MAIN 1984
#define IDS_PRODUCT_NAME 1985
#define IDS_PRODUCT_NAME_WLAN 1986
#define IDS_PRODUCT_NAME_WLAN_SHORT 1987
#define IDS_FILE_LANDEVICES 1988
#define IDS_FILE_WLANAP 1989
#define IDS_FILE_WLANCONTROLLER 1990
#define IDS_FILE_WLANROGUEAP 1991
#define IDS_FILE_WLANROGUECLIENT 1992
#define IDS_FILE_WLANOWNBSSID 1993
#define IDS_PROGRAM_TRACE 1995
#define IDS_PROGRAM_CONFIG 1996
#define IDS_UNINSTALL_PRODUCT 38100
#define IDS_UNINSTALL_CONFIG 38101

// in English and German
#define IDS_CANNOT_BIND_TRAP_PORT 2019
#define IDS_TEMPORARY_SUFFIX 2047
#define IDS_LANGUAGE_NAME 32007

#define IDR_VERSION 1
#define IDR_MANIFEST 1
