// Resource ids of the utility tests' own resource script.
#pragma once

#define IDS_TEST_SHORT 100
#define IDS_TEST_LONG 101
#define IDS_TEST_NOT_IN_GERMAN 102  // its German block exists without it
#define IDS_TEST_ENGLISH_ONLY 200   // a block of its own, English only
#define IDS_TEST_UMLAUT 103
#define IDS_TEST_EMPTY_NEIGHBOUR 104
#define IDS_TEST_NEUTRAL 1984
#define IDS_TEST_LANGUAGE_NAME 32007
#define IDS_TEST_UNINSTALL_PRODUCT 38100
#define IDS_TEST_UNINSTALL_CONFIG 38101

#define IDD_TEST_OPTIONS 24014
#define IDD_TEST_ENGLISH_ONLY 300
#define IDC_TEST_LANGUAGE 1001

#define IDM_TEST_MENU 400
#define IDM_TEST_FILE_OPEN 401
#define IDA_TEST_ACCEL 1000
#define IDR_TEST_DATA 500
#define IDI_TEST_FIRST 600
