// The default tick's seam, kept here so the rooms below the tick can fill it.
#include "objects/ops/DefaultTickHooks.h"

namespace km {

DefaultTickHooks& GetDefaultTickHooks()
{
    static DefaultTickHooks hooks;
    return hooks;
}

void ResetDefaultTickHooks()
{
    GetDefaultTickHooks() = DefaultTickHooks{};
}

} // namespace km
