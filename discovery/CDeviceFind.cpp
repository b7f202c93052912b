// The device finder: thread base, device lists, the filter of found devices, the
// adapters of a search, the finder thread, and the found-device record.
#include "discovery/CDeviceFind.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "discovery/CDFSPCom.h"
#include "discovery/CDFSPIPv4NoBc.h"
#include "discovery/CDFSPSysinfo.h"
#include "discovery/CDfListview.h"
#include "util/CompositeControls.h"
#include "util/ustring.h"
#include "util/usystem.h"
#include "util/utrace.h"

// Runs a device search on its own thread: the finder starts one process per enabled kind of
// search, plus a getter that works beside them. The searches write to the found lists; the getter
// has these as sources and the complete lists as targets. Each device list locks itself per call,
// while m_processLock guards the finder's changes to its process pointers. Once the searches have
// ended, the finder tells the getter so, waits for it and frees the adapter lists. Stopping only
// sets a flag that loops poll, so processes must have ended before the adapters, lists and
// parameters they point to go away.
UTIL_TRACE_MODULE("CDeviceFind.cpp", "Lib.UtilCpp")

CDeviceBase::CDeviceBase()
    : addressKind(0), timeout(0), status(0), complete(0), hwMask(0), registeredWord(0),
      countryCode(0), licenceTime(0), snmpPasswordRequired(0), deviceFlags(0), event(nullptr),
      abort(0), pending(1)
{
    // The zeroing covers the port name as well as the IP form; Clear() comes after it so that the
    // IP type has the last word on its own empty state.
    std::memset(static_cast<void*>(&address), 0, sizeof(address));
    address.ip.Clear();
    loginUser[0] = loginPassword[0] = 0;
    name[0] = device[0] = extendedName[0] = 0;
    versionNumber[0] = versionSuffix[0] = versionDate[0] = 0;
    serial[0] = mac[0] = hwRelease[0] = time[0] = 0;
    for (auto& w : wlanMac)
        w[0] = 0;
    location[0] = comment[0] = productCode[0] = 0;
    inkpanePort[0] = inkpaneApId[0] = loaderVersion[0] = 0;
    deviceId[0] = uuid[0] = licenceName[0] = 0;
    std::memset(&firmwareStatus, 0, sizeof(firmwareStatus));
    std::memset(ports, 0, sizeof(ports));
    std::memset(&configSync, 0, sizeof(configSync));
    event = xUtilCreateEvent(false, false);
}

CDeviceBase::~CDeviceBase()
{
    if (event)
        xUtilDeleteEvent(event);
}

// The parser gets the record's own fields as output places and fills the record directly. A null
// record gives false before any field is touched.
bool DeviceParseSysinfo(CDeviceBase* d, char* text, bool convertSerial)
{
    if (!d)
        return false;
    return SysinfoParse(text, d->device, d->extendedName, d->versionNumber, d->versionSuffix,
                        d->versionDate, convertSerial, d->serial, d->name, d->mac, d->wlanMac[0],
                        d->wlanMac[1], d->wlanMac[2], d->hwRelease, d->time, &d->firmwareStatus,
                        &d->deviceFlags, &d->hwMask, &d->registeredWord, &d->features,
                        &d->compatibleIDs, d->location, d->comment, d->productCode, &d->countryCode,
                        d->ports, &d->snmpPasswordRequired, d->inkpanePort, d->inkpaneApId,
                        d->loaderVersion, d->deviceId, d->uuid, d->licenceName, &d->licenceTime,
                        nullptr, &d->configSync);
}

// ---- thread base

CUtilThread::CUtilThread() : m_stop(0), m_locale(0), m_thread(nullptr) {}

// A derived class has to call StopAndWait() in its own destructor, as CDFSPIPv4 does: by the time
// this one runs, the derived members are gone and a running thread would still use them. After
// that earlier call m_thread is null and this call returns at once.
CUtilThread::~CUtilThread()
{
    StopAndWait();
}

// Only sets the flag and returns; the thread goes on until its Run() looks at m_stop.
void CUtilThread::Stop()
{
    m_stop = 1;
}

// The wait of 0 ms merely asks whether the thread has ended. A running thread keeps its handle,
// which IsRunning() and StopAndWait() still need.
void CUtilThread::CloseEndedThread()
{
    if (m_thread && WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

// A thread that has ended can be started again, because its old handle is closed first. If it is
// still running, the call gives true and starts nothing, and a stop already requested stays in
// force.
bool CUtilThread::Start()
{
    CloseEndedThread();
    if (m_thread)
        return true;
    // Read here, on the caller's thread, so that gThreadProc can give the new thread the same
    // language.
    m_locale = LOWORD(GetThreadLocale());
    // Must be cleared before the thread exists: clearing it later could wipe out a Stop() that
    // came in between.
    m_stop = 0;
    m_thread = xUtilStartThread(gThreadProc, this, 0);
    return m_thread != nullptr;
}

// An ended thread may still have an open handle; that handle is signalled, so the wait does not
// time out and the answer is false.
bool CUtilThread::IsRunning()
{
    return m_thread && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

// Gives -1 if no thread is running at the call, even if one ended just before; otherwise 1 if the
// wait on the thread's handle succeeded, or 0 if not.
int CUtilThread::Wait(DWORD milliseconds)
{
    if (!IsRunning())
        return -1;
    return xUtilWaitForEvent(m_thread, milliseconds) ? 1 : 0;
}

// May be called repeatedly: the handle is set to null at the end, so a second call does nothing.
void CUtilThread::StopAndWait()
{
    if (!m_thread)
        return;
    Stop();
    xUtilFinishThread(m_thread);
    m_thread = nullptr;
}

// OnEnd() still belongs to the thread, so IsRunning() stays true while it executes.
void CUtilThread::gThreadProc(void* argument)
{
    CUtilThread* self = static_cast<CUtilThread*>(argument);
    SetThreadLocale(MAKELCID(self->m_locale, SORT_DEFAULT));
    self->OnStart();
    self->Run();
    self->OnEnd();
}

// ---- device lists

CDFDeviceList::CDFDeviceList(DeviceReleaseFn release)
    : m_lock(xUtilCreateCritSect()), m_list(xUtilListCreate()), m_release(release)
{
    // Sets what counts as the same device for Contains() and AppendUnique(): an equal address, not
    // an equal pointer.
    xUtilListSetCompareFn(m_list, gCbCompareDeviceAddress);
}

// Clear() goes first because it needs both the list and the lock to release the records.
CDFDeviceList::~CDFDeviceList()
{
    Clear();
    xUtilListDestroy(m_list);
    xUtilDeleteCritSect(m_lock);
}

// Tells only equal (0) from different (1) and gives no order, so it cannot serve for sorting.
// Devices of different address kinds never match.
int CDFDeviceList::gCbCompareDeviceAddress(const void* data, const void* key, uint32_t)
{
    const CDeviceBase* a = static_cast<const CDeviceBase*>(data);
    const CDeviceBase* b = static_cast<const CDeviceBase*>(key);
    if (a->addressKind != b->addressKind)
        return 1;
    // The size limit keeps the comparison inside the array even if a port name fills it without a
    // terminator.
    if (a->addressKind == DEVICE_ADDRESS_PORT)
        return std::strncmp(a->address.portName, b->address.portName, sizeof(a->address.portName)) ? 1 : 0;
    return a->address.ip.Compare(b->address.ip) ? 1 : 0;
}

// The answer can be out of date as soon as the lock is left; use AppendUnique() when the check and
// the append must belong together.
bool CDFDeviceList::Contains(const CDeviceBase* device)
{
    xUtilEnterCritSect(m_lock);
    bool found = xUtilListFind(m_list, device, 0) != nullptr;
    xUtilLeaveCritSect(m_lock);
    return found;
}

// With a release function the list owns its records, and pointers got from GetAt() must not be
// used after this call. Without one, only the list entries go and the records stay with whoever
// owns them.
void CDFDeviceList::Clear()
{
    xUtilEnterCritSect(m_lock);
    if (m_release)
        for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next)
            m_release(static_cast<CDeviceBase*>(n->data));
    xUtilListClear(m_list);
    xUtilLeaveCritSect(m_lock);
}

uint32_t CDFDeviceList::Count()
{
    xUtilEnterCritSect(m_lock);
    uint32_t n = xUtilListCount(m_list);
    xUtilLeaveCritSect(m_lock);
    return n;
}

// Does not look for duplicates. On false the record is not in the list and remains the caller's.
bool CDFDeviceList::Append(CDeviceBase* device)
{
    xUtilEnterCritSect(m_lock);
    bool ok = xUtilListAppend(m_list, device) != 0;
    xUtilLeaveCritSect(m_lock);
    return ok;
}

// Search and append happen under one lock, so if two searches find the same address at once, one
// gets true and the other false. The one that gets false still has to release its record.
bool CDFDeviceList::AppendUnique(CDeviceBase* device)
{
    xUtilEnterCritSect(m_lock);
    bool ok = !xUtilListFind(m_list, device, 0) && xUtilListAppend(m_list, device) != 0;
    xUtilLeaveCritSect(m_lock);
    return ok;
}

// Looks for this very pointer, not for an equal address, and does not call m_release: the caller
// has the record afterwards. The index is counted along because the removal works by position.
bool CDFDeviceList::Remove(CDeviceBase* device)
{
    xUtilEnterCritSect(m_lock);
    bool removed = false;
    uint32_t index = 0;
    for (UTIL_LIST_NODE* n = m_list ? m_list->head : nullptr; n; n = n->next, ++index)
        if (n->data == device) {
            removed = xUtilListRemoveAt(m_list, index) != 0;
            break;
        }
    xUtilLeaveCritSect(m_lock);
    return removed;
}

// The record stays in the list and the lock covers only the lookup, so the caller must make sure
// that no Clear() runs while it uses the pointer. Removing an earlier entry shifts the indexes.
CDeviceBase* CDFDeviceList::GetAt(uint32_t index)
{
    xUtilEnterCritSect(m_lock);
    CDeviceBase* d = static_cast<CDeviceBase*>(xUtilListGetAt(m_list, index));
    xUtilLeaveCritSect(m_lock);
    return d;
}

// ---- search processes

namespace NsUtilCpp {

// Keeps the pointers as given, so the lists and the parameters must outlive the process.
CDFSearchProcess_::CDFSearchProcess_(CDFDeviceList* knownTarget, CDFDeviceList* newTarget,
                                     const DeviceSearchParams* params, DeviceFactoryFn factory,
                                     DeviceReleaseFn release)
    : m_knownTarget(knownTarget), m_newTarget(newTarget), m_params(params), m_factory(factory),
      m_release(release)
{
}

// Takes no lock here, so the list of known devices should not change while searches run. Without
// parameters or without that list, each device counts as new.
bool CDFSearchProcess_::IsKnownDevice(const CDeviceBase* device) const
{
    return m_params && m_params->knownDevices &&
           xUtilListFind(m_params->knownDevices, device, 0) != nullptr;
}

// Adds without the checks of FilterAndAdd(), so duplicates are possible.
void CDFSearchProcess_::AddFound(CDeviceBase* device)
{
    (IsKnownDevice(device) ? m_knownTarget : m_newTarget)->Append(device);
}

// A null list lets each model through, whereas a list that is present but empty lets none through.
bool CDFSearchProcess_::MatchesModelList(const CDeviceBase* device) const
{
    if (!m_params || !m_params->modelNames)
        return true;
    // The names lie one after another, each with its terminator, and an empty name ends the list.
    // For "AB\0C\0\0" the steps go from offset 0 to 3 to 5, where the zero stops the loop.
    for (const char* model = m_params->modelNames; *model; model += std::strlen(model) + 1)
        if (xUtilStrCmpNatural(device->device, model, nullptr) == 0)
            return true;
    return false;
}

// Takes the record over: it ends up in a target list or is released, so the caller must not touch
// it afterwards.
void CDFSearchProcess_::FilterAndAdd(CDeviceBase* device)
{
    // Both targets are searched, whichever the device would go to, so one address does not appear
    // as known and as new.
    bool drop = (m_params && m_params->leaveOutManagedAPs && (device->deviceFlags & SYSINFO_FLAG_MANAGED_AP)) ||
                m_newTarget->Contains(device) || m_knownTarget->Contains(device) ||
                !MatchesModelList(device);
    // the append checks once more under the lock: another process may have added it meanwhile
    if (!drop)
        drop = !(IsKnownDevice(device) ? m_knownTarget : m_newTarget)->AppendUnique(device);
    if (drop && m_release)
        m_release(device);
}

}  // namespace NsUtilCpp

// ---- adapters

static bool HasMulticast(const IP_ADAPTER_ADDRESSES* adapter)
{
    return adapter->FirstMulticastAddress != nullptr;
}

// An adapter must be up or dormant and have a unicast address. One without multicast is taken only
// if no adapter in the list has any, and there even an adapter that is down counts. With A having
// multicast and B not, B is refused; if A had none either, B would be usable.
bool IsUsableAdapter(const IP_ADAPTER_ADDRESSES* adapter, const IP_ADAPTER_ADDRESSES* list)
{
    if (!adapter || (adapter->OperStatus != IfOperStatusUp && adapter->OperStatus != IfOperStatusDormant) ||
        !adapter->FirstUnicastAddress)
        return false;
    if (HasMulticast(adapter))
        return true;
    for (const IP_ADAPTER_ADDRESSES* a = list; a; a = a->Next)
        if (HasMulticast(a))
            return false;
    // Wine lists no multicast address for any adapter
    static LONG traced;
    // The exchange returns the old value, so only the first caller sees 0 and writes the trace,
    // even with several threads.
    if (InterlockedExchange(&traced, 1) == 0)
        XTRACE("GetUsableAdapters", "No adapter has a multicast address: taking adapters that are up with a unicast address");
    return true;
}

// False does not mean that *list is null: adapters may have been read with none of them usable.
// The caller has to free *list in both cases, as FreeAdapters() does.
bool GetUsableAdapters(int family, IP_ADAPTER_ADDRESSES** list)
{
    *list = nullptr;
    ULONG size = 15360;
    IP_ADAPTER_ADDRESSES* buffer = nullptr;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // without GAA_FLAG_SKIP_DNS_SERVER Wine fails (9852) for a family without DNS server;
    // the DNS data are not used
    static LONG traced;
    if (InterlockedExchange(&traced, 1) == 0)
        XTRACE("GetUsableAdapters", "Adapter list without DNS servers (GAA_FLAG_SKIP_DNS_SERVER)");
    // On overflow the call stores the needed size in size, and the next round allocates that much.
    // The need can grow between two calls, hence several tries, with a limit of 10.
    for (int call = 0; call < 10 && result == ERROR_BUFFER_OVERFLOW; ++call) {
        xUtilFree(buffer);
        buffer = static_cast<IP_ADAPTER_ADDRESSES*>(std::malloc(size));
        if (!buffer)
            return false;
        result = GetAdaptersAddresses(static_cast<ULONG>(family), GAA_FLAG_SKIP_DNS_SERVER, nullptr, buffer, &size);
    }
    if (result != NO_ERROR) {
        XTRACE("GetUsableAdapters", "GetAdaptersAddresses( %d ) failed with error %lu", family, result);
        std::free(buffer);
        return false;
    }
    *list = buffer;
    for (const IP_ADAPTER_ADDRESSES* a = buffer; a; a = a->Next)
        if (IsUsableAdapter(a, buffer))
            return true;
    return false;
}

// ---- the finder

namespace NsUtilCpp {

// Shared by finders created without parameters. It must never be deleted, which is why m_ownParams
// is kept.
static DeviceSearchParams g_emptyParams;

// Takes ownership of params if it is not null. Only the complete lists are given the release
// function here.
CDeviceFind::CDeviceFind(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params,
                         DeviceFactoryFn factory, DeviceReleaseFn release)
    : remoteAddress(0), remoteNetmask(0), rangeFirst(0), rangeLast(0), m_windowState(0),
      m_serial(nullptr), m_ipv4Local(nullptr), m_range(nullptr), m_ipv6(nullptr), m_getter(nullptr),
      m_frame(nullptr), m_settingsPage(nullptr), m_progressPage(nullptr), m_captionFont(nullptr), m_menu(nullptr),
      m_list(nullptr), m_fold(nullptr), m_frameObject(nullptr), m_startAtOnce(0), m_remoteFilled(false),
      m_animationOpen(false), m_donePosted(0), m_closeWaiting(false), m_factory(factory), m_release(release),
      m_params(params ? params : &g_emptyParams), m_ownParams(params != nullptr),
      m_knownComplete(release), m_newComplete(release),
      // the main windows hide the serial box: a stored serial flag would run a search the
      // user can neither see nor switch off
      m_flags((flags & DEVFIND_HIDE_SERIAL) ? flags & ~static_cast<uint32_t>(DEVFIND_SERIAL) : flags),
      m_instance(instance), m_adaptersV4(nullptr), m_adaptersV6(nullptr), m_processLock(xUtilCreateCritSect())
{
    // stored values outside the page's range would send nothing (0) or wait for ever
    if (m_ownParams)
        for (int32_t* t : {&m_params->timeoutLAN, &m_params->timeoutWAN, &m_params->timeoutIP})
            *t = FinderClampTimeout(*t);
}

CDeviceFind::~CDeviceFind()
{
    // a window still open goes first, while the parameters and lists are there; a finder
    // being deleted posts no notice that would hand it out again
    m_donePosted = 1;
    // the thread first: the window's close waits for it
    StopAndWait();
    // SendMessage returns only after the window has handled the close, so the window is done
    // before the processes and lists below disappear.
    if (m_frame)
        SendMessage(m_frame, WM_CLOSE, 0, 0);
    // Before FreeAdapters(), because the IPv6 search works directly on m_adaptersV6.
    DeleteProcesses();
    FreeAdapters();
    delete m_list;
    delete m_fold;
    if (m_captionFont)
        DeleteObject(m_captionFont);
    if (m_menu)
        DestroyMenu(m_menu);
    if (m_ownParams) {
        m_params->FreeTexts();
        delete m_params;
    }
    xUtilDeleteCritSect(m_processLock);
}

// Gives null if the finder was created without parameters, so that no caller changes the shared
// empty ones.
DeviceSearchParams* CDeviceFind::GetParams()
{
    return m_ownParams ? m_params : nullptr;
}

void CDeviceFind::DeleteProcesses()
{
    // out of the window's sight first, then deleted (which waits for their threads)
    std::vector<CUtilThread*> gone;
    // The lock is held only while the pointers are taken out. Deleting waits for threads, and
    // doing that under the lock would block its other users for as long.
    xUtilEnterCritSect(m_processLock);
    for (CUtilThread** p : {&m_serial, &m_ipv4Local, &m_range, &m_ipv6}) {
        gone.push_back(*p);
        *p = nullptr;
    }
    gone.insert(gone.end(), m_ipv4Remote.begin(), m_ipv4Remote.end());
    m_ipv4Remote.clear();
    CDFSPSysinfoGetter* getter = m_getter;
    m_getter = nullptr;
    xUtilLeaveCritSect(m_processLock);
    for (CUtilThread* p : gone)
        delete p;
    delete getter;
}

// The process is in its slot before it starts. If its allocation failed, the slot becomes null and
// StartProcess() ignores it.
void CDeviceFind::Publish(CUtilThread** slot, CUtilThread* process)
{
    xUtilEnterCritSect(m_processLock);
    *slot = process;
    xUtilLeaveCritSect(m_processLock);
    StartProcess(process);
}

// Leaves out the getter: StartSearchProcesses() waits for this to become false before it tells the
// getter that the searches are over.
bool CDeviceFind::AnyProcessRunning()
{
    for (CUtilThread* p : {m_serial, m_ipv4Local, m_range, m_ipv6})
        if (p && p->IsRunning())
            return true;
    for (CUtilThread* p : m_ipv4Remote)
        if (p->IsRunning())
            return true;
    return false;
}

// All processes are told to stop before the wait begins, so they wind down side by side and the
// slowest one sets the time, not the sum.
void CDeviceFind::StopSearchProcesses()
{
    for (CUtilThread* p : {m_serial, m_ipv4Local, m_range, m_ipv6})
        if (p)
            p->Stop();
    for (CUtilThread* p : m_ipv4Remote)
        p->Stop();
    while (AnyProcessRunning())
        Sleep(5);
}

// A failed start is only traced. The process then does not count as running, so nobody waits for
// it and the other searches go on.
void CDeviceFind::StartProcess(CUtilThread* process)
{
    if (process && !process->Start())
        XTRACE("CDeviceFind::StartSearchProcesses", "A search process could not be started");
}

// A stop that comes before the start leaves the earlier results as they are. A full run returns
// from inside the loop, with the adapters already freed; a stopped one falls through to the
// clean-up below.
void CDeviceFind::Run()
{
    if (m_stop)
        return;
    m_newFound.Clear();
    m_newComplete.Clear();
    m_donePosted = 0;
    while (!m_stop) {
        if (AnyProcessRunning()) {
            Sleep(5);
            continue;
        }
        if (StartSearchProcesses() && !m_stop)
            return;
    }
    // The getter gets its stop before the wait for the searches, so that it winds down during that
    // wait.
    if (m_getter && m_getter->IsRunning())
        m_getter->Stop();
    StopSearchProcesses();
    while (m_getter && m_getter->IsRunning())
        Sleep(5);
    FreeAdapters();
}

// No process may be running any more, since the IPv6 search reads the adapter list in place. The
// pointers are reset so that a repeated call frees nothing twice.
void CDeviceFind::FreeAdapters()
{
    xUtilFree(m_adaptersV4);
    xUtilFree(m_adaptersV6);
    m_adaptersV4 = m_adaptersV6 = nullptr;
}

// Starts what the flags allow and then stays until all is finished or a stop comes. The result is
// true in either case, so Run() has to look at m_stop as well.
bool CDeviceFind::StartSearchProcesses()
{
    // a new run starts from new processes
    DeleteProcesses();
    FreeAdapters();
    bool usableV6 = false, usableV4 = false;
    if (!m_stop && !(m_flags & DEVFIND_NO_IPV6))
        usableV6 = GetUsableAdapters(AF_INET6, &m_adaptersV6);
    if (!m_stop && !(m_flags & DEVFIND_NO_IPV4))
        usableV4 = GetUsableAdapters(AF_INET, &m_adaptersV4);
    const DeviceSearchParams* p = m_params;
    // Clamped again although the constructor did so: GetParams() hands the parameters out, so they
    // may have changed since, and the shared empty ones were not clamped there.
    const uint32_t timeoutLAN = static_cast<uint32_t>(FinderClampTimeout(p->timeoutLAN));
    const uint32_t timeoutWAN = static_cast<uint32_t>(FinderClampTimeout(p->timeoutWAN));
    const uint32_t timeoutIP = static_cast<uint32_t>(FinderClampTimeout(p->timeoutIP));
    if (!m_stop && (m_flags & DEVFIND_SERIAL)) {
        Publish(&m_serial, new (std::nothrow) CDFSPCom(m_instance, &m_knownFound, &m_newFound, p, m_factory, m_release));
    }
    if (!m_stop && (m_flags & DEVFIND_LOCAL) && usableV6) {
        Publish(&m_ipv6, new (std::nothrow) CDFSPIPv6(&m_knownFound, &m_newFound, p, m_factory, m_release,
                                                     m_adaptersV6, timeoutLAN));
    }
    if (!m_stop && usableV4 && (xUtilIsWinsockStarted() || xUtilWinsockStartup())) {
        // Done before the first IPv4 search starts, so that the flush does not fall into the
        // middle of one.
        if (p->flushArpCache && (m_flags & (DEVFIND_LOCAL | DEVFIND_REMOTE | DEVFIND_RANGE)))
            xUtilFlushArpCache(nullptr);
        if (!m_stop && (m_flags & DEVFIND_LOCAL)) {
            Publish(&m_ipv4Local, new (std::nothrow) CDFSPIPv4(&m_knownFound, &m_newFound, p, m_factory, m_release,
                                                              0xFFFFFFFFu, 0xFFFFFFFFu, timeoutLAN));
        }
        if (!m_stop && (m_flags & DEVFIND_REMOTE)) {
            std::vector<std::pair<uint32_t, uint32_t>> networks;
            if ((m_flags & DEVFIND_NETWORK_LIST) && p->networkList) {
                // The list is split in a local copy, so the text in the parameters stays whole for
                // the next run.
                char list[1024];
                xUtilStrCpySafe(list, sizeof(list), p->networkList);
                char* cursor = list;
                for (;;) {
                    char* address = xUtilStrTok(&cursor, ";", nullptr);
                    char* mask = xUtilStrTok(&cursor, ";", nullptr);
                    if (!address || !mask)
                        break;
                    networks.emplace_back(inet_addr(address), inet_addr(mask));
                }
            } else if (!(m_flags & DEVFIND_NETWORK_LIST)) {
                // The single remote network counts only without the list flag. With the flag set
                // but no list given, no remote network is searched.
                networks.emplace_back(remoteAddress, remoteNetmask);
            }
            for (const auto& n : networks) {
                if (m_stop)
                    break;
                CUtilThread* remote = new (std::nothrow) CDFSPIPv4(
                    &m_knownFound, &m_newFound, p, m_factory, m_release, n.first, n.second, timeoutWAN);
                if (remote) {
                    // Adding can move the vector's storage, so it happens under the lock; the
                    // start follows outside it.
                    xUtilEnterCritSect(m_processLock);
                    m_ipv4Remote.push_back(remote);
                    xUtilLeaveCritSect(m_processLock);
                    StartProcess(remote);
                }
            }
        }
    }
    if (!m_stop && usableV4 && (m_flags & DEVFIND_RANGE)) {
        Publish(&m_range, new (std::nothrow) CDFSPIPv4NoBc(&m_knownFound, &m_newFound, p, m_factory, m_release,
                                                          rangeFirst, rangeLast, timeoutIP));
    }
    if (!m_stop) {
        // Starts while the searches are still running, so it can take up devices as they are
        // found. Publish() does not fit here, because m_getter is not a plain CUtilThread pointer.
        CDFSPSysinfoGetter* getter = new (std::nothrow) CDFSPSysinfoGetter(
            &m_knownComplete, &m_newComplete, p, m_factory, m_release, &m_knownFound, &m_newFound);
        xUtilEnterCritSect(m_processLock);
        m_getter = getter;
        xUtilLeaveCritSect(m_processLock);
        StartProcess(getter);
    }
    while (!m_stop && AnyProcessRunning())
        Sleep(5);
    // Unless a stop cut the wait short, the searches have ended here and add nothing more to the
    // found lists. Setting this earlier would tell the getter so while devices could still come
    // in.
    if (m_getter)
        m_getter->SetSearchesFinished();
    while (!m_stop && m_getter && m_getter->IsRunning())
        Sleep(5);
    // After a stop, processes may still be using the adapters; Run() then frees them once it has
    // waited for the threads.
    if (!m_stop)
        FreeAdapters();
    return true;
}

// Posts at most one notice per run, and none while the finder has a window. Posting does not wait
// for the receiver, so the message can arrive while this thread is still ending.
void CDeviceFind::OnEnd()
{
    if (m_frame || m_donePosted)
        return;
    m_donePosted = 1;
    // The pointer is converted to CSearchFinder before it becomes a number, so the receiver must
    // cast it back to exactly that type; the address of another base could differ.
    if (m_params->owner)
        PostMessage(m_params->owner, WM_UTILCPP_DEVFIND_DONE, m_stop ? DEVFIND_DONE_ABORTED : DEVFIND_DONE_COMPLETE,
                    reinterpret_cast<LPARAM>(static_cast<CSearchFinder*>(this)));
}

}  // namespace NsUtilCpp
