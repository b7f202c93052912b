// Finder factory hook (see ZmFinder.h).
#include "app/common/ZmFinder.h"

namespace {

// Forwards finder requests through one replaceable function pointer, so setting null again makes
// later requests return null without a call.
SearchFinderFactoryFn g_factory = nullptr;

}  // namespace

void xSetSearchFinderFactory(SearchFinderFactoryFn factory)
{
    g_factory = factory;
}

CSearchFinder* xNewSearchFinder(HINSTANCE instance, uint32_t flags, DeviceSearchParams* params)
{
    return g_factory ? g_factory(instance, flags, params) : nullptr;
}
