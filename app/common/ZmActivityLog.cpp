// Set-up and end of the device activity logging.
#include "app/common/ZmActivityLog.h"

#include <windows.h>

#include "util/ustring.h"

namespace {
bool g_toStdout = false;
char g_iniPath[MAX_PATH] = "";
char g_listPath[MAX_PATH] = "";
}  // namespace

void ActivityLogInit(bool logToStdout, const char* iniPath, const char* listPath)
{
    g_toStdout = logToStdout;
    xUtilStrCpySafe(g_iniPath, sizeof g_iniPath, iniPath ? iniPath : "");
    xUtilStrCpySafe(g_listPath, sizeof g_listPath, listPath ? listPath : "");
}

void ActivityLogClose()
{
    g_toStdout = false;
    g_iniPath[0] = 0;
    g_listPath[0] = 0;
}

const char* ActivityLogIniPath()
{
    return g_iniPath;
}
