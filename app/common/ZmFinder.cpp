// Finder factory hook and its stand-in (see ZmFinder.h).
#include "app/common/ZmFinder.h"

#include "app/common/DeviceSearchParams.h"

namespace {

// Ends at once: DONE, complete, with no device chosen.
class CSearchFinderStandIn : public CSearchFinder {
public:
    CSearchFinderStandIn(uint32_t flags, DeviceSearchParams* params)
        : m_flags(flags), m_params(params), m_chosen(xUtilListCreate())
    {
    }
    ~CSearchFinderStandIn() override
    {
        xUtilListDestroy(m_chosen);
        if (m_params) {
            m_params->FreeTexts();
            delete m_params;
        }
    }
    bool CreateWnd() override
    {
        HWND owner = m_params ? m_params->owner : nullptr;
        return owner && PostMessageA(owner, WM_UTILCPP_DEVFIND_DONE, DEVFIND_DONE_COMPLETE, reinterpret_cast<LPARAM>(this));
    }
    DeviceSearchParams* GetParams() override { return m_params; }
    uint32_t GetFlags() override { return m_flags; }
    UTIL_LIST* GetChosenDevices() override { return m_chosen; }

private:
    uint32_t m_flags;
    DeviceSearchParams* m_params;
    UTIL_LIST* m_chosen;
};

SearchFinderFactoryFn g_factory = nullptr;

}  // namespace

void xSetSearchFinderFactory(SearchFinderFactoryFn factory)
{
    g_factory = factory;
}

CSearchFinder* xNewSearchFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params)
{
    if (g_factory)
        return g_factory(instance, flags, params);
    return new CSearchFinderStandIn(flags, params);
}
