// Table windows with a table type and a command that empties the list.
#include "views/zmtypedtable.h"

#include "source/zmobjdev.h"
#include "util/WndControls.h"
#include "util/umisc.h"

CTypedTableWnd::CTypedTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath,
                               const TableTypeCommands& commands)
    : CTableWnd(kind, create, filePath), m_commands(commands)
{
}

LRESULT CTypedTableWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Checked ahead of the base class, whose handling of these two commands can start the load, so
    // the trace line comes before it. At WM_CREATE the order is reversed, because the check needs
    // the device in the record.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDM_TABLE_REFRESH || LOWORD(wParam) == IDM_TABLE_REFRESH_ALT))
        CheckTableType();
    LRESULT result = CTableWnd::OnMessage(msg, wParam, lParam);
    // the record exists from WM_CREATE on
    if (msg == WM_CREATE && result == 0)
        CheckTableType();
    return result;
}

// Returning false tells the table window that the id belongs to neither of the two commands.
bool CTypedTableWnd::OnKindCommand(UINT id)
{
    if (id == m_commands.typeId) {
        WriteTableType();
        Refresh();
        return true;
    }
    if (id == m_commands.clearId) {
        ListViewClearItems(ListView(), false);
        return true;
    }
    return false;
}

void CTypedTableWnd::OnKindInitMenu(HMENU menu)
{
    CheckMenuItem(menu, m_commands.typeId, MF_BYCOMMAND | (TableType() == 1 ? MF_CHECKED : MF_UNCHECKED));
}

// Read from the ini section on each call, never cached. A window without a device, or a device
// without the key, counts as type 1.
int CTypedTableWnd::TableType()
{
    ObjDevice* device = Record().info.device;
    if (!device)
        return 1;
    char key[UTIL_IPADDRESS_TEXT_SIZE];
    return xPluginIniReadInt(Kind().section, xObjGetDeviceHost(device, key), "TableType", 1);
}

void CTypedTableWnd::WriteTableType()
{
    ObjDevice* device = Record().info.device;
    if (!device || xSkyraTempWindow(Record().info.mainWindow))
        return;
    char key[UTIL_IPADDRESS_TEXT_SIZE];
    xPluginIniWriteKey(Kind().section, xObjGetDeviceHost(device, key), "TableType", "1");
}

// Only traces: a stored 2 gives the message, but neither changes the setting nor stops the load.
void CTypedTableWnd::CheckTableType()
{
    if (Record().info.device && TableType() != 1)
        Trace("ListLoad", "Unknown table type!");
}
