// Resource ids of the value texts: duration texts.
#pragma once

#define IDS_DURATION_HOUR 2038
#define IDS_DURATION_HOURS 2039
#define IDS_DURATION_DAY_HOUR 2040
#define IDS_DURATION_DAY_HOURS 2041
#define IDS_DURATION_DAYS_HOUR 2042
#define IDS_DURATION_DAYS_HOURS 2043
