// Outstanding requests of a session.
#include "snmp/snmpevents.h"

#include <climits>

// Tracks outstanding requests under one mutex, from entry until an answer, a time-out or clear
// removes them. The request map owns the events; the message map only leads from an SNMPv3 message
// id to a request id, so both must change together. Adding checks both ids before touching either
// map, and a refused event is destroyed with the argument.
bool SnmpEventTable::add(std::unique_ptr<SnmpEvent> ev)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (by_request_.count(ev->request_id) || (ev->v3 && by_message_.count(ev->message_id)))
        return false;
    if (ev->v3)
        by_message_[ev->message_id] = ev->request_id;
    int32_t id = ev->request_id;
    by_request_[id] = std::move(ev);
    return true;
}

// The answer can be outdated once the lock is released; add checks again.
bool SnmpEventTable::has_request(int32_t request_id) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return by_request_.count(request_id) != 0;
}

bool SnmpEventTable::has_message(int32_t message_id) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return by_message_.count(message_id) != 0;
}

// SNMPv3 events are not handed out by request id. accept runs under the lock, so it must not call
// this table; if it declines, the event stays outstanding.
std::unique_ptr<SnmpEvent> SnmpEventTable::take_request(int32_t request_id,
                                                        const std::function<bool(const SnmpEvent&)>& accept)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = by_request_.find(request_id);
    if (it == by_request_.end() || it->second->v3 || (accept && !accept(*it->second)))
        return nullptr;
    std::unique_ptr<SnmpEvent> ev = std::move(it->second);
    by_request_.erase(it);
    return ev;
}

std::unique_ptr<SnmpEvent> SnmpEventTable::take_message(int32_t message_id,
                                                        const std::function<bool(const SnmpEvent&)>& accept)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto m = by_message_.find(message_id);
    if (m == by_message_.end())
        return nullptr;
    auto it = by_request_.find(m->second);
    if (it == by_request_.end() || (accept && !accept(*it->second)))
        return nullptr;
    std::unique_ptr<SnmpEvent> ev = std::move(it->second);
    by_request_.erase(it);
    // Without this the message id would still count as taken, and add would refuse its reuse.
    by_message_.erase(m);
    return ev;
}

void SnmpEventTable::expire(uint64_t now_ms, std::vector<std::unique_ptr<SnmpEvent>>& expired,
                            std::vector<Resend>& resend)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = by_request_.begin(); it != by_request_.end();) {
        SnmpEvent& ev = *it->second;
        // A deadline equal to now_ms has already passed.
        if (ev.deadline_ms > now_ms) {
            ++it;
            continue;
        }
        if (ev.retries_left > 0) {
            ev.retries_left--;
            // Counts from now_ms, not from the old deadline, so a late pass causes one re-send,
            // not a burst. With 2 retries and an interval of 1000, sends at 0, 1000 and 2000
            // expire at 3000.
            ev.deadline_ms = now_ms + ev.interval_ms;
            resend.push_back(Resend{ev.message, ev.target->address()});
            ++it;
            continue;
        }
        if (ev.v3)
            by_message_.erase(ev.message_id);
        expired.push_back(std::move(it->second));
        it = by_request_.erase(it);
    }
}

// Leaves the retry count alone, and does nothing if the request was answered or expired meanwhile.
void SnmpEventTable::restart(int32_t request_id, uint64_t now_ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = by_request_.find(request_id);
    if (it != by_request_.end())
        it->second->deadline_ms = now_ms + it->second->interval_ms;
}

// Scans every entry, as the map is not ordered by deadline.
uint64_t SnmpEventTable::next_deadline() const
{
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t best = UINT64_MAX;
    for (const auto& kv : by_request_)
        if (kv.second->deadline_ms < best)
            best = kv.second->deadline_ms;
    return best;
}

int SnmpEventTable::size() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return (int)by_request_.size();
}

// Destroys the events without running their callbacks.
void SnmpEventTable::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    by_message_.clear();
    by_request_.clear();
}
