// The hooks of the subsystems the object store calls; empty until their owners fill them.
#include "objects/ObjectHooks.h"

namespace km {
namespace {
ObjectHooks s_hooks;
}

ObjectHooks& GetObjectHooks()
{
    return s_hooks;
}

void ResetObjectHooks()
{
    s_hooks = ObjectHooks{};
}

} // namespace km
