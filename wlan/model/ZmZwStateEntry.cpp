// Reading the entries of the WLAN state files and of the semicolon list (see ZmZwStateEntry.h).
#include "wlan/model/ZmZwStateEntry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/CMLWriter.h"
#include "util/CmdLineParam.h"
#include "util/uscramble.h"
#include "util/utrace.h"

// Turns one stored device record, an XML element or a semicolon-separated line, into a
// ZwDeviceEntry. Both readers pass port and radio through the same range checks and refuse a
// record whose address is not an IP address. A stored community is unscrambled into a temporary
// string, which is wiped once the access object has been set from it. On false the entry may
// already be partly filled, so its contents must not be used.
UTIL_TRACE_MODULE("ZmZwStateEntry.cpp", "Skyra")

namespace {

std::string Unscrambled(const std::string& text)
{
    // Half the text length plus 2, but at least 256 bytes: a text of 600 characters gets 302
    // bytes, one of 100 gets 256.
    std::vector<char> plain(text.size() / 2 + 2 > 256 ? text.size() / 2 + 2 : 256);
    xUtilUnscramblePassword(plain.data(), text.c_str());
    std::string result(plain.data());
    // The plain text now exists in result alone, which the callers wipe after use.
    SecureZeroMemory(plain.data(), plain.size());
    return result;
}

// Community mode keeps an empty community empty.
void SetCommunityAccess(ZwDeviceEntry* entry, const std::string& community, uint32_t adminLength)
{
    entry->access = CSNMPUser();
    entry->access.SetCommunity(community.c_str(), adminLength);
}

bool TakeAddress(const std::string& text, ZwDeviceEntry* entry)
{
    entry->address.FromString(text.c_str());
    return entry->address.IsIP();
}

}  // namespace

bool xZwIsBlank(const std::string& text)
{
    return !text.empty() && text[0] == ' ';
}

uint16_t xZwPortOf(const std::string& text)
{
    if (text.empty() || xZwIsBlank(text))
        return 161;
    long port = std::atol(text.c_str());
    // atol gives 0 for text without a leading number, so "abc" ends at 161 just as "70000" does,
    // while "1161" is taken.
    return port <= 0 || port > 65535 ? 161 : static_cast<uint16_t>(port);
}

int32_t xZwRadioOf(const std::string& text, const char* function)
{
    if (text.empty() || xZwIsBlank(text))
        return ZW_ALL_RADIOS;
    int radio = std::atoi(text.c_str());
    if (radio >= 0 && radio <= 2)
        return radio;
    XTRACE(function, "Wrong WLAN interface: %d", radio);
    return 0;
}

bool xZwReadDeviceElement(const CXMLNode* element, const char* function, ZwDeviceEntry* entry)
{
    const std::string& address = element->GetValue("IPAddress");
    if (address.empty()) {
        XTRACE(function, "Missing IP address!");
        return false;
    }
    entry->port = xZwPortOf(element->GetValue("Port"));
    entry->hostName = element->GetValue("HostName");
    CListLoginData sets;
    CXMLNode::ChildIter iter;
    for (CXMLNode* child = element->GetFirstChild(iter); child; child = element->GetNextChild(iter)) {
        if (child->GetName() != "CredentialSets")
            continue;
        const std::string& text = child->GetValue("Set");
        CLoginData set;
        // A set that does not parse is skipped, and the remaining sets still count.
        if (!text.empty() && set.Parse(text.c_str()))
            sets.Add(set);
    }
    const std::string& password = element->GetValue("Password");
    std::string community = password.empty() || xZwIsBlank(password) ? std::string() : Unscrambled(password);
    const std::string& admin = element->GetValue("AdminLength");
    uint32_t adminLength = admin.empty() || xZwIsBlank(admin) ? 0 : static_cast<uint32_t>(std::atoi(admin.c_str()));
    entry->module = element->GetValue("Module");
    entry->radio = xZwRadioOf(element->GetValue("Interface"), function);
    entry->path = element->GetValue("Path");
    if (!TakeAddress(address, entry))
        return false;
    // An SNMPv3 set takes precedence over the community. Its one password is passed for both
    // password arguments.
    if (const CLoginData* set = sets.FindByUsage(LOGIN_USAGE_SNMPV3, 0)) {
        entry->access = CSNMPUser();
        entry->access.SetUSM(set->user, set->password, set->password);
    } else {
        SetCommunityAccess(entry, community, adminLength);
    }
    SecureZeroMemory(&community[0], community.size());
    return true;
}

bool xZwReadListLine(const char* line, ZwDeviceEntry* entry)
{
    // strtok's fields: runs of separators are one, so empty fields do not exist
    std::vector<std::string> fields;
    // A null line reads as an empty one: no fields result and the function returns false.
    const char* p = line ? line : "";
    while (*p) {
        size_t n = std::strcspn(p, ";\r\n");
        if (n)
            fields.emplace_back(p, n);
        p += n;
        while (*p == ';' || *p == '\r' || *p == '\n')
            ++p;
    }
    // A field past the end or starting with a blank reads as empty, so short lines are valid. A
    // blank is also what holds a position: "a; ;b" puts b in field 2, "a;;b" puts it in field 1.
    auto field = [&](size_t i) { return i < fields.size() && !xZwIsBlank(fields[i]) ? fields[i] : std::string(); };
    if (field(0).empty() || !TakeAddress(field(0), entry))
        return false;
    std::string community = field(1).empty() ? std::string() : Unscrambled(field(1));
    entry->hostName = field(2);
    entry->module = field(4);
    entry->path = field(5);
    entry->radio = xZwRadioOf(field(7), "CWndZw::RestoreInfoDevicesLst");
    entry->port = xZwPortOf(field(8));
    SetCommunityAccess(entry, community, 0);
    SecureZeroMemory(&community[0], community.size());
    return true;
}
