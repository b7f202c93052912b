// Device files and peer scripts that several end-to-end tests of the main edition share.
#pragma once
#include <string>

namespace skytest {

// A device file of one device of type ident at 127.0.0.1:port, its tree expanded.
inline std::string OneDeviceFile(const std::string& ident, int port)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<LANDevices>\r\n\t<Version>8.84</Version>\r\n"
           "\t<Device>\r\n\t\t<IPAddress>127.0.0.1</IPAddress>\r\n\t\t<Port>" +
           std::to_string(port) + "</Port>\r\n\t\t<Protocols>63</Protocols>\r\n\t\t<Ident>" + ident +
           "</Ident>\r\n\t\t<TreeState>1</TreeState>\r\n\t</Device>\r\n</LANDevices>\r\n";
}

// A JSON script of the scripted peer: every request refused (status 16).
inline std::string AllRefusedScript()
{
    std::string script = "[";
    for (int i = 0; i < 400; ++i)
        script += std::string(i ? "," : "") + "\"error:16:0\"";
    return script + "]";
}

}  // namespace skytest
