// Table windows with a "TableType" value of their device (only type 1 exists) and a command
// that empties the list: the iPerf and call log views.
#pragma once
#include <windows.h>

#include "views/zmtablewnd.h"

struct TableTypeCommands {
    UINT typeId;   // writes type 1 and refreshes
    UINT clearId;  // empties the list, nothing else
};

class CTypedTableWnd : public CTableWnd {
public:
    CTypedTableWnd(const TableKind& kind, const WndCreateInfo& create, const char* filePath,
                   const TableTypeCommands& commands);

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnKindCommand(UINT id) override;
    void OnKindInitMenu(HMENU menu) override;

private:
    // "TableType" of the device (1 without a device or value).
    int TableType();
    void WriteTableType();
    // Any other type than 1 is traced; the kind's own table is loaded all the same.
    void CheckTableType();

    const TableTypeCommands& m_commands;
};
