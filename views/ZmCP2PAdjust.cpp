// The antenna alignment window: the check list, the station walk of the link's table, the
// repeated Get of the chosen station's signal, its display, histogram and tones, and a close
// that waits for a running walk or measurement.
#include "views/ZmCP2PAdjust.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/common/ZmProcess.h"
#include "app/common/skyradll.h"
#include "source/zmobjdev.h"
#include "source/zmsnmpdirect.h"
#include "util/umultistr.h"
#include "util/uresource.h"
#include "util/uthread.h"
#include "util/utrace.h"
#include "views/ZmCP2PAdjust_res.h"
#include "views/zmdialogkind.h"
#include "views/zmplugin.h"

// Runs the dialog as a chain of posted messages. The SNMP callbacks touch no dialog state: they
// turn each answer into a WM_APP_P2P message, and the handlers reached through OnMessage update
// m_data and the controls. The check list sets the order: "configured" starts the walk that fills
// the station list, confirming a station unlocks "aligned", and that unlocks Start. Each done
// callback frees its request before it posts the end message, and that message makes a new run or
// a delayed close possible.
UTIL_TRACE_MODULE("ZmCP2PAdjust.cpp", "Skyra")

namespace {

const char kLink[] = "P2PAdjust";
// the resource's item of the station list, in both languages
const char kNoStation[] = "Keine MAC-Adresse vorhanden";

CListWindow& Windows()
{
    return xPluginWindowList(PLUGIN_KIND_P2PADJUST);
}

// On a machine without a sound device the calls fail; nothing more happens then.
void SystemPlay(const char*, const void* wave, bool loop)
{
    // PlaySoundA with a null name ends the sound that is playing, including a looping one.
    if (!wave) {
        PlaySoundA(nullptr, nullptr, 0);
        return;
    }
    // SND_LOOP needs SND_ASYNC, so a looping tone returns at once and plays on until the next
    // call. A single tone blocks the calling thread until it has ended. The wave bytes must stay
    // in memory while an asynchronous tone plays.
    PlaySoundA(static_cast<LPCSTR>(wave), nullptr,
               SND_MEMORY | SND_NODEFAULT | (loop ? SND_ASYNC | SND_LOOP : SND_SYNC));
}

const P2PSoundSink kSystemSink = {SystemPlay};
// Never null, because the setter maps null to kSystemSink; PlayResource calls through it untested.
// Only the pointer is kept, so a sink that is set must live as long as it is in use.
const P2PSoundSink* g_sink = &kSystemSink;

void FreeStation(void* station)
{
    delete static_cast<RemoteStation*>(station);
}

}  // namespace

void xP2PAdjustSetSoundSink(const P2PSoundSink* sink)
{
    g_sink = sink ? sink : &kSystemSink;
}

// ---------------------------------------------------------------- pure parts

int P2PAdjustKindOf(const char* parameters)
{
    // The list alternates names and values, and the first "Type" decides, in any letter case. The
    // bound i + 1 < items skips a last name without a value and gives no pass for an empty list.
    // With "Type", "WDSLinks" items is 2, the pass with i = 0 matches and the result is 2.
    const unsigned items = xUtilMultiStrCount(parameters);
    for (unsigned i = 0; i + 1 < items; i += 2) {
        if (_stricmp(xUtilMultiStrGet(parameters, i), "Type") != 0)
            continue;
        // A longer value is cut to 15 characters. That cannot create a false match, since
        // "WDSLinks" has only 8.
        char value[16];
        snprintf(value, sizeof value, "%s", xUtilMultiStrGet(parameters, i + 1));
        return _stricmp(value, "WDSLinks") == 0 ? P2P_KIND_WDS_LINKS : P2P_KIND_INTERPOINT_AP;
    }
    return P2P_KIND_INTERPOINT_AP;
}

uint32_t P2PAdjustIntervalRead(const char* iniPath)
{
    UINT interval = GetPrivateProfileIntA("Options", "P2PAdjustIntervall", 500, iniPath);
    // Milliseconds, handed on as the request's repeatMs. An entry of 100 becomes 250, 1000 stays
    // 1000, and text without a number reads as 0 and so becomes 250 too.
    return interval <= 250 ? 250 : interval;
}

std::string P2PAdjustIndexText(const VarValue& index)
{
    char text[64] = "";
    switch (index.type) {
    case VAR_UINT32: snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(index.u.num)); break;
    case VAR_UINT64:
        // Joins the two 32-bit halves: high 1 and low 0 give "4294967296".
        snprintf(text, sizeof text, "%llu",
                 (static_cast<unsigned long long>(index.u.num64.high) << 32) | index.u.num64.low);
        break;
    case VAR_IPADDR:
        snprintf(text, sizeof text, "%u.%u.%u.%u", index.u.ip[0], index.u.ip[1], index.u.ip[2], index.u.ip[3]);
        break;
    case VAR_STRING: return index.u.str ? index.u.str : "";
    case VAR_OCTETS: {
        const VarOctets* octets = index.u.octets;
        if (!octets)
            break;
        const uint8_t* b = octets->bytes;
        // Six bytes become twelve hex digits without separators: 00 1b 02 03 04 ff gives
        // "001b020304ff". Each pass writes over the terminator of the one before.
        if (octets->length == 6) {
            for (int i = 0; i < 6; ++i)
                snprintf(text + 2 * i, sizeof text - 2 * i, "%02lx", static_cast<unsigned long>(b[i]));
        } else if (octets->length == 4) {
            // Four bytes are read as one number with the highest byte first: 0, 0, 1, 2 gives
            // "258".
            snprintf(text, sizeof text, "%u", (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
        } else {
            // Any other length is taken as characters. The length is passed along, so the bytes
            // need no terminator.
            return std::string(reinterpret_cast<const char*>(b), octets->length);
        }
        break;
    }
    default: break;
    }
    return text;
}

uint32_t P2PAdjustBeepPause(uint32_t value, uint32_t maximum)
{
    // Without a maximum there is nothing to divide by, so the longest pause applies.
    if (maximum == 0)
        return 1900;
    // Falls in a straight line from 1900 at value 0 to 0 at the maximum: 30 of 40 gives 1900 -
    // 0.75 * 1900 = 475. The value must not exceed the maximum, since a negative double has no
    // defined conversion to uint32_t. OnMsg_WM_APP_P2P_SIGNAL ensures this by raising the maximum
    // first.
    return static_cast<uint32_t>(1900.0 - static_cast<double>(value) / maximum * 1900.0);
}

// ---------------------------------------------------------------- CListMACRemoteStation

CListMACRemoteStation::CListMACRemoteStation()
{
    // The list stores untyped pointers, so it needs this function to delete its entries as
    // RemoteStation.
    xUtilListSetDestroyFn(m_list, FreeStation);
}

bool CListMACRemoteStation::Append(RemoteStation* station)
{
    // The station belongs to the list after success and is gone after failure, so a caller must
    // read what it needs from it before the call.
    if (!xUtilListAppend(m_list, station)) {
        delete station;
        XTRACE("CListMACRemoteStation::Append", "Adding remote station to list failed!");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- CCreateWndP2PAdjust

CCreateWndP2PAdjust::CCreateWndP2PAdjust(const WndCreateInfo& create, int kind, const char* title)
    : m_title(title)
{
    WndInfoFromCreate(&m_data, &create, nullptr);
    m_data.kind = kind;
    ObjOidInit(&m_data.pollOid);
}

CCreateWndP2PAdjust::~CCreateWndP2PAdjust()
{
    // Runs from OnNcDestroy, after WM_DESTROY has already deleted the timer and set it to null.
    // The font can go only now, because the value control used it until it was destroyed.
    delete m_data.beepTimer;
    delete m_data.stations;
    delete m_data.combo;
    delete m_data.measurement;
    if (m_font)
        DeleteObject(m_font);
    WndInfoFree(&m_data);
}

INT_PTR CCreateWndP2PAdjust::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return OnMsg_WM_INITDIALOG();
    case WM_COMMAND: return OnMsg_WM_COMMAND(LOWORD(wParam));
    case WM_CLOSE: return OnMsg_WM_CLOSE();
    case WM_DESTROY: return OnMsg_WM_DESTROY();
    case WM_APP_P2P_STATION: return OnMsg_WM_APP_P2P_STATION(reinterpret_cast<RemoteStation*>(lParam));
    case WM_APP_P2P_STATIONS_DONE: return OnMsg_WM_APP_P2P_STATIONS_DONE();
    case WM_APP_P2P_SIGNAL: return OnMsg_WM_APP_P2P_SIGNAL(static_cast<uint32_t>(lParam));
    case WM_APP_P2P_ENDED: return OnMsg_WM_APP_P2P_ENDED();
    default: return FALSE;
    }
}

void CCreateWndP2PAdjust::Enable(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids)
        EnableWindow(GetDlgItem(Hwnd(), id), enable ? TRUE : FALSE);
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_INITDIALOG()
{
    HWND dialog = Hwnd();
    m_data.window = dialog;
    // The address stored is that of the WndInfo base, so it must be read back as WndInfo* and not
    // as the derived type. WM_DESTROY clears it again.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<WndInfo*>(&m_data)));
    m_data.stations = new CListMACRemoteStation();
    m_data.combo = new CCombobox(dialog, g_skyra.instance, IDC_P2P_STATIONS);
    // Placeholder shown until the first walk; OnCheckList empties the combo box before it loads
    // stations.
    m_data.combo->Add(kNoStation, 0);
    m_data.interval = P2PAdjustIntervalRead(g_skyra.iniPath);
    xPluginDialogIcons(dialog, g_skyra.instance, IDI_P2PADJUST);
    SetWindowTextA(dialog, m_title.c_str());
    const bool wds = m_data.kind == P2P_KIND_WDS_LINKS;
    ShowWindow(GetDlgItem(dialog, wds ? IDC_P2P_LABEL_AP : IDC_P2P_LABEL_WDS), SW_HIDE);
    // Leaves "configured" as the only step of the check list that can be taken at first.
    Enable({IDC_P2P_STATION_OK, IDC_P2P_STATIONS, IDC_P2P_ALIGNED, IDC_P2P_START, IDC_P2P_STOP}, false);
    char text[64];
    xUtilLoadString(g_skyra.instance, IDS_P2P_START, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_P2P_START, text);
    // The window opens without a device as well, but Uses then returns null, so neither a walk nor
    // a measurement starts.
    if (!m_data.device)
        XTRACE("CCreateWndP2PAdjust::OnMsg_WM_INITDIALOG", "Missing device!");
    else
        LoadHistogram();
    SetFont();
    return TRUE;
}

void CCreateWndP2PAdjust::LoadHistogram()
{
    m_dll = xSkyraDllAcquire();
    if (!m_dll) {
        XTRACE("CCreateWndP2PAdjust::LoadHistogram", "The skyra.dll isn't present on the system!");
        return;
    }
    SkyraHistogramApiGet(m_dll, &m_api);
    // The functions are used all together or not at all. If one is missing, the table is emptied
    // and the library released, and the dialog works on without a histogram.
    if (!m_api.create || !m_api.init || !m_api.append || !m_api.reset || !m_api.destroy) {
        XTRACE("CCreateWndP2PAdjust::LoadHistogram", "Failed to get one of the functions pointer in skyra.dll!");
        m_api = {};
        xSkyraDllRelease();
        m_dll = nullptr;
        return;
    }
    RECT rc = xPluginChildRect(Hwnd(), IDC_P2P_HISTOGRAM);
    m_data.histogram = m_api.create(&rc, Hwnd());
    // The library stays loaded here and is released in WM_DESTROY. The null histogram is what
    // makes the other methods skip their calls into it.
    if (!m_data.histogram) {
        XTRACE("CCreateWndP2PAdjust::LoadHistogram", "Creating histogram failed!");
        return;
    }
    char xText[128], yText[128];
    xUtilLoadString(g_skyra.instance, IDS_P2P_XAXIS, xText, sizeof xText);
    xUtilLoadString(g_skyra.instance, m_data.kind == P2P_KIND_WDS_LINKS ? IDS_P2P_YAXIS_WDS : IDS_P2P_YAXIS_AP,
                    yText, sizeof yText);
    m_api.init(m_data.histogram, xText, yText);
}

// The value's digits at 70 % of the control's height.
void CCreateWndP2PAdjust::SetFont()
{
    HWND control = GetDlgItem(Hwnd(), IDC_P2P_VALUE);
    RECT rc = {};
    GetWindowRect(control, &rc);
    const int height = rc.bottom - rc.top;
    // WM_GETFONT answers null when the control uses the system font; the stock GUI font then
    // serves as the pattern. Face, weight and the other attributes are kept and only the height is
    // changed.
    HGDIOBJ present = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA font = {};
    if (!GetObjectA(present ? present : GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font))
        return;
    HDC dc = GetDC(control);
    font.lfHeight = -MulDiv(height * 7 / 10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(control, dc);
    m_font = CreateFontIndirectA(&font);
    // WM_SETFONT does not pass ownership to the control, so m_font must exist as long as the
    // control does.
    if (m_font)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_COMMAND(WORD id)
{
    switch (id) {
    case IDC_P2P_CONFIGURED:
    case IDC_P2P_STATION_OK:
    case IDC_P2P_ALIGNED:
    case IDC_P2P_ACOUSTIC: OnCheckList(id, IsDlgButtonChecked(Hwnd(), id) == BST_CHECKED); return TRUE;
    case IDC_P2P_START:
        // A measurement record exists until the end message is handled, even after Stop. Starting
        // again before that would overwrite the pointer whose cancel flag the old request still
        // reads.
        if (!m_data.measurement)
            StartSignalPoll();
        return TRUE;
    case IDC_P2P_STOP: Stop(); return TRUE;
    // Cancel and Esc take the same way as the title bar's close button, so they too wait for a
    // running request.
    case IDCANCEL: PostMessageA(Hwnd(), WM_CLOSE, 0, 0); return TRUE;
    default: return FALSE;
    }
}

void CCreateWndP2PAdjust::OnCheckList(WORD id, bool checked)
{
    HWND dialog = Hwnd();
    switch (id) {
    case IDC_P2P_CONFIGURED:
        if (checked) {
            // Locked until the walk's end message, so that a second click cannot start another
            // walk beside the first.
            Enable({IDC_P2P_CONFIGURED}, false);
            // Both lists are emptied together because StartSignalPoll uses the combo box position
            // as the position in stations.
            m_data.combo->ResetContent();
            m_data.stations->Clear();
            MACRemoteStationLoad();
        } else {
            // CheckDlgButton sends no WM_COMMAND, so the later steps do not react by themselves;
            // their ticks and controls are reset here by hand.
            CheckDlgButton(dialog, IDC_P2P_STATION_OK, BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_P2P_ALIGNED, BST_UNCHECKED);
            Enable({IDC_P2P_STATION_OK, IDC_P2P_STATIONS, IDC_P2P_ALIGNED, IDC_P2P_START, IDC_P2P_STOP}, false);
        }
        break;
    case IDC_P2P_STATION_OK:
        // GetCurSel is negative when nothing is chosen. The tick is then taken back, as there is
        // no station to confirm.
        if (checked && m_data.combo->GetCurSel() < 0) {
            CheckDlgButton(dialog, IDC_P2P_STATION_OK, BST_UNCHECKED);
        } else if (checked) {
            // A confirmed station can no longer be changed; removing the tick frees the choice and
            // withdraws the steps after it.
            Enable({IDC_P2P_STATIONS}, false);
            Enable({IDC_P2P_ALIGNED}, true);
        } else {
            Enable({IDC_P2P_STATIONS}, true);
            CheckDlgButton(dialog, IDC_P2P_ALIGNED, BST_UNCHECKED);
            Enable({IDC_P2P_ALIGNED, IDC_P2P_START, IDC_P2P_STOP}, false);
        }
        break;
    case IDC_P2P_ALIGNED:
        if (checked)
            Enable({IDC_P2P_STATION_OK, IDC_P2P_START}, true);
        else
            Enable({IDC_P2P_START, IDC_P2P_STOP}, false);
        break;
    // Only sets the flag, which the next signal message reads. The box is locked during a
    // measurement, so the flag keeps one value for the whole run.
    case IDC_P2P_ACOUSTIC: m_data.acoustic = checked; break;
    default: break;
    }
}

const ObjOid* CCreateWndP2PAdjust::Uses(size_t position) const
{
    // Positions 0 and 1 are the table and the signal column for access points, 2 and 3 the same
    // for WDS links. A missing device, link or entry and an empty OID all give null, so callers
    // need one test only.
    ObjPlugin* link = m_data.device ? xPluginLinkFind(m_data.device, kLink) : nullptr;
    if (!link || position >= link->oids.size() || link->oids[position].length == 0)
        return nullptr;
    return &link->oids[position];
}

// A request of the dialog to its device with count columns; the caller adds the callbacks.
SnmpLibGetRequest* CCreateWndP2PAdjust::NewRequest(int32_t count, const std::atomic<uint8_t>* cancel) const
{
    // The device must not be null here; both callers make sure of it by first getting an OID from
    // Uses. The request and its columns are freed by the done callback, which receives the request
    // itself as doneArgument.
    SnmpLibGetRequest* request = new SnmpLibGetRequest();
    request->columns = new SnmpLibColumn[static_cast<size_t>(count)]();
    request->columnCount = count;
    request->window = Hwnd();
    // DeviceAccessData hands over an object of its own, which is copied into the request and then
    // deleted here.
    if (CSNMPUser* access = DeviceAccessData(m_data.device)) {
        request->access = *access;
        delete access;
    }
    request->address = m_data.device->address;
    request->doneArgument = request;
    // Only the address is stored, so the flag must outlive the request: walkCancel lives in the
    // dialog, the other in the measurement record.
    request->cancel = cancel;
    // The locale belongs to a thread, so it has to be read here, on the dialog's thread.
    request->threadLocale = static_cast<uint16_t>(LANGIDFROMLCID(GetThreadLocale()));
    return request;
}

// ---------------------------------------------------------------- station walk

void CCreateWndP2PAdjust::MACRemoteStationLoad()
{
    static const uint32_t kApColumns[] = {1, 2, 28};
    static const uint32_t kWdsColumns[] = {3};
    const uint32_t* columns = nullptr;
    int32_t count = 0;
    size_t position = 0;
    SnmpLibRowFn row = nullptr;
    // Column numbers, table position and row function belong together: a column added here also
    // needs a case in the row function, which otherwise traces "Unknown index!".
    switch (m_data.kind) {
    case P2P_KIND_INTERPOINT_AP:
        columns = kApColumns;
        count = 3;
        position = 0;
        row = gMACRemoteStationAPListSet;
        break;
    case P2P_KIND_WDS_LINKS:
        columns = kWdsColumns;
        count = 1;
        position = 2;
        row = gMACRemoteStationWDSLinksSet;
        break;
    default:
        XTRACE("CCreateWndP2PAdjust::MACRemoteStationLoad", "Unknown table type! %d", m_data.kind);
        return;
    }
    const ObjOid* table = Uses(position);
    if (!table) {
        XTRACE("CCreateWndP2PAdjust::MACRemoteStationLoad", "Missing OIDs!");
        return;
    }
    SnmpLibGetRequest* request = NewRequest(count, &m_data.walkCancel);
    for (int32_t i = 0; i < count; ++i)
        request->columns[i].column = columns[i];
    request->done = gStationsDone;
    request->row = row;
    request->oids = table;
    // Both flags are set before the request starts, because the walk reads walkCancel from another
    // thread and a close relies on walkRunning.
    m_data.walkCancel = 0;
    m_data.walkRunning = true;
    xSnmpLibGetNextRequest(request);
}

namespace {

// Receive thread: one station per row, filled column by column and handed to the dialog;
// fill is false for a column the kind does not know.
template <class Fill>
void StationRow(void* argument, const SnmpLibColumn* columns, int32_t count, const VarValue* index,
                const char* function, Fill fill)
{
    if (count < 1)
        return;
    // When memory runs out, this row is dropped instead of throwing an exception into the SNMP
    // layer's thread.
    auto* station = new (std::nothrow) RemoteStation();
    if (!station)
        return;
    // An unknown column is only traced; the others are still filled in and the station is still
    // handed on.
    for (int32_t i = 0; i < count; ++i)
        if (!fill(station, columns[i], index))
            XTRACE(function, "Unknown index!");
    // The message carries ownership of the station. If it cannot be posted, nobody else would free
    // it.
    if (!PostMessageA(static_cast<HWND>(argument), WM_APP_P2P_STATION, 0, reinterpret_cast<LPARAM>(station)))
        delete station;
}

}  // namespace

void CCreateWndP2PAdjust::gMACRemoteStationAPListSet(void* argument, SnmpLibColumn* columns, int32_t count,
                                                     const VarValue* index)
{
    StationRow(argument, columns, count, index, "CCreateWndP2PAdjust::gMACRemoteStationAPListSet",
               [](RemoteStation* station, const SnmpLibColumn& column, const VarValue* rowIndex) {
                   // Column 28 replaces the text of column 2 unless it is empty: "A" and "B" show
                   // "B", "A" and "" show "A". This depends on column 2 being handled first, as
                   // the order in kApColumns has it.
                   switch (column.column) {
                   case 1:
                       if (rowIndex)
                           station->index = *rowIndex;
                       return true;
                   case 2: station->text = column.text; return true;
                   case 28:
                       if (*column.text)
                           station->text = column.text;
                       return true;
                   default: return false;
                   }
               });
}

void CCreateWndP2PAdjust::gMACRemoteStationWDSLinksSet(void* argument, SnmpLibColumn* columns, int32_t count,
                                                       const VarValue* index)
{
    StationRow(argument, columns, count, index, "CCreateWndP2PAdjust::gMACRemoteStationWDSLinksSet",
               [](RemoteStation* station, const SnmpLibColumn& column, const VarValue* rowIndex) {
                   // The column's own value is not used: the display text is made from the row
                   // index. A row without an index gives a station with empty text.
                   if (column.column != 3)
                       return false;
                   if (rowIndex) {
                       station->index = *rowIndex;
                       station->text = P2PAdjustIndexText(*rowIndex);
                   }
                   return true;
               });
}

// The dialog stays until this message is handled, so the walk never outlives it.
void CCreateWndP2PAdjust::gStationsDone(HWND window, void* argument, int32_t)
{
    // The status is ignored, so a failed or cancelled walk ends through the same message as a
    // complete one.
    SnmpLibGetRequest* request = static_cast<SnmpLibGetRequest*>(argument);
    delete[] request->columns;
    delete request;
    PostMessageA(window, WM_APP_P2P_STATIONS_DONE, 0, 0);
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_APP_P2P_STATION(RemoteStation* station)
{
    if (!station)
        return TRUE;
    // Copied first, because Append deletes the station when it cannot store it.
    const std::string text = station->text;
    if (m_data.stations->Append(station))
        m_data.combo->Add(text.c_str(), 0);
    return TRUE;
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_APP_P2P_STATIONS_DONE()
{
    // Must be cleared before the close is posted again, or OnMsg_WM_CLOSE would go on waiting for
    // a walk that has ended.
    m_data.walkRunning = false;
    if (m_data.walkClosePending) {
        PostMessageA(Hwnd(), WM_CLOSE, 0, 0);
        return TRUE;
    }
    // "Aligned" stays locked until the station is confirmed. After a walk without results the
    // confirmation is refused, because nothing can be selected.
    Enable({IDC_P2P_CONFIGURED, IDC_P2P_STATION_OK, IDC_P2P_STATIONS}, true);
    SetFocus(GetDlgItem(Hwnd(), IDC_P2P_STATION_OK));
    return TRUE;
}

// ---------------------------------------------------------------- measurement

void CCreateWndP2PAdjust::StartSignalPoll()
{
    HWND dialog = Hwnd();
    // Each run finds its own maximum. As it starts at 0, the first reading always equals the
    // maximum, and SetAcoustic relies on that.
    m_data.maximum = 0;
    if (m_data.histogram)
        m_api.reset(m_data.histogram);
    const RemoteStation* station = m_data.stations->At(static_cast<uint32_t>(m_data.combo->GetCurSel()));
    const ObjOid* column = Uses(m_data.kind == P2P_KIND_WDS_LINKS ? 3 : 1);
    if (!station) {
        XTRACE("CCreateWndP2PAdjust::StartSignalPoll", "Missing remote station!");
        return;
    }
    if (!column) {
        XTRACE("CCreateWndP2PAdjust::StartSignalPoll", "Missing OIDs!");
        return;
    }
    m_data.stationIndex = station->index;
    // The request points to pollOid, so the OID is built in the dialog's own data, where it stays
    // unchanged during the run. The column's OID followed by the station's index names the one
    // value to read.
    xSnmpOidCopy(&m_data.pollOid, column, false);
    if (!xSnmpOidAppendIndex(&m_data.pollOid, m_data.stationIndex)) {
        XTRACE("CCreateWndP2PAdjust::StartSignalPoll", "Appending the index failed!");
        return;
    }
    // Created only after all checks have passed, so a measurement that is not null always means a
    // request whose end message is still to come.
    m_data.measurement = new P2PMeasurement();
    SnmpLibGetRequest* request = NewRequest(1, &m_data.measurement->cancel);
    request->rowArgument = dialog;
    request->done = gSignalDone;
    request->row = gSignalSet;
    // Makes the single Get repeat at this interval until the cancel flag is set.
    request->repeatMs = m_data.interval;
    request->oids = &m_data.pollOid;
    // The whole check list is locked while the measurement runs. Cancel is locked below as well,
    // but the title bar can still close the window, which OnMsg_WM_CLOSE handles by stopping
    // first.
    Enable({IDC_P2P_CONFIGURED, IDC_P2P_STATION_OK, IDC_P2P_ALIGNED, IDC_P2P_ACOUSTIC, IDC_P2P_START}, false);
    Enable({IDC_P2P_STOP}, true);
    // Stop has to be enabled before it can take the focus, which would otherwise stay on the
    // disabled Start button.
    SetFocus(GetDlgItem(dialog, IDC_P2P_STOP));
    Enable({IDCANCEL}, false);
    xSnmpLibGetRequest(request);
}

void CCreateWndP2PAdjust::gSignalSet(void* argument, SnmpLibColumn* columns, int32_t count, const VarValue*)
{
    if (count < 1)
        return;
    // Reads the leading digits, so "42 dB" gives 42; text without a number gives 0 and is still
    // shown as a reading.
    const unsigned long value = std::strtoul(columns[0].text, nullptr, 10);
    PostMessageA(static_cast<HWND>(argument), WM_APP_P2P_SIGNAL, 0, static_cast<LPARAM>(value));
}

// The measurement record stays until WM_APP+103: the request holds its cancel flag till here.
void CCreateWndP2PAdjust::gSignalDone(HWND window, void* argument, int32_t status)
{
    SnmpLibGetRequest* request = static_cast<SnmpLibGetRequest*>(argument);
    // The request goes before the message is posted, because the dialog answers that message by
    // deleting the record that holds the cancel flag.
    delete[] request->columns;
    delete request;
    PostMessageA(window, WM_APP_P2P_ENDED, 0, status);
}

void CCreateWndP2PAdjust::Stop()
{
    if (!m_data.measurement) {
        XTRACE("CCreateWndP2PAdjust::Stop", "Missing SNMP session!");
        return;
    }
    // Only asks for the end. The record must stay until WM_APP_P2P_ENDED, and Start is locked
    // until then.
    m_data.measurement->cancel = 1;
    Enable({IDC_P2P_START, IDC_P2P_STOP}, false);
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_APP_P2P_SIGNAL(uint32_t value)
{
    m_data.present = value;
    // Raised before anything is shown or played, so the value never exceeds the maximum below.
    // Readings of 20, 35 and 30 give maxima of 20, 35 and 35; the last shows "30 35" and beeps
    // with a pause of 271.
    if (value > m_data.maximum)
        m_data.maximum = value;
    char text[32];
    snprintf(text, sizeof text, "%2d %2d", static_cast<int>(m_data.present), static_cast<int>(m_data.maximum));
    SetDlgItemTextA(Hwnd(), IDC_P2P_VALUE, text);
    if (m_data.histogram) {
        // Series 0 is the current value, series 1 the maximum so far.
        m_api.append(m_data.histogram, static_cast<double>(value), 0);
        m_api.append(m_data.histogram, static_cast<double>(m_data.maximum), 1);
    }
    if (m_data.acoustic)
        SetAcoustic(value);
    return TRUE;
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_APP_P2P_ENDED()
{
    HWND dialog = Hwnd();
    // The flag is read before the record is deleted. The close is posted, not called, so it runs
    // when measurement is already null and can destroy the window.
    if (m_data.measurement && m_data.measurement->closePending)
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    delete m_data.measurement;
    m_data.measurement = nullptr;
    if (m_data.acoustic)
        EndTones();
    Enable({IDC_P2P_CONFIGURED, IDC_P2P_STATION_OK, IDC_P2P_ALIGNED, IDC_P2P_ACOUSTIC, IDC_P2P_START}, true);
    // The focus moves to Start before Stop is disabled, since a disabled control that keeps the
    // focus would leave the keyboard without a target.
    SetFocus(GetDlgItem(dialog, IDC_P2P_START));
    Enable({IDC_P2P_STOP}, false);
    Enable({IDCANCEL}, true);
    return TRUE;
}

// ---------------------------------------------------------------- tones

// At the maximum a steady low tone; below it beeps whose pause shrinks as the value nears it.
void CCreateWndP2PAdjust::SetAcoustic(uint32_t value)
{
    if (value == m_data.maximum) {
        if (m_data.beepTimer)
            m_data.beepTimer->Stop();
        // Ends a beep that is still in its sounding phase, so that the next beeping starts from
        // phase 0.
        if (m_data.beepPhase) {
            PlayResource(nullptr, false);
            m_data.beepPhase = 0;
        }
        // The tone loops by itself, so further readings at the maximum must not start it anew.
        if (!m_data.lowTone) {
            m_data.lowTone = true;
            PlayResource("BEEPLOW", true);
        }
        return;
    }
    // lowTone stays set for now: below, it tells that the timer was stopped at the maximum and
    // must be started again.
    if (m_data.lowTone)
        PlayResource(nullptr, false);
    // Takes effect when the next beep ends; a pause that is already running keeps its length.
    CalcBeepPause(value);
    if (!m_data.beepTimer) {
        m_data.beepTimer = new CUtilTimer(Hwnd(), gTimerBeep, this, 1);
        // Called directly so that the first beep sounds at once and not after a first interval.
        // The timer must already be stored in m_data, because gTimerBeep returns without it.
        gTimerBeep(Hwnd(), WM_TIMER, m_data.beepTimer->GetId(), 0, this);
        m_data.lowTone = false;
    } else if (m_data.lowTone) {
        // Restarts the beeping after a steady tone, in a later measurement too, since its first
        // reading sets lowTone. When beeps are already running, neither branch applies and only
        // the pause changes.
        gTimerBeep(Hwnd(), WM_TIMER, m_data.beepTimer->GetId(), 0, this);
        m_data.lowTone = false;
    }
}

void CCreateWndP2PAdjust::CalcBeepPause(uint32_t value)
{
    m_data.pause = P2PAdjustBeepPause(value, m_data.maximum);
}

void CCreateWndP2PAdjust::gTimerBeep(HWND, UINT, UINT_PTR, DWORD, void* userData)
{
    auto* self = static_cast<CCreateWndP2PAdjust*>(userData);
    if (!self || !self->m_data.beepTimer) {
        XTRACE("CCreateWndP2PAdjust::gTimerBeep", "Missing container!");
        return;
    }
    P2PAdjustWindowData& data = self->m_data;
    // The two phases take turns: phase 0 starts a beep and waits beepLength, phase 1 silences it
    // and waits the pause. Reading 30 with maximum 40 gives a beep, 100, silence, 475, and the
    // next beep. The new interval is set before the timer is started again.
    if (data.beepPhase) {
        PlayResource(nullptr, false);
        data.beepPhase = 0;
        data.beepTimer->SetInterval(data.pause);
    } else {
        PlayResource("BEEPHIGH", false);
        data.beepPhase = 1;
        data.beepTimer->SetInterval(data.beepLength);
    }
    data.beepTimer->Start();
}

void CCreateWndP2PAdjust::EndTones()
{
    // Cleared so that the next measurement starts its steady tone again. The timer is only stopped
    // and kept for that run.
    m_data.lowTone = false;
    if (m_data.beepTimer)
        m_data.beepTimer->Stop();
    m_data.beepPhase = 0;
    PlayResource(nullptr, false);
}

void CCreateWndP2PAdjust::PlayResource(const char* name, bool loop)
{
    if (!name) {
        g_sink->play(nullptr, nullptr, false);
        return;
    }
    HRSRC info = FindResourceA(g_skyra.instance, name, "WAVE");
    if (!info) {
        XTRACE("CCreateWndP2PAdjust::PlayResource", "Missing resoure info block of the sound in the resources!");
        return;
    }
    HGLOBAL data = LoadResource(g_skyra.instance, info);
    if (!data) {
        XTRACE("CCreateWndP2PAdjust::PlayResource", "Missing resoure data of the sound in the resources!");
        return;
    }
    // Memory of a resource needs no release and stays valid while the module is loaded, so a
    // looping tone can go on reading it after this method has returned.
    const void* wave = LockResource(data);
    if (!wave) {
        XTRACE("CCreateWndP2PAdjust::PlayResource", "Unable to lock the resource data of the sound!");
        return;
    }
    g_sink->play(name, wave, loop);
}

// ---------------------------------------------------------------- closing

// A running measurement or station walk is ended first; its end posts WM_CLOSE again. The
// device may be freed once the close returns: the closing dialog drops it at once.
INT_PTR CCreateWndP2PAdjust::OnMsg_WM_CLOSE()
{
    if (m_data.measurement || m_data.walkRunning)
        m_data.device = nullptr;
    if (m_data.measurement) {
        // Repeated close messages during the wait only set the same flags again.
        Stop();
        m_data.measurement->closePending = true;
        return TRUE;
    }
    // Should a walk still run after a measurement has ended, the close posted by that end arrives
    // here and waits once more.
    if (m_data.walkRunning) {
        m_data.walkCancel = 1;
        m_data.walkClosePending = true;
        return TRUE;
    }
    // Reached only when no request is left. The destruction ends in OnNcDestroy, which deletes
    // this object, so no member may be used after this call.
    DestroyWindow(Hwnd());
    return TRUE;
}

INT_PTR CCreateWndP2PAdjust::OnMsg_WM_DESTROY()
{
    HWND dialog = Hwnd();
    Windows().RemoveWindow(dialog);
    if (m_data.histogram) {
        // The histogram must go before the library is released, because its destroy function lives
        // there.
        m_api.destroy(m_data.histogram);
        m_data.histogram = nullptr;
    }
    if (m_dll) {
        xSkyraDllRelease();
        m_dll = nullptr;
    }
    delete m_data.beepTimer;
    m_data.beepTimer = nullptr;
    MSG msg;
    // Stations still waiting in the queue belong to their messages, and the system drops those
    // with the window without freeing what lParam points to. The equal bounds take out this one
    // message and no other.
    while (PeekMessageA(&msg, dialog, WM_APP_P2P_STATION, WM_APP_P2P_STATION, PM_REMOVE))
        delete reinterpret_cast<RemoteStation*>(msg.lParam);
    // The object is deleted soon after, so whoever still reads the window's data finds null and
    // not a dangling pointer.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    xPluginWindowUnregister(dialog);
    return FALSE;
}

// ---------------------------------------------------------------- entry points

HWND xP2PAdjustDevViewShow(HWND mainWindow, ObjDevice* device, const char* name, const char* parameters,
                           BYTE show)
{
    if (!device) {
        XTRACE("xP2PAdjustDevViewShow", "Missing device structure!");
        return nullptr;
    }
    const int kind = P2PAdjustKindOf(parameters);
    char format[128], title[320];
    xUtilLoadString(g_skyra.instance, IDS_P2P_TITLE, format, sizeof format);
    // The format comes from the string resource and gets exactly one argument, so its text in each
    // language may hold a single %s and no other placeholder. A title over 319 characters is cut.
    snprintf(title, sizeof title, format, name ? name : "");
    xPluginTitleTempSuffix(mainWindow, title, std::strlen(title));
    WndCreateInfo create;
    WndCreateInfoInit(&create, mainWindow, device, name);
    // The dialog deletes itself in OnNcDestroy, so this pointer must not be used once
    // xPluginDialogCreate has been called.
    auto* dialog = new CCreateWndP2PAdjust(create, kind, title);
    WndCreateInfoFree(&create);
    HWND window = xPluginDialogCreate(dialog, PLUGIN_KIND_P2PADJUST, g_skyra.instance, IDD_P2PADJUST, show);
    if (!window)
        XTRACE("xP2PAdjustDevViewShow", "Creating window failed!");
    return window;
}

namespace {

HWND OpenP2PAdjust(const PluginOpenArgs& args)
{
    return xP2PAdjustDevViewShow(args.mainWindow, args.device, args.title, args.parameters, args.show);
}

}  // namespace

void xP2PAdjustInstall()
{
    // Registers OpenP2PAdjust for this window kind; it unpacks the plugin arguments for
    // xP2PAdjustDevViewShow.
    PluginDialogKind<PLUGIN_KIND_P2PADJUST>::Install(OpenP2PAdjust);
}
