// Test helpers of the SNMP layer: a session that records what the layer sends, a layer state
// without request thread, a window that collects the posted result packets.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "source/zmsnmp.h"
#include "source/zmsnmpans.h"
#include "source/zmsnmpdev.h"
#include "source/zmsnmpreq.h"
#include "source/zmsnmpusm.h"
#include "support/snmpinit.h"
#include "support/testsupport.h"

namespace snmptest {

struct SentRequest {
    int type;                  // SNMP_PDU_GET, _GETNEXT, _SET
    int32_t id;
    std::vector<std::string> oids;
    int securityLevel;
    bool usm;
    std::string writeCommunity;  // of a CTarget
    std::string engineId;        // of a UTarget
    const void* data;
    Pdu pdu;
};

// Records every request; refuses the next `refusals` sends with 1404. answerNow, when set,
// runs once inside the next send, as a receive thread that answers before the send returns.
class FakeSession : public CSnmpSession {
public:
    int Get(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback, const void* data) override
    {
        return Record(SNMP_PDU_GET, pdu, target, data);
    }
    int GetNext(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback, const void* data) override
    {
        return Record(SNMP_PDU_GETNEXT, pdu, target, data);
    }
    int Set(Pdu& pdu, const SnmpTarget& target, SnmpLayerCallback, const void* data) override
    {
        return Record(SNMP_PDU_SET, pdu, target, data);
    }
    int StartPollThread(int) override { return 0; }
    int NotifySetListenPort(int port) override
    {
        listenPort = port;
        return 0;
    }
    int NotifyRegister(SnmpLayerCallback, const void*) override
    {
        ++registrations;
        return registerResult;
    }
    int NotifyUnregister() override
    {
        ++unregistrations;
        return 0;
    }

    std::vector<SentRequest> sent;
    int refusals = 0;
    int32_t nextId = 1000;
    int listenPort = 0;
    int registrations = 0;
    int unregistrations = 0;
    int registerResult = 0;
    std::function<void(const SentRequest&)> answerNow;

private:
    int Record(int type, Pdu& pdu, const SnmpTarget& target, const void* data)
    {
        if (refusals > 0) {
            --refusals;
            return SNMPv3_USM_UNKNOWN_SECURITY_NAME;
        }
        pdu.set_request_id(nextId++);
        SentRequest r;
        r.type = type;
        r.id = pdu.get_request_id();
        for (int i = 0; i < pdu.get_vb_count(); ++i)
            r.oids.push_back(pdu.vb(i).get_oid().get_printable());
        r.securityLevel = pdu.get_security_level();
        r.usm = target.get_type() == SnmpTarget::type_utarget;
        if (target.get_type() == SnmpTarget::type_ctarget)
            r.writeCommunity = static_cast<const CTarget&>(target).writecommunity().str();
        else
            r.engineId = static_cast<const UTarget&>(target).engine_id().str();
        r.data = data;
        r.pdu = pdu;
        sent.push_back(r);
        if (answerNow) {
            std::function<void(const SentRequest&)> answer;
            answer.swap(answerNow);
            answer(sent.back());
        }
        return 0;
    }
};

// A message-only window for the result packets that the layer posts.
inline HWND PacketWindow()
{
    return CreateWindowA("STATIC", "snmp", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Frees the packets the test took and those still posted to the window, then the window.
inline void ClosePacketWindow(HWND window, const std::vector<SnmpPacket*>& packets)
{
    for (SnmpPacket* p : packets)
        xSnmpPacketFree(p);
    MSG msg;
    while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
        xSnmpPacketFree(reinterpret_cast<SnmpPacket*>(msg.lParam));
    DestroyWindow(window);
}

// The layer's state as xSnmpInit leaves it, with fake sessions and without request thread,
// so that a test runs the passes itself.
class LayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        xUtilWinsockStartup();
        g_snmp.lock = xUtilCreateCritSect();
        g_snmp.session4 = &session4;
        g_snmp.session6 = &session6;
        g_snmp.devices = nullptr;
        g_snmp.stop = 0;
        g_snmp.stopping = 0;
        for (int32_t& size : g_snmp.maxPduSize)
            size = SNMP_MAX_PDU_SIZE;
        int status = 0;
        g_snmp.mp = new v3MP(OctetStr("Skyrameter"), 0, status);
        ASSERT_EQ(status, SNMPv3_MP_OK);
        SnmpPacketInit(&result);
        window = PacketWindow();
        ASSERT_TRUE(window != nullptr);
    }
    void TearDown() override
    {
        Drain();
        xSnmpLock();
        SnmpDevFreeAll();
        xSnmpUnlock();
        SnmpPacketClearValues(&result);
        xSnmpDiscoveryList().Clear();
        delete g_snmp.mp;
        g_snmp.mp = nullptr;
        g_snmp.session4 = g_snmp.session6 = nullptr;
        xUtilDeleteCritSect(g_snmp.lock);
        g_snmp.lock = nullptr;
        DestroyWindow(window);
    }

    // run(result packet) under the lock, with the packet as the request thread starts a pass.
    template <class Run>
    bool AsRequestThread(Run run)
    {
        xSnmpLock();
        SnmpPacketClearValues(&result);
        SnmpPacketInit(&result);
        result.errorStatus = -1;
        bool sent = run(&result);
        xSnmpUnlock();
        return sent;
    }
    // One pass as the request thread runs it.
    bool Pass(int ticks = 1)
    {
        return AsRequestThread([ticks](SnmpPacket* packet) { return DoAllRequests(packet, ticks); });
    }

    // The posted packets so far (the test owns them until Drain).
    std::vector<SnmpPacket*> Packets()
    {
        MSG msg;
        while (PeekMessageA(&msg, window, WM_APP_REFRESH_SNMP_PACKET, WM_APP_REFRESH_SNMP_PACKET, PM_REMOVE))
            packets.push_back(reinterpret_cast<SnmpPacket*>(msg.lParam));
        return packets;
    }
    void Drain()
    {
        Packets();
        for (SnmpPacket* p : packets)
            xSnmpPacketFree(p);
        packets.clear();
    }

    static CIPAddressPort Address(const char* text, uint16_t port = 161)
    {
        CIPAddress a;
        a.FromString(text);
        return CIPAddressPort(a, port);
    }
    static ObjOid Coded(const char* dotted, int fixed = 0)
    {
        ObjOid oid;
        ObjOidInit(&oid);
        OidFromString(dotted, &oid);
        oid.fixedLength = fixed;
        return oid;
    }

    // Answers the request with the values the callback gives (NULL when it gives none).
    void Answer(const SentRequest& request, const CIPAddressPort& from, int errorStatus = 0, int errorIndex = 0,
                const std::vector<Vb>& vbs = {})
    {
        Pdu pdu;
        pdu.set_type(SNMP_PDU_RESPONSE);
        pdu.set_request_id(request.id);
        pdu.set_error_status(errorStatus);
        pdu.set_error_index(errorIndex);
        if (vbs.empty()) {
            for (const std::string& oid : request.oids) {
                Vb vb{Oid(oid)};
                vb.set_value(OctetStr("v"));
                pdu += vb;
            }
        } else {
            for (const Vb& vb : vbs)
                pdu += vb;
        }
        CTarget target(SnmpUdpAddress(from), "public", "");
        callback_OnResponse(SNMP_CLASS_ASYNC_RESPONSE, nullptr, pdu, target, const_cast<void*>(request.data));
    }

    SnmpDev* Device(const CIPAddressPort& address)
    {
        xSnmpLock();
        SnmpDev* dev = SnmpGetDev(nullptr, address, false, nullptr);
        xSnmpUnlock();
        return dev;
    }

    FakeSession session4;
    FakeSession session6;
    SnmpPacket result;
    HWND window = nullptr;
    std::vector<SnmpPacket*> packets;
};

// A copy of the simulated router's values in the folder (the simulated device reads it again
// when a test changes it); its path, empty when the fixture cannot be read.
inline std::string CopyRouterValues(const skytest::TempDir& dir, const std::string& extra = "")
{
    std::string path = dir.file("router.values");
    std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/simdevice/SkyraRouter.values"));
    if (text.empty() || !skytest::WriteFile(path, text + extra))
        return "";
    return path;
}

// The value of the OID in the packet, or null (also for a null packet).
inline const SnmpPacketVar* FindVar(const SnmpPacket* p, const char* dotted)
{
    ObjOid want;
    ObjOidInit(&want);
    OidFromString(dotted, &want);
    for (const SnmpPacketVar* v = p ? p->values : nullptr; v; v = v->next) {
        if (xSnmpOidEqual(&v->received, &want, false))
            return v;
    }
    return nullptr;
}

inline int VarCount(const SnmpPacket* p)
{
    int n = 0;
    for (const SnmpPacketVar* v = p->values; v; v = v->next)
        ++n;
    return n;
}

}  // namespace snmptest
