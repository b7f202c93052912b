// Resource ids of the activity-log file dialogs.
#pragma once

#define IDS_ACTIVITYLOG_OPEN_TITLE 8410
#define IDS_ACTIVITYLOG_SAVE_TITLE 8411
#define IDS_ACTIVITYLOG_FILTER 8415
#define IDS_ACTIVITYLOG_NOT_LOG_FILE 8416
