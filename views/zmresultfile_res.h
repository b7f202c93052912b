// Resource ids of the result files of the device views.
#pragma once

#define IDS_VIEWFILE_SAVE_FAILED 8450
