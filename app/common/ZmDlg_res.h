// Resource ids of the device dialogs: the write-access prompt.
#pragma once

#define IDD_CREDENTIALS 24016
#define IDD_CREDENTIALS_SWITCH 24017

#define IDC_CRED_TEXT_NONE 24101
#define IDC_CRED_TEXT_USED 24102
#define IDC_CRED_TEXT_CONFIRM 24103
#define IDC_CRED_PASSWORD 24106
#define IDC_CRED_STORE 24107
#define IDC_CRED_ADMIN 24109
