// The hooks of the subsystems the object store calls; empty until their owners fill them.
#include "objects/ObjectHooks.h"

#include "objects/CombatHooks.h"
#include "objects/Damage.h"
#include "objects/SquadActions.h"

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
    GetMotionHooks().routeStep = nullptr;
    ResetCombatHooks();
    ResetDamageHooks();
    ResetSquadHooks();
}

} // namespace km
