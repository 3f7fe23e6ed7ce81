// The game object record; the object model adds its remaining fields to this same record.
#pragma once
#include "kmgen_lib/TrackedObject.h"

#include <cstdint>

namespace km {

// Objects live in one static array indexed by sObjNr. The part the general library keeps its
// lists with comes from CTrackedObject; the object model's own fields follow here.
struct _OBJECT : CTrackedObject
{
};

} // namespace km
