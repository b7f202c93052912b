// What rogue-AP and rogue-client detection share: the clock, the options of the WLAN edition's
// ini file, sighting times and their texts, the equality of typed values, the identity of a
// scanner, and the records, views and window-wide lists of both kinds written once as templates.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/CListCommon.h"
#include "util/CMLWriter.h"
#include "util/VarValue.h"
#include "wlan/model/ZmCData.h"

class CGroupMemberCommon;
class CGroupCommon;

// Commands to the main window.
constexpr UINT IDM_WLAN_RAPD_NEW = 13037;        // sent, lParam CRogueNewMember; answers the member
constexpr UINT IDM_WLAN_RCD_NEW = 13039;         // the same for a seen client
constexpr UINT IDM_WLAN_RAPD_CHECK_OWN = 13041;  // sent, lParam the view: own BSSID?
constexpr UINT IDM_WLAN_RAPD_TO_NEW = 13043;     // sent, lParam the view: back to "New APs"
constexpr UINT IDM_WLAN_RAPD_ALARM = 13045;      // posted, lParam a heap CRogueAlarm
constexpr UINT IDM_WLAN_RAPD_CHANGED = 13102;    // posted: the scanned-AP file changed
constexpr UINT IDM_WLAN_RCD_CHANGED = 13103;     // posted: the seen-client file changed

// lParam of 13037 and 13039.
struct CRogueNewMember {
    void* view;        // CScannedAPView or CSeenClientView
    const char* path;  // folder path, null: "New APs" / "New Clients"
};

// lParam of 13045; the receiver frees it with xWlanFreeAlarm.
struct CRogueAlarm {
    char* text;    // malloc
    int32_t kind;  // 0 new APs, 1 changed APs
};
void xWlanFreeAlarm(CRogueAlarm* alarm);

// Deletes a member through its folder; false when it has none (the caller deletes it then).
bool xWlanRogueLeaveFolder(CGroupMemberCommon* member);

// Classifications of the rogue folders.
enum : int32_t {
    RD_CLASS_ROGUE = 0,
    RD_CLASS_NEW = 1,
    RD_CLASS_UNKNOWN = 2,
    RD_CLASS_KNOWN = 3,
    RD_CLASS_OWN = 4,
};

// --- clock and options ---

typedef void (*WLAN_CLOCK_FN)(FILETIME* now);
// "Now" as the local time taken as a FILETIME.
void xWlanNow(FILETIME* now);
// Replaces the clock (null: the real one again).
void xWlanSetClock(WLAN_CLOCK_FN clock);
// The WLAN edition's ini file, from which detection reads its [Options] keys.
void xWlanSetIniFile(const char* path);
std::string xWlanIniFile();
int xWlanOptionInt(const char* key, int fallback);
std::string xWlanOptionText(const char* key, size_t maxLength);

// --- times ---

inline uint64_t xWlanFt64(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME xWlanFt(uint64_t t)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}
// Now minus the seconds, to whole seconds; now unchanged for 0.
FILETIME xWlanNowMinus(uint64_t seconds);

// A sighting time: FILETIME halves and the text "short date time".
class CRogueTime {
public:
    explicit CRogueTime(uint64_t initial = 0) : m_time(initial) {}
    // False (time 0, empty text) when the time cannot be converted.
    bool Set(const FILETIME& ft);
    uint64_t Get() const { return m_time; }
    uint32_t Low() const { return static_cast<uint32_t>(m_time); }
    uint32_t High() const { return static_cast<uint32_t>(m_time >> 32); }
    const char* Text() const { return m_text; }

private:
    uint64_t m_time;
    char m_text[64] = "";
};

// The equality of two typed values used by the security check.
bool xWlanValueEquals(const VarValue& a, const VarValue& b);

// --- the scanner ---

// Who saw a BSSID or client: the scanner's member (may be null), its name, its interface.
class CRogueRecognition {
public:
    CRogueRecognition(CGroupMemberCommon* member, const char* name, uint32_t interfaceIndex);
    CRogueRecognition(const CRogueRecognition& other);
    CRogueRecognition& operator=(const CRogueRecognition&) = delete;
    virtual ~CRogueRecognition();
    // The identity of an access-point member: its device's host name or address.
    static CRogueRecognition FromMember(CGroupMemberCommon* member, uint32_t interfaceIndex);

    // Fills in member and name where they are missing; the name and interface stay.
    void SetRecognizability(CGroupMemberCommon* member);
    // Whether the identity names this scanner (exact name).
    bool IsScanner(const CRogueRecognition& identity) const;
    void ForgetMember() { m_member = nullptr; }

    CGroupMemberCommon* GetMember() const { return m_member; }
    const char* GetName() const { return m_name; }
    uint32_t GetInterface() const { return m_interface; }

private:
    CGroupMemberCommon* m_member;
    char* m_name;  // null: none
    uint32_t m_interface;
};

// One scanner's record of one BSSID or client: N values of its latest row, first and last seen.
// The age of a row counts in units of ageUnit seconds.
template <class Recognition, uint32_t N, uint32_t ageUnit>
class CRogueData : public Recognition {
public:
    explicit CRogueData(const CRogueRecognition& identity) : Recognition(identity) {}
    void SetFirstSeen(const FILETIME& ft) { m_first.Set(ft); }
    void SetFirstSeen(uint32_t age) { m_first.Set(xWlanNowMinus(uint64_t{age} * ageUnit)); }
    void SetLastSeen(const FILETIME& ft) { m_last.Set(ft); }
    void SetLastSeen(uint32_t age) { m_last.Set(xWlanNowMinus(uint64_t{age} * ageUnit)); }
    void SetValues(const VarValue* values)
    {
        for (uint32_t i = 0; i < N; ++i)
            m_values[i].CopyFrom(values[i]);
    }
    const VarValue& GetValue(uint32_t slot) const { return m_values[slot < N ? slot : 0]; }
    const CRogueTime& GetFirstSeen() const { return m_first; }
    const CRogueTime& GetLastSeen() const { return m_last; }

protected:
    VarValue m_values[N];
    CRogueTime m_first;
    CRogueTime m_last;
};

// The records of one view, found by the scanner's name.
template <class Data>
class CRogueDataList : public CListCommon {
public:
    CRogueDataList() { xUtilListSetDestroyFn(m_list, Destroy); }
    Data* FindScanner(const CRogueRecognition& identity) const
    {
        for (UTIL_LIST_NODE* n = m_list->head; n; n = n->next) {
            if (static_cast<Data*>(n->data)->IsScanner(identity))
                return static_cast<Data*>(n->data);
        }
        return nullptr;
    }
    // False (the record deleted) when it could not be appended.
    bool Append(Data* data)
    {
        if (data && xUtilListAppend(m_list, data))
            return true;
        delete data;
        return false;
    }
    Data* At(uint32_t i) const { return static_cast<Data*>(GetAt(i)); }
    void ForgetGroupMember(const CGroupMemberCommon* member)
    {
        for (UTIL_LIST_NODE* n = m_list->head; n; n = n->next) {
            if (static_cast<Data*>(n->data)->GetMember() == member)
                static_cast<Data*>(n->data)->ForgetMember();
        }
    }

private:
    static void Destroy(void* data) { delete static_cast<Data*>(data); }
};

// One scanned BSSID or seen client: its records, key, row, member, very first and very last seen
// and the current values. Traits name the record, record list, member and list view classes,
// the number of values and the slot of the age.
template <class TraitsType>
class CRogueView {
public:
    typedef TraitsType Traits;
    typedef typename Traits::Data Data;
    typedef typename Traits::DataList DataList;
    typedef typename Traits::Member Member;
    typedef typename Traits::ListView ListView;
    enum : uint32_t { VALUES = Traits::VALUES };

    explicit CRogueView(const char* key) : m_key(xWlanStrDup(key ? key : "")), m_veryFirst(~uint64_t{0}) {}
    virtual ~CRogueView() { std::free(m_key); }
    CRogueView(const CRogueView&) = delete;
    CRogueView& operator=(const CRogueView&) = delete;

    // Merges one sighting (times null: now minus the row's age); the scanner's record, or null.
    Data* MergeScan(const CRogueRecognition& identity, const VarValue* values, const FILETIME* firstSeen,
                    const FILETIME* lastSeen)
    {
        if (!values)
            return nullptr;
        uint32_t age = xWlanValueNumber(values[Traits::AGE_SLOT]);
        Data* record = m_records.FindScanner(identity);
        if (record) {
            if (identity.GetMember())
                record->SetRecognizability(identity.GetMember());
        } else {
            record = new Data(identity);
            if (!m_records.Append(record))
                return nullptr;
            if (firstSeen)
                record->SetFirstSeen(*firstSeen);
            else
                record->SetFirstSeen(age);
            SetVeryFirstSeen(xWlanFt(record->GetFirstSeen().Get()));
        }
        record->SetValues(values);
        if (lastSeen)
            record->SetLastSeen(*lastSeen);
        else
            record->SetLastSeen(age);
        if (SetVeryLastSeen(xWlanFt(record->GetLastSeen().Get())))
            TakeNewest(identity, values);
        return record;
    }
    // Changes nothing unless the time is earlier.
    void SetVeryFirstSeen(const FILETIME& ft)
    {
        if (xWlanFt64(ft) < m_veryFirst.Get())
            m_veryFirst.Set(ft);
    }
    // True when the time advanced.
    bool SetVeryLastSeen(const FILETIME& ft)
    {
        if (xWlanFt64(ft) <= m_veryLast.Get())
            return false;
        return m_veryLast.Set(ft);
    }

    const char* GetKey() const { return m_key; }
    const DataList& GetRecords() const { return m_records; }
    DataList& GetRecords() { return m_records; }
    const VarValue& GetCurrent(uint32_t slot) const { return m_current[slot < VALUES ? slot : 0]; }
    const CRogueTime& GetVeryFirstSeen() const { return m_veryFirst; }
    const CRogueTime& GetVeryLastSeen() const { return m_veryLast; }
    ListView* GetListView() const { return m_listView; }
    void SetListView(ListView* listView) { m_listView = listView; }
    Member* GetMember() const { return m_member; }
    void SetMember(Member* member) { m_member = member; }

protected:
    // The sighting is the newest of the view.
    virtual void TakeNewest(const CRogueRecognition& identity, const VarValue* values)
    {
        for (uint32_t i = 0; i < VALUES; ++i)
            m_current[i].CopyFrom(values[i]);
    }

    VarValue m_current[VALUES];

private:
    DataList m_records;
    char* m_key;
    ListView* m_listView = nullptr;
    Member* m_member = nullptr;
    CRogueTime m_veryFirst;
    CRogueTime m_veryLast;
};

// Reading a stored "AP" child: the scanner's name and interface and the two times; false
// (traced under where) when a leaf is missing.
bool xWlanRestoreSighting(const CXMLNode* ap, const char* where, std::string* name, uint32_t* interfaceIndex,
                          FILETIME* firstSeen, FILETIME* lastSeen);
// An unsigned number of a stored leaf, its base from its prefix; 0 for an empty text.
uint32_t xWlanStoredNumber(const std::string& text);
// Writes the "AP" leaves that both kinds share after their own: the times.
void xWlanStoreTimes(CXMLWriter* writer, const CRogueTime& first, const CRogueTime& last);

// One trace line of the rogue lists.
void xWlanRogueTrace(const char* where, const char* text);
// Sets the removal timer (id: the list); traced when it fails.
void xWlanArmRemovalTimer(HWND window, const void* list, const char* where, TIMERPROC proc, UINT period);
// The tree item of the collector folder shows count; traced without folder.
void xWlanShowCount(CGroupCommon* collector, uint32_t count, const char* where);
// The name of the address slot of a controller's row; false (traced) when it holds no address.
bool xWlanScannerAddress(const VarValue& address, std::string* name, const char* where);

// The trace texts of one kind of list.
struct CRogueListTexts {
    const char* count;     // where the count is written
    const char* setData;   // where rows are merged
    const char* member;    // "Creating new ... group member failed!"
    const char* append;    // "Adding new ... failed!"
    const char* removal;   // where old entries are removed
    const char* timer;     // the timer procedure
};

// The window-wide list of views in the order they were added, with the removal of old entries.
// Its view's traits give the slots of a row, the member command and the list's traces.
template <class View>
class CRogueViewList : public CListCommon {
public:
    typedef typename View::Traits Traits;
    typedef typename View::Member Member;
    typedef typename View::ListView ListView;

    CRogueViewList(HWND window, HINSTANCE module) : m_window(window), m_module(module)
    {
        xUtilListSetDestroyFn(m_list, Destroy);
    }
    ~CRogueViewList() override
    {
        StopRemoval();
        Clear();
    }

    View* Find(const char* key) const
    {
        if (!key || !key[0])
            return nullptr;
        for (UTIL_LIST_NODE* n = m_list->head; n; n = n->next) {
            if (std::strcmp(static_cast<View*>(n->data)->GetKey(), key) == 0)
                return static_cast<View*>(n->data);
        }
        return nullptr;
    }
    View* At(uint32_t i) const { return static_cast<View*>(GetAt(i)); }
    // Appends and refreshes the count.
    bool AddView(View* view)
    {
        if (!view || !xUtilListAppend(m_list, view))
            return false;
        ShowCount();
        return true;
    }
    // Removes that very view, which deletes it, and refreshes the count.
    bool RemoveView(View* view)
    {
        bool removed = view && xUtilListRemove(m_list, view, 0) != 0;
        ShowCount();
        return removed;
    }
    void ShowCount() { xWlanShowCount(m_collector, GetCount(), Traits::Texts().count); }
    void ForgetGroupMember(const CGroupMemberCommon* member)
    {
        for (UTIL_LIST_NODE* n = m_list->head; n; n = n->next)
            static_cast<View*>(n->data)->GetRecords().ForgetGroupMember(member);
    }

    HWND GetWindow() const { return m_window; }
    HINSTANCE GetModule() const { return m_module; }
    ListView* GetListView() const { return m_listView; }
    void SetListView(ListView* listView) { m_listView = listView; }
    // The "All APs" or "All Clients" folder whose item shows the count.
    void SetCollector(CGroupCommon* folder) { m_collector = folder; }
    CGroupCommon* GetCollector() const { return m_collector; }
    uint32_t GetDeadline() const { return m_deadline; }
    // The period the removal timer was last set to, in ms (0: none).
    UINT GetRemovalPeriod() const { return m_period; }

protected:
    // A new view got its member and its place in the list.
    virtual void OnNewView(View* view, const VarValue* values) {}
    // A row was merged into the view.
    virtual void OnMerged(View* view) {}

    // Merges a row into its view, made (with its member, through the main window) when new.
    // A new view that gets no member or no place in the list is deleted with its member and
    // row: it would be in no list and owned by nobody.
    View* SetData(CGroupMemberCommon* scanner, const CTableRow* row)
    {
        const CRogueListTexts& texts = Traits::Texts();
        if (!row || row->count < Traits::VALUES)
            return nullptr;
        const VarValue* v = row->values;
        if (v[Traits::KEY_SLOT].IsVoid() || v[Traits::INTERFACE_SLOT].IsVoid() || v[Traits::AGE_SLOT].IsVoid())
            return nullptr;
        char key[WLAN_VALUE_TEXT_SIZE];
        xWlanMacKey(v[Traits::KEY_SLOT], key, sizeof key);
        View* view = key[0] ? Find(key) : nullptr;
        if (!view) {
            view = new View(key);
            CRogueNewMember request{view, nullptr};
            auto* member = reinterpret_cast<Member*>(
                SendMessageA(m_window, WM_COMMAND, Traits::NEW_COMMAND, reinterpret_cast<LPARAM>(&request)));
            if (!member) {
                xWlanRogueTrace(texts.setData, texts.member);
                delete view;
                return nullptr;
            }
            view->SetMember(member);
            if (!AddView(view)) {
                xWlanRogueTrace(texts.setData, texts.append);
                if (!xWlanRogueLeaveFolder(member))
                    delete member;
                delete view;
                return nullptr;
            }
            OnNewView(view, v);
        }
        uint32_t interfaceIndex = xWlanValueNumber(v[Traits::INTERFACE_SLOT]);
        std::string name;
        if (row->count >= Traits::WLC_VALUES) {
            if (!xWlanScannerAddress(v[Traits::WLC_ADDRESS_SLOT], &name, texts.setData))
                return view;
            if (!view->MergeScan(CRogueRecognition(nullptr, name.c_str(), interfaceIndex), v, nullptr, nullptr))
                return view;
        } else if (!view->MergeScan(CRogueRecognition::FromMember(scanner, interfaceIndex), v, nullptr, nullptr)) {
            return view;
        }
        OnMerged(view);
        if (m_listView && !view->GetListView()) {
            view->SetListView(m_listView);
            m_listView->InsertRow(view);
            m_listView->Sort();
        }
        return view;
    }

    // Kills a running removal timer; then, when enabled is exactly 1 and the deadline not 0,
    // sets it for 15 minutes.
    void StartRemoval(const char* where, const char* enabledKey, const char* deadlineKey, TIMERPROC proc)
    {
        StopRemoval();
        if (xWlanOptionInt(enabledKey, 1) != 1)
            return;
        int deadline = xWlanOptionInt(deadlineKey, 30);
        if (deadline <= 0)
            return;
        m_deadline = static_cast<uint32_t>(deadline);
        Arm(where, proc, 900000);
    }
    // One run of the timer: the removal, the count and the file command, then again in 24 hours.
    static void RunTimer(UINT_PTR id, TIMERPROC proc, UINT changedCommand)
    {
        if (!id)
            return;
        CRogueViewList* list = reinterpret_cast<CRogueViewList*>(id);
        if (list->RemoveOld()) {
            list->ShowCount();
            PostMessageA(list->m_window, WM_COMMAND, changedCommand, 0);
        }
        list->Arm(Traits::Texts().timer, proc, 86400000);
    }
    // Removes every view last seen before local midnight of the day the deadline lies back,
    // with its member; true when any went. A deadline of 0 removes nothing.
    bool RemoveOld()
    {
        if (!m_deadline)
            return false;
        FILETIME now;
        xWlanNow(&now);
        uint64_t day = xWlanFt64(now) / 10000000 / 86400;
        uint64_t cut = day > m_deadline ? (day - m_deadline) * 864000000000ull : 0;
        bool removed = false;
        for (uint32_t i = 0; i < GetCount();) {
            View* view = At(i);
            if (view->GetVeryLastSeen().Get() >= cut) {
                ++i;
                continue;
            }
            if (Member* member = view->GetMember()) {
                if (!xWlanRogueLeaveFolder(member)) {
                    xWlanRogueTrace(Traits::Texts().removal, "Missing group!");
                    delete member;
                }
            } else {
                xWlanRogueTrace(Traits::Texts().removal, "Missing group member!");
            }
            RemoveView(view);
            removed = true;
        }
        return removed;
    }
    // Binds the list to the list view and gives every view without row one.
    void Show(ListView* listView, bool sortEach, bool sortAtEnd)
    {
        if (!listView)
            return;
        m_listView = listView;
        for (uint32_t i = 0; i < GetCount(); ++i) {
            View* view = At(i);
            if (view->GetListView())
                continue;
            view->SetListView(listView);
            listView->InsertRow(view);
            if (sortEach)
                listView->Sort();
        }
        if (sortAtEnd)
            listView->Sort();
    }
    // Unbinds the list; every view with a row loses it.
    void Hide()
    {
        if (!m_listView)
            return;
        m_listView = nullptr;
        for (uint32_t i = 0; i < GetCount(); ++i) {
            if (ListView* shown = At(i)->GetListView())
                shown->DeleteRow(At(i));
        }
    }

private:
    static void Destroy(void* view) { delete static_cast<View*>(view); }
    void Arm(const char* where, TIMERPROC proc, UINT period)
    {
        m_period = period;
        xWlanArmRemovalTimer(m_window, this, where, proc, period);
    }
    void StopRemoval()
    {
        if (m_deadline)
            KillTimer(m_window, reinterpret_cast<UINT_PTR>(this));
        m_deadline = 0;
        m_period = 0;
    }

    HWND m_window;
    HINSTANCE m_module;
    ListView* m_listView = nullptr;
    CGroupCommon* m_collector = nullptr;
    uint32_t m_deadline = 0;
    UINT m_period = 0;
};
