// HTML window that stays beside its owner (the help window of the context help).
#pragma once
#include "util/CSnapWindow.h"
#include "util/CWndHtml.h"

namespace NsUtilCpp {

class CWndHtmlSnap : public CWndHtml {
public:
    // null when it cannot be allocated or pages cannot be shown at all.
    static CWndHtmlSnap* CreateInstance();
    CWndHtmlSnap();
    ~CWndHtmlSnap() override;

    CSnapWindow& Snap() { return m_snapWindow; }
    // The owner's messages while the window is open; the snapping's answer, else 0.
    LRESULT HandleOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    CSnapWindow m_snapWindow;
};

}  // namespace NsUtilCpp
