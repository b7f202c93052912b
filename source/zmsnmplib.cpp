// The library's sessions behind the layer's session interface.
#include "source/zmsnmp.h"

#include "snmp/win/snmpsession.h"

namespace {

// Each call forwards to one owned Snmp object; requests are asynchronous, so the returned int only
// tells about the send, and the answer comes through the callback with the data pointer passed
// back.
class CSnmpLibSession : public CSnmpSession {
public:
    CSnmpLibSession(bool ipv6, int* status) : m_snmp(*status, 0, ipv6) {}
    // The PDU is not const because the library writes the request ID into it, which SendQueue
    // reads back after sending.
    int Get(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) override
    {
        return m_snmp.get(pdu, target, callback, data);
    }
    int GetNext(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) override
    {
        return m_snmp.get_next(pdu, target, callback, data);
    }
    int Set(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback callback, const void* data) override
    {
        return m_snmp.set(pdu, target, callback, data);
    }
    int StartPollThread(int timeoutMs) override { return m_snmp.start_poll_thread(timeoutMs); }
    int NotifySetListenPort(int port) override { return m_snmp.notify_set_listen_port(port); }
    int NotifyRegister(SnmpLayerCallback callback, const void* data) override
    {
        // Empty collections set no filter, so notifications of any OID from any sender reach the
        // callback.
        OidCollection ids;
        TargetCollection targets;
        return m_snmp.notify_register(ids, targets, callback, data);
    }
    int NotifyUnregister() override { return m_snmp.notify_unregister(); }

private:
    Snmp m_snmp;
};

CSnmpSession* Create(bool ipv6, int* status)
{
    *status = 0;
    // The object is returned even when the constructor reports an error, so the caller must check
    // status and still delete it.
    return new CSnmpLibSession(ipv6, status);
}

const SnmpSessionFactory g_libFactory = {Snmp::socket_startup, Snmp::socket_cleanup, Create, Snmp::error_msg};

}  // namespace

const SnmpSessionFactory* xSnmpLibSessionFactory()
{
    return &g_libFactory;
}
