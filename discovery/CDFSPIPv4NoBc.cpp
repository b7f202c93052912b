// The address-range search over libcurl.
#include "discovery/CDFSPIPv4NoBc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <vector>

#include "app/common/DeviceSearchParams.h"
#include "discovery/CDFSPSysinfo.h"
#include "util/utrace.h"

UTIL_TRACE_MODULE("CDFSPIPv4NoBc.cpp", "Lib.UtilCpp")

static const char kRangeUserAgent[] = "QTRWorks";

RangeCursor RangeBegin(uint32_t firstNetOrder, uint32_t lastNetOrder, uint32_t* slots)
{
    uint32_t first = ntohl(firstNetOrder), last = ntohl(lastNetOrder);
    RangeCursor c = {first, last, false};
    *slots = 0;
    if (first == 0 || last == 0) {
        c.done = true;
        return c;
    }
    if (first > last) {
        c.next = last;
        c.last = first;
    }
    // One slot per address up to RANGE_SLOTS_MAX: 254 addresses get 254 slots, 1000 addresses
    // share 256 that are used again and again.
    uint64_t count = static_cast<uint64_t>(c.last) - c.next + 1;
    *slots = count < RANGE_SLOTS_MAX ? static_cast<uint32_t>(count) : RANGE_SLOTS_MAX;
    return c;
}

// The cursor is marked done while the last address is handed out, so that address still returns
// true and the next call returns false.
bool RangeTake(RangeCursor* cursor, uint32_t* addressNetOrder)
{
    if (cursor->done)
        return false;
    *addressNetOrder = htonl(cursor->next);
    // stop at last instead of stepping past it: 255.255.255.255 would wrap
    if (cursor->next == cursor->last)
        cursor->done = true;
    else
        ++cursor->next;
    return true;
}

namespace NsUtilCpp {

CDFSPIPv4NoBc::CDFSPIPv4NoBc(CDFDeviceList* knownTarget, CDFDeviceList* newTarget,
                             const DeviceSearchParams* params, DeviceFactoryFn factory,
                             DeviceReleaseFn release, uint32_t first, uint32_t last, uint32_t timeout)
    : CDFSearchProcess_(knownTarget, newTarget, params, factory, release), m_first(first), m_last(last),
      m_timeout(timeout)
{
}

// Makes a device record from a completed transfer. A failed transfer or one without text leaves no
// record, and a record whose text does not parse goes back through m_release.
void CDFSPIPv4NoBc::Finished(RangeSlot& slot, CURLcode result)
{
    if (result != CURLE_OK || !slot.buffer.data || !m_factory)
        return;
    CDeviceBase* d = m_factory();
    if (!d)
        return;
    d->addressKind = DEVICE_ADDRESS_IP;
    d->address.ip.SetIPv4(slot.address);
    d->timeout = m_timeout;
    d->status = DEVICE_STATUS_SYSINFO;
    if (DeviceParseSysinfo(d, slot.buffer.data, m_params && m_params->convertSerialNumbers))
        FilterAndAdd(d);
    else if (m_release)
        m_release(d);
}

// Wipes the whole capacity, not just the used length, so that nothing of one device's text is left
// when the slot serves the next address. The memory itself is kept for that next use.
void CDFSPIPv4NoBc::Release(NsLibCurl::CMultiHandle& multi, RangeSlot& s)
{
    multi.RemoveHandle(s.easy);
    if (s.buffer.data)
        std::memset(s.buffer.data, 0, s.buffer.capacity);
    s.buffer.length = 0;
    s.address = 0;
    s.idle = 1;
}

void CDFSPIPv4NoBc::SearchDevices()
{
    uint32_t count = 0;
    RangeCursor cursor = RangeBegin(m_first, m_last, &count);
    if (count == 0 || m_stop)
        return;
    NsLibCurl::CEasySpawner spawner(kRangeUserAgent);
    NsLibCurl::CMultiHandle multi;
    if (!multi.IsValid()) {
        XTRACE("CDFSPIPv4NoBc::SearchDevices", "No libcurl multi handle");
        return;
    }
    // a silent address is given up on this clock, not on libcurl's TFTP retry clock of
    // whole seconds; libcurl's own time-out comes later
    const uint32_t seconds = m_timeout ? m_timeout : 1;
    const DWORD timeoutMs = 1000 * seconds;
    // Sized once and not resized afterwards: each easy handle keeps a pointer to the buffer inside
    // its slot, which a reallocation would leave dangling.
    std::vector<RangeSlot> slots(count);
    std::deque<uint32_t> freeSlots;
    std::map<CURL*, uint32_t> bySlot;
    CIPAddress first;
    // This address only serves to set the handles up; each one gets its real URL when an address
    // is assigned to it.
    first.SetIPv4(htonl(cursor.next));
    for (uint32_t i = 0; i < count; ++i) {
        RangeSlot& s = slots[i];
        s.buffer = {nullptr, 0, 0, RANGE_TEXT_MAX};
        s.address = 0;
        s.idle = 1;
        s.easy = spawner.Spawn(NsLibCurl::TRANSFER_TFTP, first, TFTP_PORT, "sysinfo", "", "");
        // A slot without a handle stays idle and is not put in the free queue, so the search runs
        // on with fewer slots.
        if (!s.easy)
            continue;
        curl_easy_setopt(s.easy, CURLOPT_TFTP_NO_OPTIONS, 1L);
        // One second more than the slot's own deadline, so that the deadline strikes first.
        curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds + 1));
        curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, NsLibCurl::CurlWriteToBuffer);
        curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s.buffer);
        freeSlots.push_back(i);
        bySlot[s.easy] = i;
    }
    if (bySlot.empty()) {
        XTRACE("CDFSPIPv4NoBc::SearchDevices", "No libcurl easy handle");
        return;
    }
    // Each pass fills free slots with addresses, lets libcurl work, collects finished transfers
    // and then gives up the silent ones. Slots freed in a pass are filled at the start of the
    // next.
    while (!m_stop) {
        uint32_t address = 0;
        while (!freeSlots.empty() && RangeTake(&cursor, &address)) {
            RangeSlot& s = slots[freeSlots.front()];
            freeSlots.pop_front();
            s.address = address;
            CIPAddress target;
            target.SetIPv4(address);
            NsLibCurl::CEasySpawner::SetUrl(s.easy, NsLibCurl::TRANSFER_TFTP, target, TFTP_PORT, "/sysinfo");
            if (multi.AddHandle(s.easy)) {
                s.idle = 0;
                s.deadline = GetTickCount() + timeoutMs;
            } else {
                char text[UTIL_IPADDRESS_TEXT_SIZE] = "";
                XTRACE("CDFSPIPv4NoBc::SearchDevices", "%s is not asked: curl_multi_add_handle failed",
                       target.ToString(text, 0, true));
                // The address is skipped for good, but the slot returns to the queue and can take
                // the next one.
                s.address = 0;
                freeSlots.push_back(static_cast<uint32_t>(&s - slots.data()));
            }
        }
        // no longer than to the first deadline
        DWORD now = GetTickCount();
        // With deadlines 300 ms and 700 ms ahead the wait is 300 ms; a deadline already past gives
        // 0, and without a near one it is a second.
        long waitMs = 1000;
        for (const RangeSlot& s : slots)
            if (!s.idle)
                waitMs = std::min<long>(waitMs, std::max<long>(0, static_cast<int32_t>(s.deadline - now)));
        int running = multi.Perform(&m_stop, waitMs);
        int left = 0;
        while (CURLMsg* msg = multi.ReadInfo(&left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            auto found = bySlot.find(msg->easy_handle);
            if (found == bySlot.end())
                continue;
            RangeSlot& s = slots[found->second];
            // A slot already given up may not be released and queued a second time.
            if (s.idle)
                continue;
            CURLcode result = msg->data.result;
            // msg is gone once its handle leaves the multi handle
            multi.RemoveHandle(s.easy);
            // Results that come in after a stop are dropped, but their slots are still released.
            if (!m_stop)
                Finished(s, result);
            Release(multi, s);
            freeSlots.push_back(found->second);
        }
        // Read again because Perform may have waited up to a second.
        now = GetTickCount();
        bool busy = false;
        for (uint32_t i = 0; i < count; ++i) {
            RangeSlot& s = slots[i];
            if (s.idle)
                continue;
            // The signed difference keeps the comparison right when the tick count wraps past
            // zero.
            if (static_cast<int32_t>(now - s.deadline) >= 0) {
                Release(multi, s);
                freeSlots.push_back(i);
            } else {
                busy = true;
            }
        }
        // Addresses may still be waiting when no slot is busy, for instance when the slots ran out
        // of time together, so the cursor must be done too.
        if (!busy && running <= 0 && cursor.done)
            break;
    }
    // The order matters: a handle leaves the multi handle before its cleanup, and the buffer is
    // freed only after the handle that points to it is gone.
    for (RangeSlot& s : slots) {
        if (!s.idle)
            multi.RemoveHandle(s.easy);
        if (s.easy)
            curl_easy_cleanup(s.easy);
        std::free(s.buffer.data);
    }
}

}  // namespace NsUtilCpp
