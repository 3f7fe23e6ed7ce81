// The frame steps of other areas: empty until their owners fill them.
#include "services/FrameHooks.h"

namespace {
FrameHooks s_hooks;
}

FrameHooks& GetFrameHooks()
{
    return s_hooks;
}

void ResetFrameHooks()
{
    s_hooks = FrameHooks{};
}
