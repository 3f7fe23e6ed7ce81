// The hooks of the subsystems the object store calls; empty until their owners fill them.
#include "objects/store/ObjectHooks.h"

namespace km {

ObjectHooks& GetObjectHooks()
{
    static ObjectHooks hooks;
    return hooks;
}

} // namespace km
