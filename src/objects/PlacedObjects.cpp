// Level placements become objects: parent flags, remaps and repairs of the ops table, complex
// alignment, one record's object, parent links, formations and the kept 3D shapes.
#include "objects/PlacedObjects.h"

#include "gfx/NamedRef.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/StrDupMem.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/geometry.h"
#include "map/3DShapeGrid.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/data/GameDataLoading.h"
#include "objects/ops/GroupFormation.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "platform/TextCase.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace km {
namespace {

// Turns the records of gOpsTable into live objects and ties them together. CreatePlacedObjects
// drives the sequence: it sets the parent flags, puts the 3D shapes aside, deletes the old
// objects, then repairs, aligns and creates record by record. Repairs and alignment write back
// into the table, so each later step reads the corrected record. Parent links wait in
// lPendingParent until the loop is done, because a parent may stand later in the table than its
// child. Groups are joined before formations are assigned, and the shapes come back last.
constexpr uint16_t kDirectionGiven = 0x8000;
constexpr int32_t kStateCreated = 1;

// Null stands for a negative row, an absent name hook or a row the hook has no name for. A caller
// that must tell these apart tests the hook itself, as CreatePlacedObjects does.
const char* NameOfType(int16_t row)
{
    const auto& names = GetObjectHooks().types.typeName;
    return names && row >= 0 ? names(row) : nullptr;
}

// Folds each loaded name to lower case and searches for the constant as a substring, so a folder
// in front or other letter case still matches. The constant itself must therefore stay in lower
// case.
bool HasEarthResourceTileSet()
{
    for (const std::string& name : gTileSetNames) {
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (folded.find(kEarthResourceTileSet) != std::string::npos)
            return true;
    }
    return false;
}

// The new rows are not at a fixed distance from the old ones (9 becomes 699, but 12 becomes 697),
// so each is mapped by hand. Other groups pass unchanged, and no result is itself remapped, so a
// second run over the table changes nothing.
int16_t EarthResourceRemap(int16_t group)
{
    switch (group) {
    case GROUP_RES_EB_GREEN:
        return GROUP_RES_YB_GREEN;
    case GROUP_RES_EB_BLUE:
        return GROUP_RES_YB_BLUE;
    case GROUP_RES_EB_RED:
        return GROUP_RES_YB_RED;
    case GROUP_RES_EB_YELLOW:
        return GROUP_RES_YB_YELLOW;
    default:
        return group;
    }
}

// A group the type-name table does not know becomes a navigation point named "invalid_dummy";
// the warning box goes through the shell's box hooks, so a headless start answers it itself.
void RepairInvalidGroup(_OPSRECORD& r)
{
    char text[256];
    // The text is built before the group is overwritten, so the box shows the row that was found
    // in the record.
    std::snprintf(
        text, sizeof text,
        "invalid opsid (%d) found:\ngroup: %d\nx,y: %d,%d\n!!! converting it to invalid_dummy !!!\n",
        r.sOpsId, r.sGroup, r.sX, r.sY);
    MessageBoxHooked(text, "warning only...", platform::BoxButtons::Ok, platform::BoxIcon::Error);
    // CreatePlacedObject makes nothing for a navigation point, so the record keeps its place and
    // opsid in the table but yields no object.
    r.sGroup = GROUP_NAVIGATION_POINT;
    StrDupMemReplace("invalid_dummy", r.pName);
    log_printf("[W] invalid group found: opsid: %d\n", r.sOpsId);
}

// A row named "Hub" is looked up as "Complex_Hub" in each loaded tile group list, and the first
// hit is enough. The buffer keeps at most 151 characters of the type name; a longer one is cut and
// looked up in that form.
bool HasComplexModel(const char* typeName)
{
    char name[160];
    std::snprintf(name, sizeof name, "Complex_%s", typeName);
    for (const CTileGroupList& list : gTileGroupLists)
        if (list.find(name))
            return true;
    return false;
}

// The offset of the type inside its complex; resources stand at their complex's origin. False
// when the type has none (or the complex geometry is not there to ask).
bool ComplexSnapOffset(int16_t row, int32_t cls, int32_t& x, int32_t& y)
{
    x = y = 0;
    if (cls == 1)
        return true;
    const auto& offset = GetObjectHooks().types.getComplexSnapOffset;
    // INT_MAX in either coordinate counts as no offset, even when the hook answers true.
    return offset && offset(row, x, y) && x != INT_MAX && y != INT_MAX;
}

// Snaps the origin of the complex, not the object: the offset is taken off, the origin moved to a
// tile edge midpoint, and the offset put back. With offset (64, 32) a record at (1000, 500) is
// snapped as (936, 468) and then gets the 64 and 32 again. A record of another class, or without a
// name, model or offset, keeps its position.
void AlignComplex(_OPSRECORD& r)
{
    const int32_t cls = g_ItemDb.getInt(r.sGroup, COL_CLASS);
    if (cls != 1 && cls != 4 && cls != 5)
        return;
    const char* typeName = NameOfType(r.sGroup);
    int32_t ox = 0, oy = 0;
    if (!typeName || !HasComplexModel(typeName) || !ComplexSnapOffset(r.sGroup, cls, ox, oy))
        return;
    int32_t px = r.sX - ox;
    int32_t py = r.sY - oy;
    // A hub takes the origin of a nearby anchor if the hook finds one, and otherwise keeps its
    // own. This happens before the snap, so the anchor position is snapped as well.
    if (r.sGroup == GROUP_CU_HUB) {
        const auto& anchor = GetObjectHooks().groups.FindHubAnchorNear;
        int32_t ax = INT_MAX, ay = INT_MAX;
        if (anchor && anchor(px, py, ax, ay) && ax != INT_MAX && ay != INT_MAX)
            px = ax, py = ay;
    }
    const _ipoint& snapped = PickTileEdgeMidpoint(kComplexSnapTileW, px, py, kComplexSnapTileH);
    const int32_t nx = snapped.x + ox;
    const int32_t ny = snapped.y + oy;
    if (nx == r.sX && ny == r.sY)
        return;
    log_printf("[W] misaligned object found: opsid: %d, group: %s, pos: %d,%d ... realigned to %d,%d \n",
               r.sOpsId, typeName, r.sX, r.sY, nx, ny);
    // The record holds 16-bit coordinates, so the result is clamped before the cast: 32800 becomes
    // 32767 instead of wrapping to -32736.
    r.sX = static_cast<int16_t>(std::clamp(nx, INT16_MIN + 0, INT16_MAX + 0));
    r.sY = static_cast<int16_t>(std::clamp(ny, INT16_MIN + 0, INT16_MAX + 0));
}

// Returns clones owned by the vector, so the deletion of the level's objects cannot reach them.
// The holders are collected first and killed after the walk, because a kill may change the list
// the loop is following.
std::vector<std::unique_ptr<C3DShape>> KeepLevelShapes()
{
    std::vector<std::unique_ptr<C3DShape>> kept;
    std::vector<_OBJECT*> holders;
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sGroup == GROUP_3DSHAPE && obj->pShape) {
            kept.push_back(obj->pShape->clone());
            holders.push_back(obj);
        }
    }
    for (_OBJECT* obj : holders)
        do_obj_kill(obj, false);
    return kept;
}

// Builds one new object for party 0 per kept grid. The type's offset is subtracted from the grid
// position: a grid at 200 with offset 10 gives an object at 190.
void RecreateLevelShapes(std::vector<std::unique_ptr<C3DShape>>& kept)
{
    const int32_t dx = g_ItemDb.getInt(GROUP_3DSHAPE, COL_OFFSET, 0);
    const int32_t dy = g_ItemDb.getInt(GROUP_3DSHAPE, COL_OFFSET, 1);
    for (std::unique_ptr<C3DShape>& shape : kept) {
        auto* grid = dynamic_cast<C3DShapeGrid*>(shape.get());
        // A shape that is no grid gets no object; it stays in the vector and is freed with it.
        if (!grid)
            continue;
        _OBJECT* obj = CreateObject(0, GROUP_3DSHAPE, static_cast<float>(grid->sX - dx),
                                    static_cast<float>(grid->sY - dy), UseTypeRoutine, UseTypeRoutine,
                                    kFromType, kFromType, kFromType, gObjectList, gObjectPool);
        if (!obj)
            continue;
        // Ownership moves to the object only once that object exists. If creation failed above,
        // the vector still owns the shape and frees it.
        shape.release();
        obj->pShape = grid;
    }
}

// A snapshot of the pointers, so callers can regroup objects while they loop without depending on
// the list nodes. The objects themselves must stay alive for as long as the snapshot is used.
std::vector<_OBJECT*> PartyObjects()
{
    std::vector<_OBJECT*> objects;
    for (CObjectList::Node* n = gPartyObjects ? gPartyObjects->first() : nullptr; n; n = n->pNext)
        objects.push_back(static_cast<_OBJECT*>(n->pObj));
    return objects;
}

void JoinParentGroups()
{
    for (_OBJECT* obj : PartyObjects()) {
        if (!obj->lPendingParent)
            continue;
        const int32_t parent = obj->lPendingParent;
        // Cleared before the join, so each link is used once and a repeated call finds nothing to
        // do.
        obj->lPendingParent = 0;
        // The child joins the group that carries the parent's goid, so the goid stays the parent's
        // opsid and every later child finds it; the other way round each join would hand the
        // group the child's goid and split the family. Without such a group the child takes it.
        _OBJECT* holder = nullptr;
        for (CObjectList::Node* n = gPartyObjects->first(); n && !holder; n = n->pNext) {
            _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
            if (o != obj && o->goid == parent)
                holder = o;
        }
        // With parent 5 and children 6 and 7, the first join passes 6 and a holder with goid 5,
        // the second passes 7 and again a holder with goid 5. If nobody else carries 5, for
        // instance because the parent record made no object, the call is turned round and the
        // child becomes the holder.
        if (holder)
            AppendObjectsToCmdGroup(obj->goid, gPartyObjects, holder);
        else
            AppendObjectsToCmdGroup(parent, gPartyObjects, obj);
    }
}

void PlaceGroupsInFormation()
{
    const ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    for (_OBJECT* obj : PartyObjects()) {
        const CCmdGroupMembership& m = obj->cmdGroupMembership;
        CObjectList* list = m.pCmdGroupList;
        // True for an object without a group, for one alone in its group and for the first entry
        // of a larger group. Each larger group is therefore handled once, through its first
        // object, and not once per member.
        const bool leads = !list || list->lObjectCnt <= 1 || (list->first() && list->first()->pObj == obj);
        if (!leads)
            continue;
        // Slots and time offsets are assigned even when no placement hook is installed; the hook
        // runs after both.
        do_group_assignSlots(obj);
        do_group_assignTimeOffsets(obj);
        if (cmds.do_group_placeInFormation)
            cmds.do_group_placeInFormation(obj, false);
    }
}

void SendDirections(const _OBJECT* obj, uint16_t direction)
{
    if (!ObjIsHost())
        return;
    // The direction goes out with its top bit still set, so 0x8005 is sent as -32763 and a reader
    // has to mask the bit off to get 5. The host's object number is preferred when it is positive.
    net_post(NetMsg<NETMSG_SETALLDIRECTIONS>{
        .objNr = obj->sHostObjNr > 0 ? obj->sHostObjNr : obj->sObjNr,
        .direction = static_cast<int16_t>(direction)});
}

void SendResourceAmount(const _OBJECT* obj, int32_t amount)
{
    if (!ObjIsHost())
        return;
    // The energy messages carry no object number, so the update that names the object has to go
    // first. The maximum is sent before the current energy.
    net_postImm(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_postImm(NetMsg<NETMSG_SETMAXENERGY>{.energy = static_cast<uint16_t>(amount)});
    net_postImm(NetMsg<NETMSG_SETENERGY>{.energy = static_cast<uint16_t>(amount)});
}

} // namespace

void UpdateOpsParentFlags(OpsTable& table)
{
    const int32_t count = std::clamp<int32_t>(table.sCount, 0, kMaxOpsRecords);
    // All flags are cleared in a pass of their own. Clearing them in the loop below would wipe the
    // flag of a parent that stands after its child.
    for (int32_t i = 0; i < count; ++i)
        table.records[i].ulFlags &= ~OPSF_HASCHILDREN;
    for (int32_t i = 0; i < count; ++i) {
        _OPSRECORD& r = table.records[i];
        if (!r.sParent)
            continue;
        _OPSRECORD* parent = nullptr;
        // The search stops at the first record with the opsid, so with duplicate ids only the
        // earliest one is marked as parent.
        for (int32_t k = 0; k < count && !parent; ++k)
            if (table.records[k].sOpsId == r.sParent)
                parent = &table.records[k];
        if (parent)
            parent->ulFlags |= OPSF_HASCHILDREN;
        else
            r.sParent = 0;
    }
}

int32_t ResourceAmountOfName(const char* name, int32_t fallback)
{
    if (!name)
        return fallback;
    const char* comma = std::strchr(name, ',');
    const char* digits = comma ? comma + 1 : name;
    // Parsed wide, then held in 32 bits: a long run of digits cannot overflow the conversion.
    const long long parsed = std::strtoll(digits, nullptr, 10);
    const int32_t value = static_cast<int32_t>(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
    // Zero counts as "no number" only without a comma. So "iron" gives the fallback and "250"
    // gives 250, while "iron," gives 0, "iron,500" gives 500 and "iron,70000" gives 65535. The
    // fallback itself is returned unclamped.
    if (!comma && value == 0)
        return fallback;
    return std::clamp(value, 0, 65535);
}

_OBJECT* CreatePlacedObject(_OPSRECORD& r)
{
    if (r.sGroup < 0 || r.sGroup == GROUP_NAVIGATION_POINT || r.sGroup == GROUP_MAP)
        return nullptr;
    const int32_t cls = g_ItemDb.getInt(r.sGroup, COL_CLASS);
    // Resources belong to party 0. This is written before the party test, so a resource record
    // with a party out of range is still created, and the table keeps the 0.
    if (cls == 1)
        r.sParty = 0;
    if (!(r.ulFlags & OPSF_CREATE))
        return nullptr;
    if (!IsValidParty(r.sParty)) {
        log_printf("[W] invalid party %d found: opsid: %d => won't be created...\n", r.sParty, r.sOpsId);
        return nullptr;
    }
    // Hands the opsid to the object under creation as its goid, which InitBgObjectFromOps and
    // JoinParentGroups later search for. It is reset right after the call, also when creation
    // fails, so that no later object inherits it.
    gPendingGoid = r.sOpsId;
    _OBJECT* obj = CreateObject(r.sParty, r.sGroup, r.sX, r.sY, UseTypeRoutine, UseTypeRoutine, kFromType,
                                kFromType, kFromType, gObjectList, gObjectPool);
    gPendingGoid = -1;
    if (!obj)
        return nullptr;
    if (r.ulFlags & OPSF_HASCHILDREN)
        obj->cmdGroupMembership.sFormationCol = obj->cmdGroupMembership.sFormationRow = 0;
    obj->sState = kStateCreated;
    obj->szCType[0] = static_cast<char>(r.typeArea[0]);
    obj->szCType[1] = static_cast<char>(r.typeArea[1]);
    obj->szCType[2] = 0;
    // The top bit says that the record gives a direction, and the low 15 bits are its value:
    // 0x8005 means 5. Current and wanted directions are all set alike, so the object does not
    // start by turning. Without the bit the created directions stay.
    if (r.usDirection & kDirectionGiven) {
        const int16_t direction = static_cast<int16_t>(r.usDirection & 0x7fff);
        obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = direction;
        SendDirections(obj, r.usDirection);
    }
    // A resource uses its energy as its amount. The type's maximum is the default, and only a
    // record with a name can replace it, which is also the only case that is sent to the other
    // players.
    if (cls == 1) {
        const int32_t typeAmount = std::clamp(g_ItemDb.getInt(r.sGroup, COL_MAX_ENERGY), 0, 65535);
        obj->usEnergy = obj->usMaxEnergy = static_cast<uint16_t>(typeAmount);
        if (r.pName) {
            const int32_t amount = ResourceAmountOfName(r.pName, typeAmount);
            obj->usEnergy = obj->usMaxEnergy = static_cast<uint16_t>(amount);
            SendResourceAmount(obj, amount);
        }
    }
    if (r.sGroup == GROUP_BGOBJECT)
        InitBgObjectFromOps(obj);
    return obj;
}

void InitBgObjectFromOps(_OBJECT* obj)
{
    if (!obj)
        return;
    const int32_t count = std::clamp<int32_t>(gOpsTable.sCount, 0, kMaxOpsRecords);
    for (int32_t i = 0; i < count; ++i) {
        _OPSRECORD& r = gOpsTable.records[i];
        if (r.sOpsId != obj->goid)
            continue;
        // Without a first parameter the object has no tile group and its tile set is -1.
        obj->pBgTileGroup = r.pParam1 ? ResolveTileGroup(*r.pParam1, &gTileGroupRefs, true) : nullptr;
        obj->sBgTileSet = r.pParam1 ? r.pParam1->sIndex : int16_t(-1);
        // Each value is built from two bytes, low byte first: 0x34, 0x12 give 0x1234. The four
        // values use bytes 0 to 7 of the area, the first two of which also went into szCType.
        for (int k = 0; k < 4; ++k)
            obj->sBgValues[k] = static_cast<int16_t>(r.typeArea[2 * k] | r.typeArea[2 * k + 1] << 8);
        return;
    }
}

void CreatePlacedObjects()
{
    UpdateOpsParentFlags(gOpsTable);
    // The clones must be taken before DeleteAllObjects, which removes the objects that hold the
    // shapes.
    std::vector<std::unique_ptr<C3DShape>> shapes = KeepLevelShapes();
    DeleteAllObjects();
    const bool earthResources = HasEarthResourceTileSet();
    const int32_t count = std::clamp<int32_t>(gOpsTable.sCount, 0, kMaxOpsRecords);
    for (int32_t i = 0; i < count; ++i) {
        _OPSRECORD& r = gOpsTable.records[i];
        // The remap comes before the name check and the alignment, so both see the group that will
        // really be created.
        if (!earthResources)
            r.sGroup = EarthResourceRemap(r.sGroup);
        // This only reports the record; CreatePlacedObject is what refuses it.
        if (r.sGroup == GROUP_MAP)
            log_printf("[W] invalid group GROUP_MAP found: opsid: %d => won't be created...\n", r.sOpsId);
        // Without a type-name table nothing can be told invalid.
        if (r.sGroup >= 0 && GetObjectHooks().types.typeName && !NameOfType(r.sGroup))
            RepairInvalidGroup(r);
        if (r.sParent == r.sOpsId)
            r.sParent = 0;
        if (r.sGroup >= 0)
            AlignComplex(r);
        _OBJECT* obj = CreatePlacedObject(r);
        if (obj && r.sParent)
            obj->lPendingParent = r.sParent;
    }
    // Who leads a group is known only after the joins, so formations follow them.
    JoinParentGroups();
    PlaceGroupsInFormation();
    RecreateLevelShapes(shapes);
}

void InstallPlacedObjects()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    // The hooks read gOpsTable at the time of each call, so a newly loaded table needs no new
    // installation. The index is not checked here: callers must stay below the count from the
    // matching count hook.
    later.opsCount = [] { return std::clamp<int32_t>(gOpsTable.sCount, 0, kMaxOpsRecords); };
    later.opsId = [](int32_t index) { return static_cast<int32_t>(gOpsTable.records[index].sOpsId); };
    later.opsValue = [](int32_t index) { return static_cast<int32_t>(gOpsTable.records[index].sValue); };
    later.opsIndex = [](int32_t opsId) { return FindOpsIndex(gOpsTable, opsId); };
    // The parties that take part in a level are those its placements name.
    GameDataHooks& data = GetGameDataHooks();
    data.placementCount = [] { return std::clamp<int32_t>(gOpsTable.sCount, 0, kMaxOpsRecords); };
    data.placementParty = [](int32_t index) { return gOpsTable.records[index].sParty; };
}

} // namespace km
