// Rogue-AP detection: scanned-AP reader, views, list, alarms, removal and stored form.
#include "wlan/model/ZmCScannedAP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmDevParams.h"
#include "app/common/ZmOptions.h"
#include "source/zmvalue.h"
#include "util/uresource.h"
#include "util/utrace.h"
#include "views/zmvpn_res.h"
#include "wlan/model/ZmCClientZw.h"
#include "wlan/model/ZmCDevZw.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCRogue_res.h"

// Turns the rows of a scanned-AP table into one view per BSSID and raises an alarm when a view is
// new or its security values change. The reader collects values in Update; once the walk is done,
// UpdateFinished hands the rows to the list, whose hooks OnNewView and OnMerged set flags on the
// list. The two CheckFor methods then consume those flags and post an alarm and, if configured, a
// mail. For this a view keeps current and previous values side by side. A view can also be written
// to XML and rebuilt from it through MergeScan.
UTIL_TRACE_MODULE("ZmCScannedAP.cpp", "Skyra")

namespace {

// The length is sizeof without the terminating null, so text must be a string literal; for a
// pointer it would be the pointer's size.
#define SCAN_ENTRY(pos, text) {pos, text, sizeof(text) - 1, COID_COLUMN, 1800, COID_INDEX_MAC}
// The first number is the row slot, the end of the OID is the device's column, and the two differ:
// slot 1 is column 5. Columns 2 and 3 come last, in slots 11 and 12, so that slots 0 to 10 line up
// with an access point's row. x must be a literal as well, because it is joined to the suffix.
#define SCAN_WLC_TABLE(x)                                                                                  \
    {                                                                                                      \
        SCAN_ENTRY(0, x ".120.1.1"), SCAN_ENTRY(1, x ".120.1.5"), SCAN_ENTRY(2, x ".120.1.6"),             \
            SCAN_ENTRY(3, x ".120.1.7"), SCAN_ENTRY(4, x ".120.1.8"), SCAN_ENTRY(5, x ".120.1.9"),         \
            SCAN_ENTRY(6, x ".120.1.10"), SCAN_ENTRY(7, x ".120.1.11"), SCAN_ENTRY(8, x ".120.1.12"),      \
            SCAN_ENTRY(9, x ".120.1.13"), SCAN_ENTRY(10, x ".120.1.14"), SCAN_ENTRY(11, x ".120.1.2"),     \
            SCAN_ENTRY(12, x ".120.1.3"),                                                                  \
    }

// Ordered by the SCAN_ slots, not by column: SCAN_ENCRYPTION is 3 and is read from column 13. A
// slot that moves in the enum has to move here and in the controller tables.
const COID kAccessPoint[SCAN_VALUES] = {
    SCAN_ENTRY(0, "1.1.3.34.1.1"),  SCAN_ENTRY(1, "1.1.3.34.1.15"), SCAN_ENTRY(2, "1.1.3.34.1.2"),
    SCAN_ENTRY(3, "1.1.3.34.1.13"), SCAN_ENTRY(4, "1.1.3.34.1.16"), SCAN_ENTRY(5, "1.1.3.34.1.8"),
    SCAN_ENTRY(6, "1.1.3.34.1.17"), SCAN_ENTRY(7, "1.1.3.34.1.10"), SCAN_ENTRY(8, "1.1.3.34.1.11"),
    SCAN_ENTRY(9, "1.1.3.34.1.23"), SCAN_ENTRY(10, "1.1.3.34.1.25"),
};
const COID kController73[SCAN_WLC_VALUES] = SCAN_WLC_TABLE("1.1.73");
const COID kController59[SCAN_WLC_VALUES] = SCAN_WLC_TABLE("1.1.59");

const CMapIntStr kEncryption[] = {{0, "None"}, {1, "WEP"}, {2, "TKIP"}, {3, "AES"}, {4, "AES+TKIP"}};
const CMapIntStrResource kMode108[] = {{0, IDS_VPN_SSL_NO}, {1, IDS_VPN_SSL_YES}};

std::string OrDashes(const std::string& text)
{
    return text.empty() ? "--" : text;
}

// The BSSID with its vendor, or the key when slot 0 is no MAC.
std::string BssidText(const CScannedAPView& view)
{
    char mac[128] = "";
    if (!xDlgMacText(view.GetCurrent(SCAN_BSSID), mac, sizeof mac, true))
        return view.GetKey();
    return mac;
}

// Identification, network name, band, (channel,) encryption and mode lines of the current or
// the previous values.
std::string ParameterLines(const CScannedAPView& view, bool previous, bool channel)
{
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // VarValue.
    auto v = [&](uint32_t slot) -> const VarValue& { return previous ? view.GetPrevious(slot) : view.GetCurrent(slot); };
    std::string text;
    text += "\nIdentification: " + OrDashes(xWlanValueString(v(SCAN_IDENT)));
    text += "\nNetworkName:    " + xWlanValueString(v(SCAN_SSID));
    // A void band is caught before the lookup and shown as dashes. A band that the map has no text
    // for is printed as an empty string.
    text += "\nBand:           " + (v(SCAN_BAND).IsVoid() ? std::string("--") : xWlanMapString(g_mapBand, v(SCAN_BAND)));
    if (channel)
        text += "\nChannel:        " +
                (xWlanValueNumber(v(SCAN_CHANNEL)) == 0 ? std::string("--") : xWlanValueString(v(SCAN_CHANNEL)));
    text += "\nEncryption:     " + OrDashes(xWlanMapString(g_mapEncryption, v(SCAN_ENCRYPTION)));
    text += "\nMode108Mbps:    " +
            (v(SCAN_MODE108).IsVoid() ? std::string("--") : xWlanMapString(g_mapMode108, v(SCAN_MODE108)));
    return text;
}

std::string ScannerLines(const CScannedAPView& view)
{
    char interfaceText[16];
    // Interfaces count from 0 in the data and from 1 in the text, so index 0 gives WLAN-1. Sixteen
    // bytes are enough for a 32-bit int with sign and terminator.
    std::snprintf(interfaceText, sizeof interfaceText, "%1d", static_cast<int>(view.GetLastInterface() + 1));
    return std::string("\nScanned by:     ") + view.GetLastScanner() + "\nInterface:      WLAN-" + interfaceText +
           "\nScan time:      " + view.GetVeryLastSeen().Text() + "\n";
}

}  // namespace

const CMapping g_mapEncryption(kEncryption);
const CMapping g_mapMode108(kMode108);

std::string xWlanMapString(const CMapping& map, const VarValue& value)
{
    char buffer[128];
    // The returned string is built from the text while buffer still exists, so no pointer into
    // this frame gets out.
    return xWlanMapText(map, value, buffer, sizeof buffer);
}

std::string xWlanValueString(const VarValue& value)
{
    char text[WLAN_VALUE_TEXT_SIZE];
    xWlanValueText(value, text, sizeof text);
    return text;
}

// --- records and views ---

void CScannedAPData::StoreInfoAP(CXMLWriter* writer) const
{
    writer->OpenElement("AP");
    writer->AddElement("IP", GetName() ? GetName() : "");
    writer->AddElement("Interface", std::to_string(GetInterface() + 1).c_str());
    writer->AddElement("PhySignal", xWlanValueString(m_values[SCAN_SIGNAL]).c_str());
    writer->AddElement("NoiseLevel", xWlanValueString(m_values[SCAN_NOISE]).c_str());
    xWlanStoreTimes(writer, m_first, m_last);
    writer->CloseElement();
}

CScannedAPView::CScannedAPView(const char* key) : CRogueView(key) {}

CScannedAPView::~CScannedAPView()
{
    // The row and the group member are told first, while the view is still complete, so that
    // neither goes on using a view that is gone.
    if (CListviewRAPD* shown = GetListView())
        shown->DeleteRow(this);
    if (CGroupRAPDMember* member = GetMember())
        member->ForgetView();
    std::free(m_lastScanner);
}

bool CScannedAPView::HasPrevious() const
{
    for (const VarValue& v : m_previous) {
        if (!v.IsVoid())
            return true;
    }
    return false;
}

void CScannedAPView::TakeNewest(const CRogueRecognition& identity, const VarValue* values)
{
    // While no change is pending, the current values become the previous ones before the base
    // class takes over the new ones. Once m_changed is set, the previous values and the last
    // scanner are frozen, so the alarm can still show the state before the change. Example:
    // encryption goes from 3 to 0, so previous is 3 and current 0; a further scan with 0 leaves
    // previous at 3 until the flag is cleared.
    if (!m_changed) {
        for (uint32_t i = 0; i < SCAN_VALUES; ++i)
            m_previous[i].CopyFrom(m_current[i]);
        std::free(m_lastScanner);
        m_lastScanner = xWlanStrDup(identity.GetName());
        m_lastInterface = identity.GetInterface();
    }
    // Must follow the copy above, or the old values would be lost, and precede the check, which
    // compares both sets.
    CRogueView::TakeNewest(identity, values);
    if (!m_changed)
        CheckSecurityChange();
}

void CScannedAPView::CheckSecurityChange()
{
    // This loop can set the flag but does not reset it; that is left to SetChanged. Channel,
    // signal and noise are not compared, so a mere channel switch raises no alarm.
    for (uint32_t slot : {SCAN_ENCRYPTION, SCAN_SSID, SCAN_BAND, SCAN_MODE108}) {
        // On the first scan of a view the previous values are still void, so a first sighting does
        // not count as a change.
        if (m_previous[slot].IsVoid() || m_current[slot].IsVoid())
            continue;
        if (!xWlanValueEquals(m_previous[slot], m_current[slot]))
            m_changed = true;
    }
}

void CScannedAPView::StoreInfoScannedAP(CXMLWriter* writer) const
{
    writer->OpenElement("ScannedAP");
    writer->AddElement("BSSID", GetKey());
    writer->AddElement("NetworkName", xWlanValueString(m_current[SCAN_SSID]).c_str());
    writer->AddElement("Identification", xWlanValueString(m_current[SCAN_IDENT]).c_str());
    writer->AddElement("Band", xWlanValueString(m_current[SCAN_BAND]).c_str());
    writer->AddElement("Channel", xWlanValueString(m_current[SCAN_CHANNEL]).c_str());
    // Encryption, band and mode are stored as value text, not as the names from the maps, because
    // the restore reads them back with xWlanStoredNumber.
    writer->AddElement("Encryption", xWlanValueString(m_current[SCAN_ENCRYPTION]).c_str());
    writer->AddElement("Mode108Mbps", xWlanValueString(m_current[SCAN_MODE108]).c_str());
    for (uint32_t i = 0; i < GetRecords().GetCount(); ++i)
        GetRecords().At(i)->StoreInfoAP(writer);
    writer->CloseElement();
}

// Each AP child is merged as a sighting of its own. The first one that cannot be read ends the
// restore with false, and those merged before it stay in the view.
bool CScannedAPView::RestoreInfoScannedAP(const CXMLNode* element)
{
    if (!element)
        return false;
    bool any = false;
    CXMLNode::ChildIter iter;
    for (CXMLNode* ap = element->GetFirstChild(iter); ap; ap = element->GetNextChild(iter)) {
        if (ap->GetName() != "AP")
            continue;
        any = true;
        std::string name;
        uint32_t interfaceIndex = 0;
        FILETIME first, last;
        if (!xWlanRestoreSighting(ap, "CScannedAPView::RestoreInfoScannedAP", &name, &interfaceIndex, &first, &last))
            return false;
        // Made anew for each child. Network name, encryption, band, channel and mode come from the
        // parent element and are the same for all children; signal, noise, interface and times
        // belong to the single sighting.
        VarValue row[SCAN_VALUES];
        row[SCAN_BSSID].SetText(GetKey());
        row[SCAN_INTERFACE].SetNumber(interfaceIndex);
        row[SCAN_SSID].SetText(element->GetValue("NetworkName").c_str());
        row[SCAN_ENCRYPTION].SetNumber(xWlanStoredNumber(element->GetValue("Encryption")));
        row[SCAN_BAND].SetNumber(xWlanStoredNumber(element->GetValue("Band")));
        row[SCAN_CHANNEL].SetNumber(xWlanStoredNumber(element->GetValue("Channel")));
        row[SCAN_MODE108].SetNumber(xWlanStoredNumber(element->GetValue("Mode108Mbps")));
        row[SCAN_SIGNAL].SetNumber(xWlanStoredNumber(ap->GetValue("PhySignal")));
        row[SCAN_NOISE].SetNumber(xWlanStoredNumber(ap->GetValue("NoiseLevel")));
        row[SCAN_IDENT].SetText(element->GetValue("Identification").c_str());
        row[SCAN_AGE].SetNumber(2147483647);
        // The scanner is null because a stored sighting has just a name. The stored first and last
        // times are passed along with the row.
        MergeScan(CRogueRecognition(nullptr, name.c_str(), interfaceIndex), row, &first, &last);
    }
    if (!any)
        XTRACE("CScannedAPView::RestoreInfoScannedAP", "Missing node AP!");
    return any;
}

// --- the list ---

CListScannedAPs::CListScannedAPs(HWND mainWindow, HINSTANCE module) : CRogueViewList(mainWindow, module)
{
    InitRemoveOldScannedAPs();
}

const CRogueListTexts& CScannedAPTraits::Texts()
{
    // A function-local static, built on the first call, so the returned reference stays valid for
    // later callers.
    static const CRogueListTexts texts = {
        "CListScannedAPs::SetCTreeviewItemNumberOfMembers",
        "CListScannedAPs::SetScannedAPData",
        "Creating new RAPD group member failed!",
        "Adding new scanned AP to the list of scanned APs failed!",
        "CListScannedAPs::RemoveOldScannedAPs",
        "CListScannedAPs::gCallbackTimerRemoveOldScannedAPs",
    };
    return texts;
}

bool CListScannedAPs::AddScannedAPView(CScannedAPView* view)
{
    return AddView(view);
}

bool CListScannedAPs::RemoveScannedAPView(CScannedAPView* view)
{
    return RemoveView(view);
}

void CListScannedAPs::SetCTreeviewItemNumberOfMembers()
{
    ShowCount();
}

CScannedAPView* CListScannedAPs::SetScannedAPData(CGroupMemberCommon* scanner, const CTableRow* row)
{
    return SetData(scanner, row);
}

void CListScannedAPs::OnNewView(CScannedAPView* view, const VarValue* values)
{
    // Encryption 0 is "None" in kEncryption, so an open network skips the own-BSSID check.
    // SendMessageA waits for the window, so the check has been handled before the flags are set.
    if (xWlanValueNumber(values[SCAN_ENCRYPTION]) != 0)
        SendMessageA(GetWindow(), WM_COMMAND, IDM_WLAN_RAPD_CHECK_OWN, reinterpret_cast<LPARAM>(view));
    // The list's flag says that an alarm is due, the view's flag says which views belong in the
    // mail.
    m_new = true;
    view->SetNew(true);
}

void CListScannedAPs::OnMerged(CScannedAPView* view)
{
    // The view's flag outlasts the merge that set it, so another merge before it is cleared sends
    // the command again.
    if (!view->IsChanged())
        return;
    SendMessageA(GetWindow(), WM_COMMAND, IDM_WLAN_RAPD_TO_NEW, reinterpret_cast<LPARAM>(view));
    m_changed = true;
}

std::string CListScannedAPs::Body(bool changed, const CScannedAPView& view) const
{
    std::string text = "\nScanned AP information:\n";
    // A new view has one block with the channel. A changed one gets a new and an old block, both
    // without the channel, as it is not among the compared values.
    if (!changed)
        return text + ScannerLines(view) + "\nBSSID:          " + BssidText(view) + ParameterLines(view, false, true) +
               "\n\n";
    text += "\nBSSID:          " + BssidText(view) + "\n\nNew parameter:\n" + ScannerLines(view) +
            ParameterLines(view, false, false) + "\n\nOld parameter:\n";
    if (view.HasPrevious())
        text += ParameterLines(view, true, false);
    else
        XTRACE("CListScannedAPs::CheckForScannedAPInsecure", "Missing old values!");
    return text + "\n\n\n\n";
}

bool CListScannedAPs::Alarm(bool changed)
{
    // A reference, so that the reset below reaches the member itself. The flag is cleared before
    // anything is posted, which gives one alarm however many views were flagged.
    bool& flag = changed ? m_changed : m_new;
    if (!flag)
        return false;
    flag = false;
    char text[1024] = "";
    xUtilLoadString(GetModule(), changed ? IDS_WLAN_RAPD_ALARM_CHANGED : IDS_WLAN_RAPD_ALARM_NEW, text, sizeof text);
    CRogueAlarm* alarm = new CRogueAlarm{xWlanStrDup(text), changed ? 1 : 0};
    // A posted alarm belongs to the receiving window; if posting fails, nobody else will free it.
    if (!PostMessageA(GetWindow(), WM_COMMAND, IDM_WLAN_RAPD_ALARM, reinterpret_cast<LPARAM>(alarm)))
        xWlanFreeAlarm(alarm);
    auto isFlagged = [changed](const CScannedAPView* view) { return changed ? view->IsChanged() : view->IsNew(); };
    auto clear = [changed](CScannedAPView* view) { changed ? view->SetChanged(false) : view->SetNew(false); };
    // Without mail the view flags have no further use. Clearing them also lets TakeNewest move the
    // previous values on again.
    if (xWlanOptionInt("AlarmRAPDEmail", 0) == 0) {
        for (uint32_t i = 0; i < GetCount(); ++i)
            clear(At(i));
        return true;
    }
    std::string recipients = xWlanOptionText("RxEmailAddr", 512);
    if (recipients.empty()) {
        XTRACE(changed ? "CListScannedAPs::CheckForScannedAPInsecure" : "CListScannedAPs::CheckForScannedAPNew",
               "Missing recipient e-mail address!");
        return true;
    }
    const char* subject = changed ? "Skyrawave Rogue AP detection - security relevant parameter changed"
                                  : "Skyrawave Rogue AP detection - new AP";
    CMailRecord* mail = new CMailRecord();
    mail->recipients = recipients;
    mail->subject = subject;
    mail->body = std::string(subject) + ":\n\n";
    for (uint32_t i = 0; i < GetCount(); ++i) {
        CScannedAPView* view = At(i);
        if (!isFlagged(view))
            continue;
        // Clearing first does no harm to the text: Body reads the values, not the flag, and the
        // previous values are not overwritten until a later scan.
        clear(view);
        mail->body += Body(changed, *view);
    }
    // The mail record changes hands as the alarm does: the window owns it once posted, otherwise
    // it is deleted here.
    if (!PostMessageA(GetWindow(), WM_APP_SENDEMAIL, reinterpret_cast<WPARAM>(mail), 0))
        delete mail;
    return true;
}

bool CListScannedAPs::CheckForScannedAPNew()
{
    return Alarm(false);
}

bool CListScannedAPs::CheckForScannedAPInsecure()
{
    return Alarm(true);
}

void CListScannedAPs::InitRemoveOldScannedAPs()
{
    StartRemoval("CListScannedAPs::InitRemoveOldScannedAPs", "RemoveOldEntriesRAPD", "RemoveOldEntriesRAPDDeadline",
                 gCallbackTimerRemoveOldScannedAPs);
}

void CALLBACK CListScannedAPs::gCallbackTimerRemoveOldScannedAPs(HWND, UINT, UINT_PTR id, DWORD)
{
    // A Windows timer callback gets no object pointer, so this static function has just the timer
    // id to pass on.
    RunTimer(id, gCallbackTimerRemoveOldScannedAPs, IDM_WLAN_RAPD_CHANGED);
}

bool CListScannedAPs::RemoveOldScannedAPs()
{
    return RemoveOld();
}

void CListScannedAPs::BecomeVisible(CListviewRAPD* listView)
{
    Show(listView, false, true);
}

void CListScannedAPs::BecomeInvisible()
{
    Hide();
}

// --- the reader ---

CScannedAPsCreator::CScannedAPsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device,
                                       CListScannedAPs* list)
    : CData(kAccessPoint, SCAN_VALUES, owner, device, true, this), m_list(list), m_scanner(scanner)
{
    // Done in the body, when the CData base has its table and the members are set.
    RegisterOIDs();
}

CScannedAPsCreator::CScannedAPsCreator(HWND owner, CGroupMemberCommon* scanner, CDevCommon* device,
                                       CListScannedAPs* list, bool newFamily)
    : CData(newFamily ? kController73 : kController59, SCAN_WLC_VALUES, owner, device, true, this),
      m_list(list),
      m_scanner(scanner)
{
    // Both controller tables have 13 entries, so one count serves either, and the flag changes
    // nothing but the OID prefix.
    RegisterOIDs();
}

int CScannedAPsCreator::Update(const char* oid, const char* requested, const VarValue& value)
{
    return m_walk.Update(this, oid, requested, value);
}

void CScannedAPsCreator::UpdateFinished()
{
    // Until the walk reports its end, the rows collected so far are kept and nothing reaches the
    // list.
    if (!m_walk.Finished())
        return;
    if (m_list && RowIterStart()) {
        while (CTableRow* row = RowIterNext()) {
            CScannedAPView* view = m_list->SetScannedAPData(m_scanner, row);
            // The view is null for an ignored row, and it has no list view while it is not on
            // display; neither case needs a redraw.
            if (view && view->GetListView()) {
                CListviewRAPD* shown = view->GetListView();
                shown->UpdateScannedAP(view);
                PostMessageA(GetParent(shown->GetHwnd()), WM_COMMAND, IDM_WLAN_CLIENT_REFRESH, 0);
            }
        }
    }
    // At most one kind of alarm is raised per table. If new APs were reported, m_changed stays set
    // and the changed alarm waits for the end of a later table.
    if (m_list && !m_list->CheckForScannedAPNew())
        m_list->CheckForScannedAPInsecure();
    // Runs without a list too, so that the next walk does not find the rows of this one.
    ClearRows();
}
