// State files of the WLAN main window: the five files written through the model's walks, the
// delayed saves on one-shot timers, the readers, and the start-up that restores them.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "app/common/ZmDlg.h"
#include "util/CMLWriter.h"
#include "util/uscramble.h"
#include "util/ustring.h"
#include "util/utrace.h"
#include "wlan/model/ZmCDevice.h"
#include "wlan/model/ZmCGroup.h"
#include "wlan/model/ZmCListviewRD.h"
#include "wlan/model/ZmCOwnBSSID.h"
#include "wlan/model/ZmCScannedAP.h"
#include "wlan/model/ZmCSeenClient.h"
#include "wlan/model/ZmZwStateEntry.h"
#include "app/common/ZmTrayIcon.h"
#include "util/uthread.h"
#include "wlan/window/ZmCWndZw.h"

// Writes the window's devices, controllers and rogue entries to XML files and builds the folders
// again from them. A change calls ScheduleStore, which starts a timer, and the write itself goes
// through WriteStateFile, which also clears the pending mark. At start-up the controllers and
// devices are read directly, while the rogue files wait for a later timer or for the first write
// that would replace them. Each reader gets its root element from StateFileRoot, which marks
// refused files so that the next write copies them first. Devices whose model cannot be identified
// stay in m_keptDevices and are written back with the others.
UTIL_TRACE_MODULE("ZmCWndZw.cpp", "Skyra")

namespace {

// These values index kFiles, m_stateFiles and the flags per file. The first four must also keep
// the order of the save timers, since the code converts between the two by adding or subtracting
// TIMER_STORE_DEVICES.
enum : int { FILE_AP = 0, FILE_WLC = 1, FILE_RAPD = 2, FILE_RCD = 3, FILE_OWNBSSID = 4 };

struct StateFile {
    const char* root;
    const char* version;
    const char* writer;
};
// A version written here must also stand in the kVersions table of the matching reader. If "8.90"
// were raised here alone, the next start would refuse the device file and restore nothing from it.
const StateFile kFiles[5] = {
    {"WLANAP", "8.90", "CWndZw::StoreInfoDevices"},
    {"WLANController", "7.22", "CWndZw::StoreInfoWLCs"},
    {"WLANRogueAPDetection", "6.20", "CWndZw::StoreInfoScannedAP"},
    {"WLANRogueClientDetection", "6.20", "CWndZw::StoreInfoSeenClients"},
    {"WLANOwnBSSID", "6.20", "CWndZw::StoreInfoOwnBSSID"},
};

// Leaves of a "Device" element in the order the window writes them; the child elements go
// where "CredentialSets" stands.
const char* const kDeviceLeafOrder[] = {"HostName", "IPAddress", "Port",      "",    "Password",
                                        "AdminLength", "RegWan", "Module", "Interface", "Path"};

// A line of the older list as the "Device" element the window writes for it.
CXMLKeptElement DeviceElementOf(const ZwDeviceEntry& entry)
{
    CXMLKeptElement element;
    element.name = "Device";
    auto leaf = [&](const char* name, const std::string& text) { element.leaves.emplace_back(name, text); };
    if (!entry.hostName.empty())
        leaf("HostName", entry.hostName);
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    entry.address.ToString(address, 0, false);
    leaf("IPAddress", address);
    leaf("Port", std::to_string(entry.port));
    const char* community = entry.access.community ? entry.access.community : "";
    if (*community) {
        // Room for two characters per input character and the terminator: a community of 6
        // characters gets 13 bytes. The leaf takes its own copy of the text before the buffer
        // goes.
        std::vector<char> scrambled(2 * std::strlen(community) + 1);
        leaf("Password", xUtilScramblePassword(scrambled.data(), community));
    }
    leaf("AdminLength", "0");
    leaf("RegWan", "0");
    leaf("Module", entry.module);
    // An entry for all radios gets no Interface leaf; only a single radio is written as a number.
    if (entry.radio != ZW_ALL_RADIOS)
        leaf("Interface", std::to_string(entry.radio));
    leaf("Path", entry.path);
    // There are no child elements, so every leaf counts as standing before them.
    element.leavesBeforeChildren = element.leaves.size();
    return element;
}

// Turns a save timer into its file index, for example TIMER_STORE_DEVICES into 0. Any id outside
// the range gives -1, and FILE_OWNBSSID has no timer because it is written at once.
int FileOfTimer(UINT timerId)
{
    return timerId >= CWndZw::TIMER_STORE_DEVICES && timerId <= CWndZw::TIMER_STORE_SEEN_CLIENTS
               ? static_cast<int>(timerId - CWndZw::TIMER_STORE_DEVICES)
               : -1;
}

}  // namespace

// ---------------------------------------------------------------- writing

bool CWndZw::IsSavePending(UINT timerId) const
{
    int file = FileOfTimer(timerId);
    return file >= 0 && m_savePending[file] != 0;
}

// A feature that is off has a null list. The access-point file falls to the default and is always
// on.
bool CWndZw::IsFileOn(int file) const
{
    switch (file) {
    case FILE_WLC: return m_wlcDevices != nullptr;
    case FILE_RAPD: return m_rogue.scannedAPs != nullptr;
    case FILE_RCD: return m_rogue.seenClients != nullptr;
    case FILE_OWNBSSID: return m_rogue.ownBSSIDs != nullptr;
    default: return true;
    }
}

void CWndZw::ScheduleStore(UINT timerId)
{
    int file = FileOfTimer(timerId);
    if (file < 0 || IsTemporary() || !IsFileOn(file))
        return;
    // a device added or a folder deleted now counts, whatever follows before the save
    if (file == FILE_AP)
        SettleKeptDevices();
    // A running timer is left alone. Calling SetTimer again with the same id would restart it, and
    // a steady flow of changes could put the save off without end. With two changes inside one
    // delay, a single save follows, counted from the first.
    if (m_savePending[file])
        return;
    if (!SetTimer(Hwnd(), timerId, m_storeDelay, nullptr)) {
        XTRACE(kFiles[file].writer, "Set timer failed!");
        return;
    }
    // Set only after the timer really runs; after a failure the flag stays 0 and the next change
    // tries again.
    m_savePending[file] = 1;
}

void CWndZw::KeepRefusedFile(int file)
{
    if (!m_keepBeforeWrite[file])
        return;
    // Cleared at once, so the file is copied a single time. Later writes would otherwise replace
    // the refused content in the backup with a file the window wrote itself.
    m_keepBeforeWrite[file] = 0;
    std::string backup = std::string(m_stateFiles[file]) + ".bak";
    if (!CopyFileA(m_stateFiles[file], backup.c_str(), FALSE))
        XTRACE(kFiles[file].writer, "Keeping %s failed (%lu)!", backup.c_str(), GetLastError());
}

// Returns false when nothing was to be written, otherwise the result of closing the writer. The
// steps before the writer is created matter: reading back, settling and copying all need the old
// file or change what goes into the new one.
bool CWndZw::WriteStateFile(int file)
{
    if (IsTemporary())
        return false;
    // Killing the timer is what makes it a one-shot, and an immediate write also cancels a delayed
    // one. This comes before the test for switched-off features, so that no timer of theirs is
    // left behind.
    if (file < FILE_OWNBSSID && m_savePending[file]) {
        KillTimer(Hwnd(), TIMER_STORE_DEVICES + static_cast<UINT>(file));
        m_savePending[file] = 0;
    }
    // a switched-off feature's file stays as it was written at the switch-off
    if (!IsFileOn(file))
        return false;
    // folders made at a switch-on hold nothing yet: the file is read back before it is written
    bool rogueAPs = file == FILE_RAPD || file == FILE_OWNBSSID;
    // Without this, an early save would replace the stored entries with empty folders.
    // RestoreRDFiles clears both flags first, so the nested call cannot lead back here again.
    if ((rogueAPs && m_restoreRAPD) || (file == FILE_RCD && m_restoreRCD))
        RestoreRDFiles();
    // Folders may have been renamed or devices added since the last change was scheduled, so the
    // kept entries are brought up to date once more.
    if (file == FILE_AP)
        SettleKeptDevices();
    KeepRefusedFile(file);
    CXMLWriter writer(m_stateFiles[file]);
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement(kFiles[file].root);
    writer.AddElement("Version", kFiles[file].version);
    if (m_tree) {
        switch (file) {
        case FILE_AP: m_tree->StoreInfoDevices(&writer); break;
        case FILE_WLC: m_tree->StoreInfoWLCs(&writer); break;
        case FILE_RAPD: m_tree->StoreInfoScannedAPs(&writer); break;
        case FILE_RCD: m_tree->StoreInfoSeenClients(&writer); break;
        default: break;
        }
    }
    if (file == FILE_OWNBSSID && m_rogue.ownBSSIDs)
        m_rogue.ownBSSIDs->StoreInfoOwnBSSID(&writer);
    // Kept devices are no members of the tree, so its walk does not write them; they are added
    // inside the same root element.
    if (file == FILE_AP)
        for (const KeptDevice& kept : m_keptDevices)
            writer.AddKept(kept.element);
    writer.CloseElement();
    return writer.Close();
}

// With now set, the file is written before the call returns and a pending delayed save is dropped.
// Otherwise the change joins the delayed save. The next three methods work alike.
void CWndZw::StoreInfoDevices(bool now)
{
    if (now)
        WriteStateFile(FILE_AP);
    else
        ScheduleStore(TIMER_STORE_DEVICES);
}

void CWndZw::StoreInfoWLCs(bool now)
{
    if (now)
        WriteStateFile(FILE_WLC);
    else
        ScheduleStore(TIMER_STORE_WLCS);
}

void CWndZw::StoreInfoScannedAP(bool now)
{
    if (now)
        WriteStateFile(FILE_RAPD);
    else
        ScheduleStore(TIMER_STORE_SCANNED_APS);
}

void CWndZw::StoreInfoSeenClients(bool now)
{
    if (now)
        WriteStateFile(FILE_RCD);
    else
        ScheduleStore(TIMER_STORE_SEEN_CLIENTS);
}

// Takes no "now" argument, since this file has no timer and is always written at once.
void CWndZw::StoreInfoOwnBSSID()
{
    WriteStateFile(FILE_OWNBSSID);
}

// ---------------------------------------------------------------- paths

std::string CWndZw::SplitTreePath(const char* path) const
{
    // Each name between backslashes is looked up in the alias table and replaced if the table has
    // a text for it. The number of segments stays the same: "A\B" is handled as "A" and "B", and
    // an empty segment remains empty unless the table replaces it. A null path counts as an empty
    // one.
    std::string result;
    const char* p = path ? path : "";
    for (;;) {
        size_t n = std::strcspn(p, "\\");
        std::string segment(p, n);
        char name[257] = "";
        char* text = name;
        if (FolderAliasTable().TextToText(segment.c_str(), &text, sizeof name) && text)
            segment = text;
        result += segment;
        if (!p[n])
            break;
        result += '\\';
        // Skips the name and its backslash: for "AB\C", n is 2 and p moves on by 3 to "C".
        p += n + 1;
    }
    return result;
}

// These are immediate writes, so pending timers are cancelled on the way. If the rogue files have
// not been read back yet, the first write of one reads them before anything is replaced.
void CWndZw::StoreStateFilesAtEnd()
{
    if (IsTemporary())
        return;
    // the files of what is switched off are passed over
    StoreInfoDevices(true);
    StoreInfoWLCs(true);
    StoreInfoScannedAP(true);
    StoreInfoOwnBSSID();
    StoreInfoSeenClients(true);
}

// ---------------------------------------------------------------- reading

namespace {

// A file on disk that was refused is copied to ".bak" before it is written over.
bool HasContent(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing or empty file has nothing worth a copy. Both halves of the size are tested because
    // a file of exactly 4 GB has a low half of 0.
    return GetFileAttributesExA(path, GetFileExInfoStandard, &data) && (data.nFileSizeLow || data.nFileSizeHigh);
}

}  // namespace

// The root element of a state file in the reader, or null: nothing to restore. A refused or
// damaged file is marked to be kept before the next write.
const CXMLNode* CWndZw::StateFileRoot(int file, const CXMLRdr& reader, const char* function,
                                      const char* const* versions)
{
    const CXMLNode* root = reader.GetRoot();
    // Without a root the file is either absent, which is normal on a first start, or unreadable;
    // only the second is marked.
    if (!root) {
        if (HasContent(m_stateFiles[file]))
            m_keepBeforeWrite[file] = 1;
        return nullptr;
    }
    // A damaged file that still has a root is used as far as it could be read, and the full
    // original is kept because the next write would lose the rest.
    if (reader.IsDamaged())
        m_keepBeforeWrite[file] = 1;
    const std::string& version = root->GetValue("Version");
    // The table ends with a null pointer, so each caller's list must have one.
    for (const char* const* v = versions; *v; ++v)
        if (version == *v)
            return root;
    XTRACE(function, "Wrong Version: %s!", version.c_str());
    m_keepBeforeWrite[file] = 1;
    return nullptr;
}

// The access-point folder of a stored name path, made with its items when missing; null (traced)
// for a folder of another type on the way.
CGroupCommon* CWndZw::APFolderOfPath(const std::string& path, const char* function,
                                     std::map<std::string, CGroupCommon*>* known)
{
    // Devices often share a folder, so a found path is remembered for the rest of the run.
    // Failures are not remembered; each further entry with such a path tries and traces again.
    auto found = known->find(path);
    if (found != known->end())
        return found->second;
    // An empty or blank path means the root folder.
    HTREEITEM item = path.empty() || xZwIsBlank(path) ? m_tree->GetRootItem()
                                                       : m_tree->InsertPath(path.c_str(), GROUP_IMAGE, GROUP_IMAGE_SELECTED);
    if (!item) {
        XTRACE(function, "Missing treeview item!");
        return nullptr;
    }
    // the items up to the first folder object: refused when that one is no access-point folder
    HTREEITEM top = item;
    while (top && !m_tree->GetGroup(top))
        top = m_tree->GetParentItem(top);
    if (top && m_tree->GetGroup(top)->GetType() != GROUP_AP) {
        XTRACE(function, "Expected group type Zw!");
        return nullptr;
    }
    // Items made by InsertPath have no folder object yet. For "A\B\C" with only A known, top is A,
    // and C and then B get a new one. The tree takes the object when BindGroup succeeds; otherwise
    // it is deleted here.
    for (HTREEITEM h = item; h && h != top; h = m_tree->GetParentItem(h)) {
        auto* group = new CGroupZw(GROUP_CLASS_NONE, false);
        if (!m_tree->BindGroup(group, h))
            delete group;
    }
    CGroupCommon* folder = m_tree->GetGroup(item);
    if (folder)
        (*known)[path] = folder;
    return folder;
}

// The result tells start-up whether to fall back to the older list. False means that no XML root
// was found; a file with a refused version gives true, so the list is not read in its place.
bool CWndZw::RestoreInfoDevicesXML()
{
    static const char* const kVersions[] = {"7.22", "8.84", "8.90", nullptr};
    const char* function = "CWndZw::RestoreInfoDevicesXML";
    if (IsTemporary() || !m_tree)
        return false;
    CXMLRdr reader(m_stateFiles[FILE_AP]);
    if (!reader.GetRoot()) {
        // Called only for its side effect: it marks a file that has content but no root, so the
        // next write keeps a copy.
        StateFileRoot(FILE_AP, reader, function, kVersions);
        return false;
    }
    const CXMLNode* root = StateFileRoot(FILE_AP, reader, function, kVersions);
    if (!root)
        return true;
    std::map<std::string, CGroupCommon*> folders;
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = root->GetFirstChild(iter); child; child = root->GetNextChild(iter)) {
        if (child->GetName() == "Group") {
            // A Group element carries no device; it brings back folders that would otherwise be
            // lost for being empty.
            APFolderOfPath(child->GetValue("Path"), function, &folders);
            continue;
        }
        if (child->GetName() != "Device")
            continue;
        ZwDeviceEntry entry;
        if (!xZwReadDeviceElement(child, function, &entry))
            continue;
        CGroupCommon* folder = APFolderOfPath(entry.path, function, &folders);
        if (!folder)
            continue;
        // The element is copied only if the device turns out to be unidentified. The lambda points
        // into the reader, so it must not be used after this pass of the loop.
        std::function<CXMLKeptElement()> keep = [child] {
            return xUtilXmlKeepElement(child, kDeviceLeafOrder, std::size(kDeviceLeafOrder));
        };
        AddStoredDevice(entry, folder, false, &keep);
    }
    // Sorted once after all entries have been added, not after each.
    m_tree->SortItems(CTreeviewGroups::gCbCompareItems, 0, 0, nullptr);
    return true;
}

// A device of a state file or of the list handed to DeviceAdd or DeviceWLCAdd.
void CWndZw::AddStoredDevice(const ZwDeviceEntry& entry, CGroupCommon* folder, bool controller,
                             const std::function<CXMLKeptElement()>* keep)
{
    // Three ways lead out: a controller is added directly, a known model is added as an access
    // point, and an unknown model is probed first. Whatever the probe cannot identify goes to
    // KeepDevice, so its entry is not lost with the next write.
    CDevNew params(Hwnd());
    if (!params.Init(entry.address, entry.port, entry.access, entry.hostName.empty() ? nullptr : entry.hostName.c_str(),
                     nullptr, entry.module.c_str(), controller ? 2 : 1))
        return;
    if (controller) {
        DeviceWLCAdd(&params, true, folder, 0);
        return;
    }
    if (keep && !params.row) {
        // a model the type table does not know: the device names its type, or the entry is kept
        CIPAddressPort address(entry.address, entry.port);
        // An address that was already kept is not probed a second time. Two entries for the same
        // unidentified device, say for two radios, cost one probe, and both are kept.
        for (const KeptDevice& kept : m_keptDevices)
            if (kept.address == address) {
                KeepDevice(entry, (*keep)(), folder);
                return;
            }
        char found[DEVNEW_TEXT_MAX + 1] = "";
        // The handle is copied before the probe, because the window may be destroyed while the
        // messages run.
        HWND window = Hwnd();
        int probe = xDlgProbeNewDevice(window, params.hostName, params.address, params.access, found, sizeof found,
                                       false, false, PROBE_KIND_ACCESS_POINT, false);
        // the probe ran a message loop
        if (!IsWindow(window))
            return;
        if (!xDevProbeIdentified(probe)) {
            KeepDevice(entry, (*keep)(), folder);
            return;
        }
        // The probed type takes the place of the unknown model, so DeviceAdd sees a name the
        // device gave itself.
        xUtilStrCpySafe(params.ident, sizeof params.ident, found);
    }
    DeviceAdd(&params, entry.radio, true, folder, 0);
}

void CWndZw::KeepDevice(const ZwDeviceEntry& entry, const CXMLKeptElement& element, CGroupCommon* folder)
{
    char address[UTIL_IPADDRESS_TEXT_SIZE] = "";
    entry.address.ToString(address, 0, false);
    XTRACE("CWndZw::RestoreInfoDevicesXML", "Device %s of model '%s' not identified: it stays in the file", address,
           entry.module.c_str());
    // The folder is stored beside the element because its path may change later; SettleKeptDevices
    // looks the path up again from the folder.
    m_keptDevices.push_back({CIPAddressPort(entry.address, entry.port), folder, element});
}

// Drops a kept entry when its folder has left the tree or its address is now monitored as an
// access point or controller, and gives the others their current path. Example: an entry in "A\B"
// gets the Path "A\C" after B is renamed to C. Because ScheduleStore also calls this, a device
// that is added and removed again before the save does not bring its old entry back.
void CWndZw::SettleKeptDevices()
{
    for (auto it = m_keptDevices.begin(); it != m_keptDevices.end();) {
        HTREEITEM item = m_tree ? m_tree->FindGroupTreeItem(it->folder) : nullptr;
        bool monitored = (m_apDevices && m_apDevices->Find(it->address, false)) ||
                         (m_wlcDevices && m_wlcDevices->Find(it->address, false));
        char* path = item && !monitored ? m_tree->GetItemPath(item, false) : nullptr;
        if (!path) {
            it = m_keptDevices.erase(it);
            continue;
        }
        for (auto& leaf : it->element.leaves)
            if (leaf.first == "Path")
                leaf.second = path;
        // The text from GetItemPath belongs to the caller and has to be released with free.
        std::free(path);
        ++it;
    }
}

// Reads the older text list, one device per line, when there is no XML file to restore. Start-up
// then schedules a save, so these devices go into the XML file and the next start reads them from
// there.
void CWndZw::RestoreInfoDevicesLst()
{
    if (IsTemporary() || !m_tree)
        return;
    FILE* file = fopen(m_listPath, "r");
    if (!file)
        return;
    std::map<std::string, CGroupCommon*> folders;
    char line[2048];
    while (fgets(line, sizeof line, file)) {
        ZwDeviceEntry entry;
        if (!xZwReadListLine(line, &entry))
            continue;
        CGroupCommon* folder = APFolderOfPath(entry.path, "CWndZw::RestoreInfoDevicesLst", &folders);
        // Captures the entry by reference, which is enough because AddStoredDevice calls it before
        // returning.
        std::function<CXMLKeptElement()> keep = [&entry] { return DeviceElementOf(entry); };
        if (folder)
            AddStoredDevice(entry, folder, false, &keep);
    }
    m_tree->SortItems(CTreeviewGroups::gCbCompareItems, 0, 0, nullptr);
    fclose(file);
}

void CWndZw::RestoreInfoWLCs()
{
    static const char* const kVersions[] = {"7.22", nullptr};
    const char* function = "CWndZw::RestoreInfoWLCs";
    if (IsTemporary() || !m_tree)
        return;
    CXMLRdr reader(m_stateFiles[FILE_WLC]);
    const CXMLNode* root = StateFileRoot(FILE_WLC, reader, function, kVersions);
    if (!root)
        return;
    CXMLNode::ChildIter iter;
    for (CXMLNode* element = root->GetFirstChild(iter); element; element = root->GetNextChild(iter)) {
        const std::string& path = element->GetValue("Path");
        if (path.empty()) {
            XTRACE(function, "Missing path!");
            continue;
        }
        CGroupCommon* folder = m_tree->GetCreateGroup(SplitTreePath(path.c_str()).c_str(), GROUP_WLC);
        // A path that leads to a folder of another type is refused together with its controllers.
        if (!dynamic_cast<CGroupWLC*>(folder)) {
            XTRACE(function, "Creating new WLC group failed!");
            continue;
        }
        CXMLNode::ChildIter inner;
        for (CXMLNode* wlc = element->GetFirstChild(inner); wlc; wlc = element->GetNextChild(inner)) {
            ZwDeviceEntry entry;
            // No keep function is passed, so controllers are neither probed nor kept when their
            // model is unknown.
            if (wlc->GetName() == "WLC" && xZwReadDeviceElement(wlc, function, &entry))
                AddStoredDevice(entry, folder, true);
        }
    }
    m_tree->SortItems(CTreeviewGroups::gCbCompareItems, 0, 0, nullptr);
}

// What tells the two rogue files apart.
struct ZwRogueFile {
    int file;
    int32_t groupType;
    const char* function;
    const char* element;
    const char* key;
    const char* missingKey;
    const char* restoreFailed;
    const char* viewFailed;
    const char* groupFailed;
    const char* memberFailed;
    const char* listFailed;
};
namespace {

const ZwRogueFile kRogueFiles[2] = {
    {FILE_RAPD, GROUP_RAPD, "CWndZw::RestoreInfoScannedAP", "ScannedAP", "BSSID", "Missing BSSID!",
     "Restore scanned AP info failed!", "Creating new scanned AP view object failed!", "Creating new RAPD group failed!",
     "Creating new RAPD group member failed!", "Adding scanned AP to the list of scanned APs failed!"},
    {FILE_RCD, GROUP_RCD, "CWndZw::RestoreInfoSeenClients", "SeenClient", "MACAddress", "Missing MAC address!",
     "Restore seen clients info failed!", "Creating new seen client view object failed!",
     "Creating new RCD group failed!", "Creating new RCD group member failed!",
     "Adding new seen client to the list of seen clients failed!"},
};

}  // namespace

// One walk serves both rogue files; the kind supplies names and messages, the member pointers
// supply the calls. Under the root stands one element per folder with its entries inside. A new
// view belongs to this function until the list has accepted it, so each failure before that
// deletes it. One bad entry is skipped and does not stop the rest.
template <typename View, typename List, typename Member>
void CWndZw::RestoreRogueEntries(const ZwRogueFile& kind, List* list,
                                 Member* (CWndZw::*add)(const CRogueNewMember*, CGroupCommon*),
                                 bool (View::*restore)(const CXMLNode*), bool (List::*append)(View*))
{
    static const char* const kVersions[] = {"6.20", nullptr};
    if (IsTemporary() || !m_tree || !list)
        return;
    CXMLRdr reader(m_stateFiles[kind.file]);
    const CXMLNode* root = StateFileRoot(kind.file, reader, kind.function, kVersions);
    if (!root)
        return;
    CXMLNode::ChildIter iter;
    for (CXMLNode* element = root->GetFirstChild(iter); element; element = root->GetNextChild(iter)) {
        const std::string& path = element->GetValue("Path");
        if (path.empty()) {
            XTRACE(kind.function, "Missing path!");
            continue;
        }
        std::string names = SplitTreePath(path.c_str());
        // An element without entries stands for an empty folder, which is made here so that it
        // survives a restart.
        if (element->GetChildCount() == 0) {
            if (!m_tree->GetCreateGroup(names.c_str(), kind.groupType))
                XTRACE(kind.function, kind.groupFailed);
            continue;
        }
        CGroupCommon* folder = nullptr;
        bool folderTried = false;
        CXMLNode::ChildIter inner;
        for (CXMLNode* child = element->GetFirstChild(inner); child; child = element->GetNextChild(inner)) {
            if (child->GetName() != kind.element) {
                XTRACE(kind.function, "Wrong node name: %s!", child->GetName().c_str());
                continue;
            }
            const std::string& key = child->GetValue(kind.key);
            if (key.empty()) {
                XTRACE(kind.function, kind.missingKey);
                continue;
            }
            if (View* known = list->FindView(key.c_str())) {
                // a second element of the same key adds its sightings; the entry keeps its folder
                if (!(known->*restore)(child))
                    XTRACE(kind.function, kind.restoreFailed);
                continue;
            }
            View* view = new View(key.c_str());
            if (!(view->*restore)(child)) {
                XTRACE(kind.function, kind.restoreFailed);
                delete view;
                continue;
            }
            // The folder is made for the first usable entry, so an element with only bad entries
            // creates none. The flag keeps a failure from being repeated and traced for each
            // entry.
            if (!folderTried) {
                folderTried = true;
                folder = m_tree->GetCreateGroup(names.c_str(), kind.groupType);
                if (!folder)
                    XTRACE(kind.function, kind.groupFailed);
            }
            CRogueNewMember request{view, names.c_str()};
            Member* member = folder ? (this->*add)(&request, folder) : nullptr;
            if (!member) {
                if (folder)
                    XTRACE(kind.function, kind.memberFailed);
                delete view;
                continue;
            }
            view->SetMember(member);
            if (!(list->*append)(view)) {
                XTRACE(kind.function, kind.listFailed);
                // Undone in reverse: the member lets go of the view, then the folder deletes the
                // member, and the view goes last. That way, no member is left pointing to a
                // deleted view.
                member->ForgetView();
                folder->DeleteGroupMember(member);
                delete view;
            }
        }
    }
}

void CWndZw::RestoreInfoScannedAP()
{
    RestoreRogueEntries<CScannedAPView, CListScannedAPs, CGroupRAPDMember>(
        kRogueFiles[0], m_rogue.scannedAPs, &CWndZw::ScannedAPAdd, &CScannedAPView::RestoreInfoScannedAP,
        &CListScannedAPs::AddScannedAPView);
}

void CWndZw::RestoreInfoSeenClients()
{
    RestoreRogueEntries<CSeenClientView, CListSeenClients, CGroupRCDMember>(
        kRogueFiles[1], m_rogue.seenClients, &CWndZw::SeenClientAdd, &CSeenClientView::RestoreInfoSeenClients,
        &CListSeenClients::AddSeenClientView);
}

void CWndZw::RestoreInfoOwnBSSID()
{
    static const char* const kVersions[] = {"6.20", nullptr};
    if (IsTemporary() || !m_rogue.ownBSSIDs)
        return;
    CXMLRdr reader(m_stateFiles[FILE_OWNBSSID]);
    if (const CXMLNode* root = StateFileRoot(FILE_OWNBSSID, reader, "CWndZw::RestoreInfoOwnBSSID", kVersions))
        m_rogue.ownBSSIDs->RestoreInfoOwnBSSID(root);
}

// ---------------------------------------------------------------- start-up

LRESULT CWndZw::OnMsg_WM_APP_STARTUP()
{
    if (!IsTemporary()) {
        MigrateAlarmOptions(m_iniPath);
        // Three cases: on a first run the mark is set and a minimized window is shown, a restart
        // at the end of a session leaves the window minimized, and any other start shows it again.
        if (!GetPrivateProfileIntA("Common", "Running", 0, m_iniPath)) {
            WritePrivateProfileStringA("Common", "Running", "1", m_iniPath);
            if (IsIconic(Hwnd()))
                ShowWindow(Hwnd(), SW_SHOWNORMAL);
        } else if (GetPrivateProfileIntA("Common", "Reboot", 0, m_iniPath)) {
            // restarted by the end of the session: the window keeps its state
            WritePrivateProfileStringA("Common", "Reboot", nullptr, m_iniPath);
        } else if (IsIconic(Hwnd())) {
            ShowWindow(Hwnd(), SW_SHOWNORMAL);
        }
    }
    ApplyLayout();
    auto* rootGroup = new CGroupZw(GROUP_CLASS_NONE, true);
    HTREEITEM root = m_tree ? m_tree->InsertGroupRoot(rootGroup) : nullptr;
    if (root) {
        // The root is selected first so that the tree has a selection from the beginning. This one
        // is not stored, because m_writeTreeSelection is set only further down.
        SendMessageA(m_tree->GetHwnd(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        ActivateWLC();
        if (!IsTemporary())
            ActivateRD();
    } else {
        // The tree did not take the folder object, so it still belongs to this function.
        delete rootGroup;
    }
    if (!IsTemporary()) {
        HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // The older list is read only if the XML file gave no root at all.
        if (!RestoreInfoDevicesXML())
            RestoreInfoDevicesLst();
        StoreInfoDevices(false);
        // Must come before m_writeTreeSelection is set and after the folders exist, since the
        // stored folder can only be selected once it is there.
        ReadSelectionGroupsTree();
        // from now on every folder selection is written
        m_writeTreeSelection = 1;
        // StartRestoreTimer does nothing while this is 0, so it has to be set first.
        m_startupDone = 1;
        StartRestoreTimer();
        SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
    }
    if (m_tree)
        InvalidateRect(m_tree->GetHwnd(), nullptr, TRUE);
    if (m_tray)
        m_tray->Update(0);
    m_startupPending = 0;
    // device lists that came meanwhile are added now
    MsgQueueEnd();
    return 0;
}

// Does nothing before start-up is finished or when no rogue file is waiting. The timer object is
// created once and reused, and a running timer is not started again.
void CWndZw::StartRestoreTimer()
{
    if (!m_startupDone || !IsRestorePending())
        return;
    if (!m_restoreTimer)
        m_restoreTimer = new CUtilTimer(Hwnd(), gCallbackTimerRestoreRD, this, 1000);
    if (!m_restoreTimer->IsRunning() && !m_restoreTimer->Start())
        XTRACE("CWndZw::OnMsg_WM_APP_STARTUP", "Set timer failed!");
}

// Reads whatever rogue files are still waiting, called by the timer or by a write that comes
// earlier. Stopping the timer first avoids a second run in the latter case.
void CWndZw::RestoreRDFiles()
{
    if (m_restoreTimer)
        m_restoreTimer->Stop();
    bool aps = m_restoreRAPD != 0, clients = m_restoreRCD != 0;
    if (!aps && !clients)
        return;
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Cleared before the reading starts, so a save that arrives meanwhile does not begin the same
    // restore again.
    m_restoreRAPD = m_restoreRCD = 0;
    m_restoring = 1;
    if (aps) {
        // The own BSSIDs come first, so that their list is filled by the time the scanned APs are
        // added.
        RestoreInfoOwnBSSID();
        RestoreInfoScannedAP();
    }
    if (clients)
        RestoreInfoSeenClients();
    m_restoring = 0;
    if (m_tree) {
        // the stored folder may be one that the files made; the saved selection follows every
        // change, so a folder the user chose since stays
        HTREEITEM before = TreeView_GetSelection(m_tree->GetHwnd());
        ReadSelectionGroupsTree();
        // a folder that stays selected shows its new members
        CGroupCommon* group = m_tree->GetGroup(nullptr);
        // If the selection did not change, the tree has no reason to fill the list again, and the
        // restored members would stay unseen until the user picks another folder.
        if (group && TreeView_GetSelection(m_tree->GetHwnd()) == before)
            group->BecomeVisible(true);
    }
    SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
}

void CWndZw::gCallbackTimerRestoreRD(HWND window, UINT, UINT_PTR, DWORD, void* userData)
{
    auto* self = static_cast<CWndZw*>(userData);
    if (!self || !self->m_restoreTimer)
        return;
    // Stopped before anything else, which makes the timer a one-shot even when the window does not
    // match.
    self->m_restoreTimer->Stop();
    if (window != self->Hwnd())
        return;
    self->RestoreRDFiles();
}
