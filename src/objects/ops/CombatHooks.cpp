// The seams of the weapon step, the shot flight, the shot process and the squad actions.
#include "objects/ops/CombatHooks.h"

namespace km {

namespace {
CombatHooks g_hooks;
}

CombatHooks& GetCombatHooks()
{
    return g_hooks;
}

void ResetCombatHooks()
{
    g_hooks = CombatHooks{};
}

} // namespace km
