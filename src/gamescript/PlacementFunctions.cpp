// Script functions over the level's placements by opsid and the level's one-shot triggers.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "map/LevelObjects.h"
#include "objects/commands/Triggers.h"
#include "services/GameData.h"
#include "zaririvo_lib/ScriptArray.h"

#include <algorithm>

namespace {

// The navigation point type: its direction word holds the point's angle.
constexpr int16_t GROUP_NAVPOINT = 72;
// Column of a type's drawing offset (element 0 x, element 1 y).
constexpr int16_t COL_DRAW_OFFSET = 9;
// Top bit of the direction word, a flag beside the value in the lower 15 bits: 0x805A means given,
// with the value 0x5A, which is 90.
constexpr uint16_t kDirectionGiven = 0x8000u;

// Returns a pointer into the global table itself, not a copy, or null when no record carries the
// opsid; callers must test it before reading a field.
const km::_OPSRECORD* Placement(int32_t opsId)
{
    const int32_t index = km::FindOpsIndex(km::gOpsTable, opsId);
    return index < 0 ? nullptr : &km::gOpsTable.records[index];
}

int32_t OpsCount()
{
    // The clamp keeps each index below the count inside the record array, and a negative count
    // reads as an empty table.
    return std::clamp<int32_t>(km::gOpsTable.sCount, 0, km::kMaxOpsRecords);
}

int32_t GetCount()
{
    return OpsCount();
}

int32_t GetAt(int32_t index)
{
    if (index < 0 || index >= OpsCount())
        return -1;
    return km::gOpsTable.records[index].sOpsId;
}

int32_t GetGroup(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    return r ? r->sGroup : -1;
}

int32_t GetParty(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    // An unknown opsid gives 0 here and in GetParentOpsId, while the other lookups by opsid give
    // -1.
    return r ? r->sParty : 0;
}

int32_t GetPosX(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    // The stored place is shifted by the drawing offset of the record's type: sX 100 with an
    // offset of -4 gives 96.
    return r ? r->sX + g_ItemDb.getInt(r->sGroup, COL_DRAW_OFFSET, 0) : -1;
}

int32_t GetPosY(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    return r ? r->sY + g_ItemDb.getInt(r->sGroup, COL_DRAW_OFFSET, 1) : -1;
}

int32_t GetValue(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    return r ? r->sValue : -1;
}

// The stored direction word's value when it is given and the record is (or is not) a navigation
// point; -1 otherwise.
int32_t DirectionWord(int32_t opsId, bool navigationPoint)
{
    const km::_OPSRECORD* r = Placement(opsId);
    // Comparing the two booleans lets one test serve both callers: GetDirection gets -1 for a
    // navigation point, GetNPAngle gets -1 for everything else.
    if (!r || !(r->usDirection & kDirectionGiven) || (r->sGroup == GROUP_NAVPOINT) != navigationPoint)
        return -1;
    return r->usDirection & ~kDirectionGiven;
}

int32_t GetDirection(int32_t opsId)
{
    return DirectionWord(opsId, false);
}

int32_t GetNPAngle(int32_t opsId)
{
    return DirectionWord(opsId, true);
}

int32_t GetParentOpsId(int32_t opsId)
{
    const km::_OPSRECORD* r = Placement(opsId);
    return r ? r->sParent : 0;
}

int32_t GetChildren(int32_t opsId, CScriptArray* children)
{
    if (!children)
        return 0;
    // Emptied before the search, so entries from an earlier call never mix with this result, and
    // no match leaves the array empty.
    children->clear();
    int32_t found = 0;
    const int32_t count = OpsCount();
    for (int32_t i = 0; i < count; ++i) {
        const km::_OPSRECORD& r = km::gOpsTable.records[i];
        // Only direct children match; a child's own children need another call with its opsid.
        if (r.sParent != opsId)
            continue;
        CScriptValue* element = children->addArrayElement();
        // When the array yields no further element the search stops early, and the count still
        // equals the elements filled.
        if (!element)
            break;
        element->setValue(r.sOpsId);
        ++found;
    }
    return found;
}

int32_t CreateTrigger()
{
    return km::gTriggers.create();
}

int32_t IsFired(int32_t trigger)
{
    return km::gTriggers.isFired(static_cast<int16_t>(trigger)) ? 1 : 0;
}

int32_t Fire(int32_t trigger)
{
    km::gTriggers.fire(static_cast<int16_t>(trigger));
    // The result is 1 whatever the id, so it does not tell a script whether such a trigger exists.
    return 1;
}

} // namespace

// The last string gives the accepted argument form and must agree with the handler's parameters,
// as "*,array.int" does for GetChildren.
GAME_SCRIPT_FUNCTION(gsf_opsid_getCount, GetCount, "()\t\t\t// returns no. of opsid entries", "")
GAME_SCRIPT_FUNCTION(gsf_opsid_getAt, GetAt, "(sIndex)\t\t\t// get opsid at index", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getPosX, GetPosX, "(opsid)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getPosY, GetPosY, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getGroup, GetGroup, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getValue, GetValue, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getDirection, GetDirection, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getNPAngle, GetNPAngle, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getParentOpsId, GetParentOpsId, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_opsid_getChildren, GetChildren, "(opsid, iOpsIds[])\t\t// returns the no. of found children",
                     "*,array.int")
GAME_SCRIPT_FUNCTION(gsf_opsid_getParty, GetParty, "(opsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_trigger_create, CreateTrigger, "()", "")
GAME_SCRIPT_FUNCTION(gsf_trigger_isFired, IsFired, "(sTrigger)", "value")
GAME_SCRIPT_FUNCTION(gsf_trigger_fire, Fire, "(trigger)", "value")
