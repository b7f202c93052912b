// Device file of the main edition: "LANDevices.xml" written through a temporary file,
// read back with the XML reader; the older semicolon list; the deferred save.
#include "app/zm/ZmDevFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/ZmDevParams.h"
#include "source/zmsnmp.h"
#include "source/zmsnmpdev.h"
#include "util/CMLWriter.h"
#include "util/uscramble.h"
#include "util/utrace.h"

// Loads the device list from the XML file or the semicolon list and writes it back as XML.
// CDeviceFile works on the caller's linked list through m_devices; a loaded device is appended
// there and handed to the SNMP layer. An entry no device can be made from is held in m_kept with
// its position and written out again at that place. Loading has to come before the first save,
// because it fills m_kept and sets m_foreign, which makes Write back up a file that was not
// understood before replacing it. StoreInfoDevices is the way in for saves, done at once or
// deferred by a timer.
UTIL_TRACE_MODULE("ZmDevFile.cpp", "Skyra")

namespace {

// Ties an element name to a slot of the device's ports. The table drives both writing and reading,
// so an entry added here is covered on both sides; kLeafOrder needs the name too, to keep its
// place in kept elements.
struct PortLeaf {
    const char* name;
    int index;
};
// The seven-port record without its SNMP entry, which "Port" carries.
const PortLeaf kPortLeaves[] = {
    {"PortTFTP", DEVPORT_TFTP},   {"PortHTTP", DEVPORT_HTTP},     {"PortHTTPS", DEVPORT_HTTPS},
    {"PortSSH", DEVPORT_SSH},     {"PortTelnet", DEVPORT_TELNET}, {"PortTelnetS", DEVPORT_TELNETS},
};

// Leaves of a "Device" element in the order they are written; child elements go where
// "CredentialSets" stands.
const char* const kLeafOrder[] = {"HostName", "IPAddress", "Port", "Password", "AdminLength", "SetCommunity",
                                  "",         "Protocols", "PortTFTP", "PortHTTP", "PortHTTPS", "PortSSH",
                                  "PortTelnet", "PortTelnetS", "RegWan", "Ident", "TreeState", "HideToolTips"};

// The buffer fits the largest 32-bit value, 4294967295, which has ten digits.
void AddNumber(CXMLWriter& writer, const char* name, unsigned long value)
{
    char text[16];
    snprintf(text, sizeof text, "%lu", value);
    writer.AddElement(name, text);
}

// Empty or non-numeric text gives 0, which the callers take as the value of a missing element.
unsigned long Number(const std::string& text)
{
    return std::strtoul(text.c_str(), nullptr, 10);
}

// A single space stands for an empty field: consecutive separators of the semicolon list merge, so
// a truly empty field would shift the ones behind it.
bool IsBlank(const std::string& text)
{
    return text == " ";
}

// Cuts the text to size - 1 characters and terminates it; null gives an empty string.
void CopyText(char* out, size_t size, const char* text)
{
    snprintf(out, size, "%s", text ? text : "");
}

// The text with white space trimmed at both ends.
std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    // Text of white space alone has to return here, since substr throws when it starts at npos.
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Unscrambles into out (size bytes); an over-long value is cut.
void Unscramble(char* out, size_t size, const std::string& text)
{
    // Scrambled text takes two characters for each plain one, as the buffer in StoreInfoDeviceXML
    // shows. Half the length plus two leaves room for an odd length and the terminator: 16
    // characters give 10 bytes.
    std::vector<char> plain(text.size() / 2 + 2);
    xUtilUnscramblePassword(plain.data(), text.c_str());
    CopyText(out, size, plain.data());
    // The plain password is wiped before the vector releases its memory.
    SecureZeroMemory(plain.data(), plain.size());
}

// Copies an element with its children out of the XML tree, because the reader is local to
// RestoreInfoDevicesXML while the copy is needed at each later save.
ZmKeptElement KeepElement(const CXMLNode* node)
{
    ZmKeptElement kept;
    kept.name = node->GetName();
    const auto& values = node->GetValues();
    // Leaves are collected in the order of kLeafOrder. Its empty name matches no leaf; at that
    // entry the children are gathered, into a list of their own.
    for (const char* name : kLeafOrder) {
        if (*name) {
            auto it = values.find(name);
            if (it != values.end())
                kept.leaves.emplace_back(it->first, it->second);
            continue;
        }
        CXMLNode::ChildIter iter;
        for (CXMLNode* child = node->GetFirstChild(iter); child; child = node->GetNextChild(iter))
            kept.children.push_back(KeepElement(child));
    }
    // Leaves the table does not name follow at the end, so nothing is lost. The "Set" of a
    // credential set gets through this way.
    for (const auto& value : values) {
        bool known = false;
        for (const char* name : kLeafOrder)
            known = known || value.first == name;
        if (!known)
            kept.leaves.push_back(value);
    }
    return kept;
}

void WriteKept(const ZmKeptElement& kept, CXMLWriter& writer)
{
    writer.OpenElement(kept.name.c_str());
    // leaves up to "SetCommunity", then the children, then the rest
    size_t leaf = 0;
    // Relies on the order KeepElement made: the loop stops at the first leaf outside this group,
    // and all the leaves from there on go behind the children.
    for (; leaf < kept.leaves.size(); ++leaf) {
        const std::string& name = kept.leaves[leaf].first;
        if (name != "HostName" && name != "IPAddress" && name != "Port" && name != "Password" &&
            name != "AdminLength" && name != "SetCommunity")
            break;
        writer.AddElement(name.c_str(), kept.leaves[leaf].second.c_str());
    }
    for (const ZmKeptElement& child : kept.children)
        WriteKept(child, writer);
    for (; leaf < kept.leaves.size(); ++leaf)
        writer.AddElement(kept.leaves[leaf].first.c_str(), kept.leaves[leaf].second.c_str());
    writer.CloseElement();
}

// A line of the semicolon list split into its fields; consecutive separators count as one.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(';', at);
        if (end == std::string::npos)
            end = line.size();
        // Empty ranges are skipped: "a;;b" gives the two fields a and b.
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// An index past the end and a single space both give an empty string, so a short line reads as if
// its last fields were blank.
std::string Field(const std::vector<std::string>& fields, size_t index)
{
    return index < fields.size() && !IsBlank(fields[index]) ? fields[index] : std::string();
}

// The device handed to the SNMP layer with its access data.
void AddToSnmpLayer(ObjDevice* device, HWND window)
{
    // The access object belongs to this function and is deleted after the call. A failed add is
    // only traced; the device remains usable in the list.
    CSNMPUser* access = DeviceAccessData(device);
    if (!xSnmpDevAdd(device->hostName, device->address, window, access)) {
        char text[UTIL_IPADDRESS_TEXT_SIZE];
        device->address.ToString(text, 0, false);
        XTRACE("RestoreInfoDeviceXML", "Adding device '%s' (%s) to SNMP device list failed! Added to GUI anyway!",
               device->hostName, text);
    }
    delete access;
}

// Sets the login in both places that hold it: the device's password and the community of its
// access object, which is created if missing. The community is taken from the copied field, so
// both hold the same text even if it was cut. Empty text is allowed.
void SetStoredLogin(ObjDevice* device, const char* text, uint32_t adminLength)
{
    CopyText(device->password, sizeof device->password, text);
    if (!device->access)
        device->access = new CSNMPUser();
    device->access->SetCommunity(device->password, adminLength);
}

}  // namespace

// ---------------------------------------------------------------- elements

bool StoreCredentialSetXML(const CLoginData& set, CXMLWriter& writer)
{
    // The element is opened and closed even if the set cannot be formatted; it then has no "Set"
    // leaf.
    char scrambled[LOGIN_SCRAMBLED_SIZE];
    writer.OpenElement("CredentialSets");
    if (FormatLoginDataScrambled(scrambled, set))
        writer.AddElement("Set", scrambled);
    writer.CloseElement();
    return true;
}

// Writes the leaves in the order kLeafOrder repeats for kept elements, so a change of order here
// has to be made there and in WriteKept too. Optional values are left out when empty or zero, and
// RestoreInfoDeviceXML reads a missing one as such.
bool StoreInfoDeviceXML(const ObjDevice* device, CXMLWriter& writer)
{
    char text[LOGIN_SCRAMBLED_SIZE];
    writer.OpenElement("Device");
    if (device->hostName[0])
        writer.AddElement("HostName", device->hostName);
    writer.AddElement("IPAddress", device->address.ToString(text, 0, false));
    AddNumber(writer, "Port", device->address.GetPort());
    if (device->password[0]) {
        // Two characters for each plain one and the terminator: a password of 3 characters needs 7
        // bytes. If scrambling fails, AdminLength is left out together with the password it
        // belongs to.
        std::vector<char> scrambled(2 * std::strlen(device->password) + 1);
        if (xUtilScramblePassword(scrambled.data(), device->password) && scrambled[0]) {
            writer.AddElement("Password", scrambled.data());
            AddNumber(writer, "AdminLength", DeviceAdminLength(device));
        }
    }
    // The write login reaches the file only in store mode 2, and reading it back sets that mode
    // again.
    if (device->writeLogin.password[0] && device->writeLogin.storeMode == 2 &&
        FormatLoginDataScrambled(text, device->writeLogin.password, device->writeLogin.administrator,
                                 LOGIN_USAGE_SNMP_WRITE))
        writer.AddElement("SetCommunity", text);
    // GetNext(nullptr) gives the first set. Each set gets an element of its own, since the reader
    // takes one set from each "CredentialSets".
    for (const CLoginData* set = device->logins.GetNext(nullptr); set; set = device->logins.GetNext(set))
        StoreCredentialSetXML(*set, writer);
    AddNumber(writer, "Protocols", device->protocolMask);
    for (const PortLeaf& leaf : kPortLeaves) {
        // A port equal to its default is left out like an unset one, and both come back from the
        // file as 0.
        uint16_t port = device->ports[leaf.index];
        if (port && port != DeviceParamPorts::Default(leaf.index))
            AddNumber(writer, leaf.name, port);
    }
    if (device->wanState)
        AddNumber(writer, "RegWan", static_cast<unsigned long>(device->wanState));
    writer.AddElement("Ident", device->typeIdent.c_str());
    // The encoded state is released with std::free once the writer has used it; null is written as
    // an empty element.
    char* state = xObjTreeStateEncode(device);
    writer.AddElement("TreeState", state ? state : "");
    std::free(state);
    if (device->hideToolTips)
        writer.AddElement("HideToolTips", "1");
    writer.CloseElement();
    return true;
}

// Builds a device from its element and hands it to the SNMP layer, but leaves linking it into the
// list to the caller. A missing address or an unknown type gives nullptr, and
// RestoreInfoDevicesXML then keeps the element for the next save.
ObjDevice* RestoreInfoDeviceXML(const CXMLNode* element, HWND window)
{
    const std::string& address = element->GetValue("IPAddress");
    if (address.empty()) {
        XTRACE("RestoreInfoDeviceXML", "Missing IP address!");
        return nullptr;
    }
    // A missing, zero or too large port becomes 161, the standard SNMP port: 70000 gives 161,
    // while 1161 stays.
    unsigned long port = Number(element->GetValue("Port"));
    if (port == 0 || port > 65535)
        port = 161;
    const std::string& ident = element->GetValue("Ident");
    ObjDevice* device = xObjTreDeviceCreate(ident.c_str());
    if (!device) {
        XTRACE("RestoreInfoDeviceXML", "No description of device type '%s': the device stays in the file",
               ident.c_str());
        return nullptr;
    }

    const std::string& host = element->GetValue("HostName");
    if (!IsBlank(host))
        CopyText(device->hostName, sizeof device->hostName, Trimmed(host).c_str());
    device->address.FromString(address.c_str());
    device->address.SetPort(static_cast<uint16_t>(port));
    device->ownerWindow = window;

    const std::string& password = element->GetValue("Password");
    char login[OBJ_PASSWORD_SIZE] = "";
    if (!password.empty() && !IsBlank(password))
        Unscramble(login, sizeof login, password);
    // Called even when the login is empty, so that the device has an access object in any case.
    SetStoredLogin(device, login, static_cast<uint32_t>(Number(element->GetValue("AdminLength"))));
    SecureZeroMemory(login, sizeof login);

    xObjTreeStateDecode(device, element->GetValue("TreeState").c_str());
    device->hideToolTips = Number(element->GetValue("HideToolTips")) != 0;

    // A write login counts only if it parses and has a password; otherwise the new device's own
    // values stay. The parsed copy is wiped either way.
    CLoginData write;
    if (write.Parse(element->GetValue("SetCommunity").c_str()) && write.password[0]) {
        CopyText(device->writeLogin.administrator, sizeof device->writeLogin.administrator, write.user);
        CopyText(device->writeLogin.password, sizeof device->writeLogin.password, write.password);
        device->writeLogin.storeMode = 2;
    }
    SecureZeroMemory(&write, sizeof write);
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = element->GetFirstChild(iter); child; child = element->GetNextChild(iter)) {
        if (child->GetName() != "CredentialSets")
            continue;
        CLoginData set;
        if (set.Parse(child->GetValue("Set").c_str()))
            device->logins.Add(set);
        SecureZeroMemory(&set, sizeof set);
    }

    // A number beyond 16 bits counts as 0, and unknown bits are masked off. If no bit is left, as
    // with a missing element, all protocols are switched on, so a device is never loaded without
    // one.
    unsigned long protocols = Number(element->GetValue("Protocols"));
    if (protocols >= 65536)
        protocols = 0;
    protocols &= OBJ_DEVICE_PROTOCOLS_ALL;
    device->protocolMask = static_cast<uint16_t>(protocols ? protocols : OBJ_DEVICE_PROTOCOLS_ALL);
    for (uint16_t& p : device->ports)
        p = 0;
    for (const PortLeaf& leaf : kPortLeaves)
        device->ports[leaf.index] = static_cast<uint16_t>(Number(element->GetValue(leaf.name)));
    // The SNMP slot repeats the port of the address; kPortLeaves has no entry for it, so the loop
    // above leaves it at 0.
    device->ports[DEVPORT_SNMP] = static_cast<uint16_t>(port);
    device->wanState = static_cast<int32_t>(Number(element->GetValue("RegWan")));
    device->errorStatus = 1;

    // Comes last because the layer is given the host name, address and access data set above.
    AddToSnmpLayer(device, window);
    return device;
}

// ---------------------------------------------------------------- the file

CDeviceFile::CDeviceFile(HWND window, ObjDevice** devices, const char* xmlPath, const char* lstPath,
                         bool temporary)
    : m_window(window), m_devices(devices), m_xmlPath(xmlPath ? xmlPath : ""), m_lstPath(lstPath ? lstPath : ""),
      m_temporary(temporary)
{
}

// Walks to the last link, so the list takes the order of the file. In an empty list that link is
// the head itself.
void CDeviceFile::Append(ObjDevice* device)
{
    ObjDevice** link = m_devices;
    while (*link)
        link = &(*link)->next;
    device->next = nullptr;
    *link = device;
}

// Builds the whole file as text in memory. A kept element's position is the number of devices
// ahead of it: with devices A and B and a kept K at position 1, the file holds A, K, B.
std::string CDeviceFile::Format() const
{
    CXMLWriter writer(nullptr);
    writer.AddComment("DON'T MODIFY THIS FILE!");
    writer.OpenElement("LANDevices");
    writer.AddElement("Version", ZM_DEVFILE_VERSION);
    size_t written = 0;
    auto keptUpTo = [&](size_t count) {
        for (const ZmKeptElement& kept : m_kept)
            if (kept.position == count)
                WriteKept(kept, writer);
    };
    keptUpTo(0);
    for (const ObjDevice* device = *m_devices; device; device = device->next) {
        StoreInfoDeviceXML(device, writer);
        keptUpTo(++written);
    }
    // Devices deleted since loading can leave fewer than a position asks for. With one device
    // left, a kept element at position 3 is written here at the end instead of being dropped.
    for (const ZmKeptElement& kept : m_kept)
        if (kept.position > written)
            WriteKept(kept, writer);
    writer.CloseAllElements();
    return writer.GetBuffer();
}

// The file that was not understood is copied to the first free backup name.
bool CDeviceFile::KeepForeignFile()
{
    // Without a file at the path there is nothing to keep, and the save may go on.
    if (GetFileAttributesA(m_xmlPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        m_foreign = false;
        return true;
    }
    for (int n = 0; n < 100; ++n) {
        char suffix[16];
        // The names tried are ".bak", then ".1.bak" up to ".99.bak". CopyFileA fails on an
        // existing file instead of overwriting it, and only that failure leads on to the next
        // name.
        snprintf(suffix, sizeof suffix, n ? ".%d.bak" : ".bak", n);
        std::string backup = m_xmlPath + suffix;
        if (CopyFileA(m_xmlPath.c_str(), backup.c_str(), TRUE)) {
            XTRACE("StoreInfoDevices", "Device file not understood, kept as '%s'", backup.c_str());
            m_backupPath = backup;
            m_foreign = false;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    // m_foreign stays set, so the next save tries the copy again and the file is not replaced
    // before one succeeds.
    XTRACE("StoreInfoDevices", "Device file '%s' not understood and cannot be kept: not written",
           m_xmlPath.c_str());
    return false;
}

bool CDeviceFile::Write()
{
    if (m_foreign && !KeepForeignFile())
        return false;
    // a read-only file is never replaced, whoever runs the program
    DWORD attributes = GetFileAttributesA(m_xmlPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        XTRACE("StoreInfoDevices", "Device file '%s' is read-only: not written", m_xmlPath.c_str());
        return false;
    }
    std::string text = Format();
    // The text goes to a file beside the target and takes its place only after a complete write,
    // so a failed save leaves the previous file untouched.
    std::string temporary = m_xmlPath + ".tmp";
    FILE* file = fopen(temporary.c_str(), "w");
    bool ok = file != nullptr;
    if (file) {
        ok = fwrite(text.data(), 1, text.size(), file) == text.size();
        // The calls stand to the left of ok, so flushing and closing still happen after an earlier
        // failure.
        ok = fflush(file) == 0 && ok;
        ok = !ferror(file) && ok;
        ok = fclose(file) == 0 && ok;
    }
    if (ok)
        ok = MoveFileExA(temporary.c_str(), m_xmlPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        XTRACE("StoreInfoDevices", "Writing the device file '%s' failed (%lu): the last one stays",
               m_xmlPath.c_str(), GetLastError());
        DeleteFileA(temporary.c_str());
        return false;
    }
    ++m_writes;
    return true;
}

// Returns true only if this call has written the file; a deferred save returns false even when the
// timer was armed. With now set, a pending timer is cancelled first, since the direct write
// already holds its changes. A temporary device file is never written.
bool CDeviceFile::StoreInfoDevices(bool now)
{
    if (m_temporary)
        return false;
    if (now) {
        if (m_timerArmed) {
            KillTimer(m_window, ZM_TIMER_STORE_DEVICES);
            m_timerArmed = false;
        }
        return Write();
    }
    // A running timer is not restarted: changes made until it fires share one write, and a steady
    // flow of changes cannot put the save off.
    if (m_timerArmed)
        return false;
    if (SetTimer(m_window, ZM_TIMER_STORE_DEVICES, ZM_STORE_DELAY_MS, nullptr))
        m_timerArmed = true;
    else
        XTRACE("StoreInfoDevices", "Set timer failed!");
    return false;
}

void CDeviceFile::OnSaveTimer()
{
    // SetTimer goes on firing until it is killed. Clearing the flag lets the next change arm it
    // again.
    KillTimer(m_window, ZM_TIMER_STORE_DEVICES);
    m_timerArmed = false;
    StoreInfoDevices(true);
}

// Returns true if the file had a root element, even when its version was turned down and no device
// was loaded; m_foreign marks that case.
bool CDeviceFile::RestoreInfoDevicesXML()
{
    if (m_temporary)
        return false;
    CXMLRdr reader(m_xmlPath.c_str());
    CXMLNode* root = reader.GetRoot();
    if (!root) {
        // a damaged file that gave nothing is kept before it is written over
        HANDLE file = CreateFileA(m_xmlPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Only a file with content is marked for a backup; an empty one may simply be
            // replaced.
            m_foreign = GetFileSize(file, nullptr) > 0;
            CloseHandle(file);
        }
        return false;
    }
    const std::string& version = root->GetValue("Version");
    if (version != "8.84" && version != "8.90") {
        XTRACE("RestoreInfoDevicesXML", "Wrong Version: %s!", version.c_str());
        m_foreign = true;
        return true;
    }
    // Positions count from the head of the whole list, as Format counts, so devices already
    // present are included.
    size_t count = 0;
    for (ObjDevice* d = *m_devices; d; d = d->next)
        ++count;
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = root->GetFirstChild(iter); child; child = root->GetNextChild(iter)) {
        if (child->GetName() != "Device")
            continue;
        if (ObjDevice* device = RestoreInfoDeviceXML(child, m_window)) {
            Append(device);
            ++count;
        } else {
            m_kept.push_back(KeepElement(child));
            m_kept.back().position = count;
        }
    }
    return true;
}

// Reads fields by number: 0 type, 1 address, 2 scrambled password, 3 WAN state, 4 tree state, 5
// host name, 6 hidden tool tips, 7 admin length. Returns true only if at least one device was
// made; lines that were merely kept do not count.
bool CDeviceFile::RestoreInfoDevicesLst()
{
    if (m_temporary)
        return false;
    FILE* file = fopen(m_lstPath.c_str(), "r");
    if (!file)
        return false;
    size_t count = 0;
    for (ObjDevice* d = *m_devices; d; d = d->next)
        ++count;
    bool made = false;
    std::string line;
    // c remembers what ended the line. At EOF the outer loop stops only after that line is
    // handled, so a last line without a line break is read too.
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = fgetc(file)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields = SplitFields(line);
        // Type, address and password field must be present, as the code below reads them by index.
        // Empty and shorter lines are passed over.
        if (fields.size() < 3)
            continue;
        ObjDevice* device = xObjTreDeviceCreate(fields[0].c_str());
        uint32_t adminLength = static_cast<uint32_t>(Number(Field(fields, 7)));
        if (!device) {
            // the device stays, as an element of the next written file
            ZmKeptElement kept;
            kept.name = "Device";
            if (!Field(fields, 5).empty())
                kept.leaves.emplace_back("HostName", Trimmed(Field(fields, 5)));
            kept.leaves.emplace_back("IPAddress", Field(fields, 1));
            kept.leaves.emplace_back("Port", "161");
            if (!Field(fields, 2).empty()) {
                // Passed on still scrambled, the form in which the "Password" element is read
                // back.
                kept.leaves.emplace_back("Password", Field(fields, 2));
                kept.leaves.emplace_back("AdminLength", std::to_string(adminLength));
            }
            kept.leaves.emplace_back("Protocols", std::to_string(OBJ_DEVICE_PROTOCOLS_ALL));
            if (Number(Field(fields, 3)))
                kept.leaves.emplace_back("RegWan", std::to_string(Number(Field(fields, 3))));
            kept.leaves.emplace_back("Ident", fields[0]);
            kept.leaves.emplace_back("TreeState", Field(fields, 4));
            if (Number(Field(fields, 6)))
                kept.leaves.emplace_back("HideToolTips", "1");
            // Counted as for the XML file, so the entry keeps its place between its neighbours
            // when the XML is written.
            kept.position = count;
            m_kept.push_back(kept);
            XTRACE("RestoreInfoDevicesLst", "No description of device type '%s': the device stays in the file",
                   fields[0].c_str());
            continue;
        }
        std::string host = Field(fields, 5);
        if (!host.empty())
            CopyText(device->hostName, sizeof device->hostName, Trimmed(host).c_str());
        device->address.FromString(fields[1].c_str());
        device->address.SetPort(161);
        device->ports[DEVPORT_SNMP] = 161;
        device->ownerWindow = m_window;
        char login[OBJ_PASSWORD_SIZE] = "";
        if (!Field(fields, 2).empty())
            Unscramble(login, sizeof login, fields[2]);
        SetStoredLogin(device, login, adminLength);
        SecureZeroMemory(login, sizeof login);
        xObjTreeStateDecode(device, Field(fields, 4).c_str());
        device->hideToolTips = Number(Field(fields, 6)) != 0;
        device->wanState = static_cast<int32_t>(Number(Field(fields, 3)));
        device->errorStatus = 1;
        Append(device);
        ++count;
        AddToSnmpLayer(device, m_window);
        made = true;
    }
    fclose(file);
    return made;
}
