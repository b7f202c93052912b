// The address-range search: asks every IPv4 address of a range for its TFTP "sysinfo",
// up to 256 transfers at once over one libcurl multi handle.
#pragma once
#include <cstdint>

#include "discovery/CDeviceFind.h"
#include "discovery/CLibCurl.h"

enum : uint32_t {
    RANGE_SLOTS_MAX = 256,
    RANGE_TEXT_MAX = 32767,
};

// The addresses of a range in host order, handed out one by one. Reversed ends are put
// in order; a range with an end of 0 holds no address.
struct RangeCursor {
    uint32_t next;
    uint32_t last;
    bool done;
};

// The cursor of the range (ends in network order) and the number of slots it needs.
RangeCursor RangeBegin(uint32_t firstNetOrder, uint32_t lastNetOrder, uint32_t* slots);
// The next address (network order); false when every address was handed out.
bool RangeTake(RangeCursor* cursor, uint32_t* addressNetOrder);

namespace NsUtilCpp {

struct RangeSlot {
    CURL* easy;
    uint32_t address;  // network order, 0 when free
    NsLibCurl::CurlBuffer buffer;
    uint8_t idle;
    DWORD deadline;    // tick count at which a silent transfer is given up
};

class CDFSPIPv4NoBc : public CDFSearchProcess_ {
public:
    // Ends in network order; timeout in seconds.
    CDFSPIPv4NoBc(CDFDeviceList* knownTarget, CDFDeviceList* newTarget, const DeviceSearchParams* params,
                  DeviceFactoryFn factory, DeviceReleaseFn release, uint32_t first, uint32_t last,
                  uint32_t timeout);
    ~CDFSPIPv4NoBc() override { StopAndWait(); }

protected:
    void SearchDevices() override;

private:
    void Finished(RangeSlot& slot, CURLcode result);
    // The slot's transfer leaves the multi handle and the slot is free again.
    static void Release(NsLibCurl::CMultiHandle& multi, RangeSlot& slot);

    uint32_t m_first, m_last, m_timeout;
};

}  // namespace NsUtilCpp
