// Event-line effect actions: effect casts, effect lists, layer animations and the base ground.
#include "objects/effects/EffectActions.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/effects/AnimStates.h"
#include "objects/effects/Effects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ObjectUtilities.h"
#include "services/GameData.h"

#include <algorithm>
#include <span>
#include <vector>

namespace km {

// Casts effects from item-db records, ends them again, and passes layer animations and base-ground
// removal on to hooks. A cast reads the cell at (row, column), picks a record by weight and hands
// it to AddOtao, with the parent and type row passed in the globals gEffectParent and
// gEffectTypeRow. Stopping works from the other end: it searches the object's effect list for
// entries whose stored column matches the key. On the host the actions can also post a net
// message. InstallEffectActions connects them to the object model's hook tables.
FxCastOverride gFxCastOverride;

namespace {

EffectActionHooks s_hooks;

int32_t RecordCount(const CItemDbCell* cell)
{
    return cell ? cell->getCount() / kFxRecordElements : 0;
}

// Records lie one after another in the cell, so element 1 of record 2 is at 2 * 18 + 1 = 37. An
// index above 32767 would not fit the int16_t that getInt takes and reads as 0.
int32_t RecordInt(const CItemDbCell* cell, int32_t record, int32_t element)
{
    const int32_t index = record * kFxRecordElements + element;
    return index <= 32767 ? cell->getInt(static_cast<int16_t>(index)) : 0;
}

// The weighted pick: the first record whose running weight sum exceeds a draw below the total;
// a total of 0 or less picks record 0.
int32_t PickRecord(const CItemDbCell* cell, int32_t n)
{
    // With weights 3, 1, 0 the total is 4: a draw of 0 to 2 picks record 0 and a draw of 3 picks
    // record 1. The last record adds nothing to the sum, so it is not picked itself. The 64-bit
    // sums keep large weights from overflowing.
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i)
        total += RecordInt(cell, i, 0);
    if (total < 1)
        return 0;
    const int64_t r = DrawRand() % total;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum += RecordInt(cell, i, 0);
        if (sum > r)
            return i;
    }
    return 0;
}

void CastOne(_OBJECT* parent, int16_t row, int16_t column, int32_t index, int32_t kind, float x, float y)
{
    // The message with the parent's number goes out before AddOtao posts its own record, which
    // carries only position, kind and type word.
    if (parent && gRecordEffects && ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETOTAOPARENT>{.objNr = parent->sObjNr});
    }
    if (gFxCastOverride.fireSlot >= 0 && parent && s_hooks.firePosition) {
        float ox = 0.0f, oy = 0.0f, oz = 0.0f;
        if (s_hooks.firePosition(parent, gFxCastOverride.fireSlot, ox, oy, oz)) {
            // The double modulo also brings negative directions into 0..31: -3 becomes 29. q lies
            // 8 of 32 steps further, a quarter turn, and serves as the second axis of the
            // rotation.
            const int16_t d = static_cast<int16_t>(((gFxCastOverride.direction % 32) + 32) % 32);
            const int16_t q = static_cast<int16_t>((d + 8) % 32);
            const float tx = oy * GetDir32Sin(d) + ox * GetDir32Sin(q);
            const float ty = oy * GetDir32Cos(d) + ox * GetDir32Cos(q);
            // The slot's offset is in tenths of map units, hence the division by 10. Height is
            // scaled by 1.176 as in DrawOtao, depth is halved, and the negative divisor moves the
            // effect up: oz = 11.76 with ty = 0 changes y by -1.
            x += tx / 10.0f;
            y += (oz / 1.176f + ty / 2.0f) / -10.0f;
        }
    }
    // AddOtao reads both globals, so they are saved here and put back below; otherwise a later
    // spawn would take over this cast's parent and row.
    _OBJECT* savedParent = gEffectParent;
    const int16_t savedRow = gEffectTypeRow;
    gEffectParent = parent;
    gEffectTypeRow = row;
    // Column in the upper half, record index in the lower: column 200, record 3 gives 0x00C80003,
    // which DataDrivenKind splits again. Going through uint16_t keeps a negative value's sign bits
    // out of the other half.
    const uint32_t word = static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16 | static_cast<uint16_t>(index);
    AddOtao(word, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int16_t>(kind));
    // AddOtao leaves gLastEffect null when it made nothing. The flag and the column are what
    // IsCastOf compares, so without them do_fx_stop could not find the effect.
    if (gLastEffect) {
        gLastEffect->otao.bFxFlag = 1;
        gLastEffect->otao.usColumn = static_cast<uint16_t>(column);
    }
    gEffectParent = savedParent;
    gEffectTypeRow = savedRow;
}

// Casts the pick and the weight-0 records after it.
void Cast(_OBJECT* parent, int16_t row, int16_t column, float x, float y)
{
    const CItemDbCell* cell = g_ItemDb.getCell(row, column);
    const int32_t n = RecordCount(cell);
    if (n == 0)
        return;
    // An origin replaces the position altogether, while a fire slot is added to it later in
    // CastOne.
    if (gFxCastOverride.hasOrigin) {
        x = gFxCastOverride.x;
        y = gFxCastOverride.y;
    }
    // With weights 5, 0, 0, 2, picking record 0 casts records 0, 1 and 2 and stops before 3;
    // picking record 3 casts it alone. If all weights are 0, the whole cell is cast.
    for (int32_t i = PickRecord(cell, n); i < n; ++i) {
        const int32_t kind = RecordInt(cell, i, 1);
        // A record of kind 0 casts nothing, yet the weight-0 records behind it still follow.
        if (kind != 0) {
            CastOne(parent, row, column, i, kind, x, y);
            if (gLastEffect && RecordInt(cell, i, 11) != 0)
                gLastEffect->otao.bSilent = 1;
        }
        if (i + 1 >= n || RecordInt(cell, i + 1, 0) != 0)
            break;
    }
}

CObjectSet* FxList(_OBJECT* obj)
{
    return static_cast<CObjectSet*>(obj->pFxList);
}

// The key is compared as uint16_t because the column was stored that way; a negative key would not
// match otherwise.
bool IsCastOf(const _OBJECT* e, int16_t key)
{
    return e && !e->bDead && !e->bDeleteMark && e->otao.bFxFlag && e->otao.usColumn == static_cast<uint16_t>(key);
}

bool NoLayerTiles(const _OBJECT* obj)
{
    return (obj->lAttrs4 & (ATTR4_NO_EVENTS | ATTR4_PROBE)) != 0;
}

// The layers named by the records of a layer-animation column.
template <class F> int32_t ForEachLayer(const _OBJECT* obj, int16_t column, F f)
{
    const CItemDbCell* cell = g_ItemDb.getCell(obj->sGroup, column);
    const int32_t n = AnimStateEntryCount(cell);
    for (int32_t i = 0; i < n; ++i)
        f(AnimStateInt(cell, i, AS_CHANNEL));
    return n;
}

} // namespace

EffectActionHooks& GetEffectActionHooks()
{
    return s_hooks;
}

void ClearFxCastOverride()
{
    gFxCastOverride = FxCastOverride{};
}

void do_fx_start(_OBJECT* obj, int16_t column, bool record)
{
    if (!obj || RecordCount(g_ItemDb.getCell(obj->sGroup, column)) == 0)
        return;
    // The empty-cell test above comes first, so a column without records is neither posted nor
    // cast.
    if (record && ObjIsHost()) {
        net_post(NetMsg<NETMSG_FXE_CAST>{.objNr = obj->sObjNr, .column = column});
    }
    Cast(obj, obj->sGroup, column, obj->fX + static_cast<float>(obj->sOffsetX),
         obj->fY + static_cast<float>(obj->sOffsetY));
}

void do_fx_castFree(float x, float y, int16_t row, int16_t column, bool record)
{
    if (RecordCount(g_ItemDb.getCell(row, column)) == 0)
        return;
    if (record && ObjIsHost()) {
        net_post(NetMsg<NETMSG_FXE_CAST_FREE>{.x = x, .y = y, .row = row, .column = column});
    }
    // Without a parent the attach mode of a record has no effect, and the new effects join no
    // list, so do_fx_stop does not reach them.
    Cast(nullptr, row, column, x, y);
}

bool do_fx_isRunning(_OBJECT* obj, int16_t key)
{
    const CObjectSet* list = obj ? FxList(obj) : nullptr;
    if (!list)
        return false;
    for (const CObjHandle& h : list->members())
        if (IsCastOf(h.getObject(), key))
            return true;
    return false;
}

void do_fx_stop(_OBJECT* obj, int16_t key)
{
    CObjectSet* list = obj ? FxList(obj) : nullptr;
    if (!list)
        return;
    // The matches are gathered first because removing them from the list inside the loop would
    // change what is being iterated. bEnd makes ProcessOtao mark the effect for deletion on its
    // next run.
    std::vector<_OBJECT*> found;
    for (const CObjHandle& h : list->members())
        if (_OBJECT* e = h.getObject(); IsCastOf(e, key))
            found.push_back(e);
    if (found.empty())
        return;
    for (_OBJECT* e : found) {
        e->otao.bEnd = 1;
        list->remove(e);
    }
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_FXE_STOP>{.objNr = obj->sObjNr, .column = key});
    }
}

void do_model_startLayerAnim(_OBJECT* obj, int32_t layer)
{
    if (!obj || NoLayerTiles(obj) || !s_hooks.placeLayerTiles)
        return;
    int32_t selector = -1;
    if (obj->sBuildStage == 1) {
        // A build time under 32 ms counts every ms as a step.
        const int32_t perStep = std::max(do_obj_getBuildTime(obj) / 32, 1);
        // With a build time of 6400 ms a step lasts 200 ms, so 1000 ms gives frame 5 and selector
        // 0x65. The mask keeps the frame within five bits, clear of the 0x60 marker.
        selector = 0x60 | ((obj->lBuildTime / perStep) & 0x1f);
    }
    s_hooks.placeLayerTiles(obj, layer, selector);
}

void do_model_stopLayerAnim(_OBJECT* obj, int32_t layer, bool tilesOnly)
{
    if (!obj || NoLayerTiles(obj) || !s_hooks.removeLayerTiles)
        return;
    s_hooks.removeLayerTiles(obj, layer, tilesOnly);
}

void do_tg_animStateStart(_OBJECT* obj, int16_t column, int16_t stage)
{
    if (!obj)
        return;
    // The stage is set even if the column names no layers, and before the layers start, because
    // do_model_startLayerAnim chooses its frame selector from it.
    obj->sBuildStage = stage;
    if (AnimStateEntryCount(g_ItemDb.getCell(obj->sGroup, column)) == 0)
        return;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_TG_ANIMSTATE_START>{.objNr = obj->sObjNr, .column = column, .stage = stage});
    }
    ForEachLayer(obj, column, [obj](int32_t layer) { do_model_startLayerAnim(obj, layer); });
}

void do_tg_animStateStop(_OBJECT* obj, int16_t column)
{
    if (!obj)
        return;
    // Unlike the start, the stop is posted and sAnimState is cleared even when the column has no
    // entries.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_TG_ANIMSTATE_STOP>{.objNr = obj->sObjNr, .column = column});
    }
    ForEachLayer(obj, column, [obj](int32_t layer) { do_model_stopLayerAnim(obj, layer, false); });
    obj->sAnimState = 0;
}

void do_ctrl_killBaseGround(_OBJECT* obj)
{
    if (!obj)
        return;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_TG_KILLBASEGROUND>{.objNr = obj->sObjNr});
    }
    if (s_hooks.runModelNode)
        s_hooks.runModelNode(obj, "c_killbaseground");
}

void InstallEffectActions()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    later.do_fx_start = [](_OBJECT* obj, int16_t column, bool record) { do_fx_start(obj, column, record); };
    later.do_fx_stop = [](_OBJECT* obj, int16_t key) { do_fx_stop(obj, key); };
    later.do_fx_isRunning = [](_OBJECT* obj, int16_t key) { return do_fx_isRunning(obj, key); };
    later.do_tg_animStateStart = [](_OBJECT* obj, int16_t column, int32_t stage) {
        do_tg_animStateStart(obj, column, static_cast<int16_t>(stage));
    };
    later.do_tg_animStateStop = [](_OBJECT* obj, int16_t column) { do_tg_animStateStop(obj, column); };
    later.do_ctrl_killBaseGround = [](_OBJECT* obj) { do_ctrl_killBaseGround(obj); };
    // A firePosition that is already set is kept. The default looks up pointSet on each call
    // rather than now, so that hook may be filled after this function has run.
    if (!s_hooks.firePosition)
        s_hooks.firePosition = [](const _OBJECT* obj, int32_t slot, float& x, float& y, float& z) {
            const auto& pointSet = GetObjectHooks().types.pointSet;
            if (!pointSet || slot < 0)
                return false;
            const std::span<const TypePoint> points = pointSet(obj->sGroup, "ShotDps");
            if (static_cast<size_t>(slot) >= points.size())
                return false;
            x = points[static_cast<size_t>(slot)].x;
            y = points[static_cast<size_t>(slot)].y;
            z = points[static_cast<size_t>(slot)].z;
            return true;
        };
    // This hook has no tilesOnly argument; passing false also resets the layer's channel mode and
    // placed frame.
    GetObjectOpsHooks().do_model_stopLayerAnim = [](_OBJECT* obj, int32_t layer) {
        do_model_stopLayerAnim(obj, layer, false);
    };
}

} // namespace km
