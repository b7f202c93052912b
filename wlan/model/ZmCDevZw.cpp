// Access points of the WLAN edition.
#include "wlan/model/ZmCDevZw.h"

CDevZw::CDevZw(HWND owner, const CDevNew& params)
    : CDevCommon(owner, params), m_radioCount(params.row ? params.row->radioCount : 0)
{
}
