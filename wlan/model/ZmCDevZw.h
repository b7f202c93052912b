// Access points of the WLAN edition.
#pragma once
#include "wlan/model/ZmCDevice.h"

// A monitored access point: one WLAN interface per radio of its type.
class CDevZw : public CDevCommon {
public:
    CDevZw(HWND owner, const CDevNew& params);
    int32_t GetRadioCount() const override { return m_radioCount; }

private:
    int32_t m_radioCount;
};
