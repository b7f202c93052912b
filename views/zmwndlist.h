// Window lists of the view kinds and the records every view window carries.
#pragma once
#include <windows.h>

#include "util/CListCommon.h"
#include "util/CWndBase.h"

struct ObjDevice;

// Store the window state; always answered 1.
#define WM_APP_STOREVIEW (WM_APP + 199)

// Device argument of the list operations that matches every device.
#define WNDLIST_ANY_DEVICE (reinterpret_cast<ObjDevice*>(static_cast<INT_PTR>(-1)))

// Creation record of a view window (creation or dialog parameter).
struct WndCreateInfo {
    char* title;          // owned copy, "" for none
    HWND mainWindow;
    HWND window;          // null until created
    BOOL temporary;       // the main window is a temporary one
    ObjDevice* device;    // null for a view of a file
    void* data;           // only from WndCreateInfoInitData
};

// Record at a view window's user data.
struct WndInfo {
    char* title;
    HWND mainWindow;
    HWND window;
    BOOL temporary;
    ObjDevice* device;
    void* data;
};

// A view window or dialog object of the window bases (util/CWndBase.h) whose record is not
// its user data: the window lists find the record through it.
class CViewInfoOwner {
public:
    virtual ~CViewInfoOwner() = default;
    virtual WndInfo* GetViewInfo() = 0;
};
// The record of a view window: its owner's, else the window's user data.
WndInfo* xViewWndInfo(HWND window);

// Held by a view window or dialog while it runs a modal loop (a box, the login prompt, a file
// dialog, a popup menu). A close that arrives meanwhile drops the view's device at once, as a
// close under a running request does, and waits until the outermost loop has returned; it is
// posted then. The code after a loop thus still has its window and finds its device gone
// (null) when a close came. Found by handle at both ends: any other window is passed over.
// A dialog that goes with its view (an options sheet) holds the view's scope around its own
// loops, so that the view's close cannot take the dialog along while such a loop runs.
class CViewModal {
public:
    class CScope {
    public:
        explicit CScope(HWND view);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        HWND m_view;
    };

    virtual ~CViewModal() = default;
    bool InModalLoop() const { return m_modal.InLoop(); }
    // In WM_CLOSE, once the device is dropped: true when a modal loop runs and the close was
    // kept for its end (the strongest way of the closes kept wins).
    bool CloseDeferred(WPARAM how);

private:
    static CViewModal* FromHandle(HWND view);
    CModalClose m_modal;
};
// xUtilMessageBox inside the view's modal scope.
int xViewMessageBox(HWND view, LPCSTR text, LPCSTR caption, UINT flags, LPCSTR icon);

// Record of a plain table window.
struct WndStateInfo {
    WndInfo info;
    BYTE cancel;
    BYTE busy;
    void* extra;
};

void WndCreateInfoInit(WndCreateInfo* record, HWND mainWindow, ObjDevice* device, const char* title);
void WndCreateInfoInitData(WndCreateInfo* record, HWND mainWindow, void* data, ObjDevice* device,
                           const char* title);
void WndInfoFromCreate(WndInfo* record, const WndCreateInfo* create, HWND window);
void WndInfoFromCreateData(WndInfo* record, const WndCreateInfo* create, HWND window);
void WndInfoSetTitle(WndInfo* record, const char* text);
// Frees the title copy of either record.
void WndInfoFree(WndInfo* record);
void WndCreateInfoFree(WndCreateInfo* record);
// A table window's record: the window record, cancel 0, busy 0, no extra data.
void WndStateInit(WndStateInfo* record, const WndCreateInfo* create, HWND window);

// Frees every row's record (item data, freed with std::free), deletes the rows and, with
// freeSortState, frees the sort state at the list view's user data; returns 1.
int ListViewClearItems(HWND listView, bool freeSortState);

// Handles of the open windows of one view kind, in the order added. A window matches a main
// window and a device through the WndInfo at its user data.
class CListWindow : public CListCommon {
public:
    CListWindow() = default;
    ~CListWindow() override = default;

    void AddWindow(HWND window);
    void RemoveWindow(HWND window);
    // The next matching window after 'after' (from the start for null), or null. A window
    // without a record ends the search. Spelt as windows.h spells FindWindow.
    HWND FindWindowA(HWND mainWindow, HWND after, ObjDevice* device);
    int ShowWindows(HWND mainWindow);
    int HideWindows(HWND mainWindow);
    // False when a window refused (the rest are not asked).
    bool CloseWindows(HWND mainWindow, ObjDevice* device);
    // Number of windows that answered WM_APP_STOREVIEW with non-zero.
    int PositionsStore(HWND mainWindow, ObjDevice* device);

private:
    // Next matching window of the running iteration; null at its end or on a window without
    // record (*broken set).
    HWND NextMatch(HWND mainWindow, ObjDevice* device, const char* function, bool* broken);
    template <class Handle>
    int Walk(HWND mainWindow, ObjDevice* device, const char* function, Handle handle);
};
