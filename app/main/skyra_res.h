// Resource ids of the start-up.
#pragma once

#define IDR_ACCELERATORS 1000
#define IDS_MAX_WINDOWS 2064
