// The installed graphics services.
#include "kmgen_lib/GfxServices.h"

namespace km {
namespace {

GfxServices* g_services = nullptr;

} // namespace

void SetGfxServices(GfxServices* services)
{
    g_services = services;
}

GfxServices* GetGfxServices()
{
    return g_services;
}

} // namespace km
