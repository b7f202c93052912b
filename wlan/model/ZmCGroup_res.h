// Resource ids of the WLAN folders.
#pragma once

#define IDS_WLAN_NEW_GROUP 12320
#define IDS_WLAN_GROUP_WORD 12321
