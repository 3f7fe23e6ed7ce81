// The one set of start-up steps.
#include "services/StartupHooks.h"

StartupHooks& GetStartupHooks()
{
    static StartupHooks hooks;
    return hooks;
}
