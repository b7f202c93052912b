// String ids of the device finder.
#pragma once

#define IDS_DEVFIND_UNKNOWN 38201
