// Resource ids of the radio field optimisation dialog.
#pragma once

#define IDD_RADIOFIELDOPTI 20001
#define IDI_RADIOFIELDOPTI 20001

#define IDC_RFO_GROUPS 1033
#define IDC_RFO_LIST 1041
#define IDC_RFO_TEXT_NOGROUPS 1042
#define IDC_RFO_TEXT_GROUPS 1043
#define IDC_RFO_EXECUTE 1044
#define IDC_RFO_ALL 1045
#define IDC_RFO_SELECTED 1046

#define IDS_RFO_TITLE 20000
#define IDS_RFO_FAILED 20001
