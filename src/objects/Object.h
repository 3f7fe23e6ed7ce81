// The game object record; the object model adds its remaining fields to this same record.
#pragma once
#include "kmgen_lib/TrackedObject.h"

#include <cstdint>

namespace km {

// A status effect slot of an object.
struct _OBJECT_EFFECT_SLOT
{
    uint8_t type = 0;
};

// Objects live in one static array indexed by sObjNr. The part the general library keeps its
// lists with comes from CTrackedObject; the object model's own fields follow here (so far those
// the shell's world tick reads).
struct _OBJECT : CTrackedObject
{
    int32_t uid = 0;                // unique id; spreads the sliced processing over 32 slots
    int32_t lAccumTime = 0;         // ticks not yet handed to the process routine
    int32_t lSightPhase = 0;        // offset 0..999 inside the 1000-tick sight period
    int16_t sPendingCmdSteps = 0;   // command steps the command step still has to run
    int32_t lAgeMs = 0;             // age in milliseconds
    int16_t sLinkedObjNr = -1;      // the linked object's number and uid (-1: none)
    int32_t lLinkedUid = 0;
    int16_t sPathSegmentsLeft = 0;  // remaining path segments
    _OBJECT_EFFECT_SLOT effects[5]; // status effect slots
};

} // namespace km
