// HTML window kept beside its owner.
#include "util/CWndHtmlSnap.h"

#include <new>

#include "util/utrace.h"

UTIL_TRACE_MODULE("CWndHtmlSnap.cpp", "Lib.UtilCpp")

namespace NsUtilCpp {

CWndHtmlSnap* CWndHtmlSnap::CreateInstance() {
    auto* wnd = new (std::nothrow) CWndHtmlSnap();
    if (!wnd) {
        XTRACE("CWndHtmlSnap::CreateInstance", "Could not allocate CWndHtmlSnap");
        return nullptr;
    }
    if (!wnd->CheckAPI()) {
        delete wnd;
        return nullptr;
    }
    return wnd;
}

CWndHtmlSnap::CWndHtmlSnap() { m_snap = &m_snapWindow; }

// The base class destroys the window after this member is gone.
CWndHtmlSnap::~CWndHtmlSnap() { m_snap = nullptr; }

LRESULT CWndHtmlSnap::HandleOwnerMessage(HWND owner, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND wnd = GetWindow();
    if (!wnd)
        return 0;
    return m_snapWindow.OnPartnerMessage(wnd, owner, msg, wParam, lParam);
}

}  // namespace NsUtilCpp
