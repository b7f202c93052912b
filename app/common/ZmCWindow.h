// Base of both main windows: creation from the derived window's class, title, menu and
// size, the cascade of temporary windows, the question before exit, the help sources,
// the device-search settings and the handlers both window procedures route here.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "app/common/DeviceSearchParams.h"
#include "app/common/ZmFinder.h"
#include "app/common/ZmProcess.h"
#include "app/common/ZmStart.h"
#include "util/CWndBase.h"
#include "util/ulist.h"

class CListCommon;

// Full path of a file in the settings folder (location 3) into out (MAX_PATH).
void BuildSettingsFilePath(char* out, const char* fileName);
// "%s.ini" of baseName, or the name in out itself without one, as a full path in the
// settings folder; without a base name also stored as the program's ini path.
void ProgramIniPathInit(char* out, const char* baseName);

// Position, width and break flag of a rebar band ("RebarOrder").
struct ZmBandLayout {
    int position;
    int width;
    bool lineBreak;
};

// A tool bar button of a main window's table: image (-1 a separator), command, enabled.
struct ZmToolbarButton {
    int image;
    int command;
    bool enabled;
};

// Cascade of the temporary main windows (one per process).
// Subclass of a find bar: its edit turns green while the last search with text found rows and
// light red while it found none. The main window answers WM_COMMAND (edit id, lParam 3) with
// "a search with text ran" and (edit id, lParam 2) with "it found rows". The two brushes are
// made once per process.
class CFindBarColours : public CWndSubclass {
public:
    CFindBarColours(HWND main, int editId) : m_main(main), m_editId(editId) {}

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnMsg_WM_CTLCOLOREDIT(HDC dc, HWND edit, LPARAM lParam);
    HWND m_main;
    int m_editId;
};

class CWndPos {
public:
    static void gInit(HWND window);
    // Shows the window at the next cascade position.
    static void NextPosition(HWND window);
};

class CWndCommon : public CWndBase {
public:
    // Held by every handler of a main window while it runs a modal loop (a box, a dialog, a
    // sheet, a probe, a popup menu). A close that arrives meanwhile waits until the outermost
    // scope ends and is posted then, so that code after the loop still has its window. The
    // main window is found by handle at both ends (window may be one it owns); without one, or
    // when it is gone, the scope does nothing.
    class CModalScope {
    public:
        explicit CModalScope(HWND window);
        ~CModalScope();
        CModalScope(const CModalScope&) = delete;
        CModalScope& operator=(const CModalScope&) = delete;

    private:
        HWND m_window;
    };

    CWndCommon(HINSTANCE instance, const StartOptions& options);
    ~CWndCommon() override;

    // Registers the class, creates, places and shows the window; false (traced) when the
    // window could not be made.
    bool CreateMainWindow();
    void BuildIniPath(const char* baseName);
    void BuildListPath(const char* baseName);
    // Once per process: the help sources of the executable's folder and product name.
    void InitHelp(const char* exePath, const char* productName);
    void ToolbarButtonsInit(TBBUTTON* buttons, int count, HMENU menu);
    // The buttons of a table (checkCommand, when not 0, a check button), before
    // ToolbarButtonsInit.
    static void ToolbarButtonsFill(const ZmToolbarButton* table, int count, int checkCommand, TBBUTTON* buttons);
    // The rebar of the window with the band image iconId in *images; false (traced) without.
    bool CreateMainRebar(unsigned iconId, HIMAGELIST* images);
    // The tool bar of the buttons as child of the rebar, with the 22 icons from firstIcon in
    // *images, and its width; false (traced) without tool bar.
    bool CreateMainToolbar(TBBUTTON* buttons, int count, int id, DWORD extraStyle, unsigned firstIcon,
                           HIMAGELIST* images);
    // The tool bar width from its last button and separator and their counts.
    void MeasureToolbar();
    // The menu item's text used as format with the product name.
    void ReplaceProductName(HMENU menu, UINT command);
    // A bar of the find field (a tool bar window of height barHeight) with its edit at 0, 2,
    // 200 x 24 in the dialog font, flat and transparent from Windows XP and comctl32 4.70 on;
    // false (traced) when one could not be made.
    bool CreateFindBar(HWND parent, int barId, int editId, int barHeight, HWND* bar, HWND* edit);
    // The tool bar band, the find bar band and the fixed image band, then each of the two
    // moved to its position; bandStyle is or-ed into the style of the two.
    void InsertRebarBands(UINT toolbarId, const ZmBandLayout& toolbar, UINT findId, const ZmBandLayout& find,
                          UINT bandStyle);
    // True when the user answered yes, or the question is switched off.
    bool AskForExit();

    // New parameters of a search of that kind, or null; *flags gets the stored search flags.
    DeviceSearchParams* SearchSettingsRead(int kind, uint32_t* flags);
    bool SearchSettingsWrite(CSearchFinder* finder);
    bool SearchSettingsFree(DeviceSearchParams* params);
    // True when a finder was started.
    bool SearchStart(int kind);

    bool IsTemporary() const { return m_mode == START_MODE_TEMPORARY; }
    // The main window of window itself or of its root owner; null for none.
    static CWndCommon* FromOwned(HWND window);
    // Number of a temporary window, the one its title shows; 0 for a normal one.
    int TemporaryNumber() const { return m_temporaryNumber; }
    // Temporary main windows made so far in the process.
    static int TemporaryCount();

    // Read by the WLAN window too.
    int32_t m_mode;
    HINSTANCE m_instance;
    HWND m_hwndRebar = nullptr;
    HWND m_hwndToolbar = nullptr;
    HWND m_hwndSearchBar = nullptr;
    HWND m_hwndBar = nullptr;
    HWND m_hwndFocus = nullptr;
    HFONT m_statusFont = nullptr;
    bool m_toolbarShown = true;
    int m_toolbarWidth = 0;
    int m_buttonCount = 0;
    int m_separatorCount = 0;
    int m_lastButton = -1;
    int m_lastSeparator = -1;
    uint8_t m_searchRunning = 0;
    int32_t m_edition;
    char m_iniPath[MAX_PATH] = "";
    char m_listPath[MAX_PATH] = "";
    CListCommon* m_devices = nullptr;

protected:
    virtual void CreateRebarBands() = 0;
    virtual void UpdateToolbar() = 0;
    virtual void GetWndClass(WNDCLASSEXA* wc) = 0;
    virtual unsigned GetProductNameId() = 0;
    virtual unsigned GetMenuId() = 0;
    // True when it also restored the window's placement.
    virtual bool RestoreSettings(bool onlyPlacement) = 0;
    virtual void StoreSettings() = 0;
    virtual void GetDefaultSize(int* width, int* height) = 0;
    // New list of CDeviceBase records (its destroy callback frees them), or null.
    virtual UTIL_LIST* GetMonitoredDevices(int kind) = 0;
    virtual void AddFoundDevices(int family, UTIL_LIST* devices) = 0;
    virtual LRESULT OnMsg_WM_CREATE(CREATESTRUCTA* create) = 0;
    virtual LRESULT OnMsg_WM_CLOSE(WPARAM how) = 0;

    // First thing of OnMsg_WM_CLOSE: true when a modal loop of the window runs and the close
    // was kept for its end (the strongest way of the closes kept wins); the handler returns 0.
    bool CloseDeferred(WPARAM how);
    bool InModalLoop() const { return m_modal.InLoop(); }

    // Shared handlers.
    LRESULT OnMsg_WM_APP_TEMPWINDOW();
    LRESULT OnMsg_WM_COPYDATA(HWND sender, const COPYDATASTRUCT* data);
    LRESULT OnMsg_WM_ENDSESSION(WPARAM ending, LPARAM flags);
    LRESULT OnMsg_WM_DESTROY();
    LRESULT OnMsg_WM_UTILCPP_DEVFIND_DONE(WPARAM how, CSearchFinder* finder);

    // A main window object deletes itself with its window; one whose window was never
    // made stays its creator's.
    void OnNcDestroy() override
    {
        if (m_windowMade)
            delete this;
    }

private:
    bool m_windowMade = false;
    int m_temporaryNumber = 0;
    CModalClose m_modal;
};
