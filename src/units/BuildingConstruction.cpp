// Building placement and construction progress.
#include "units/BuildingConstruction.h"

#include "control/GroupOrders.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/tick/BuildingModel.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/commands/CmdList.h"
#include "objects/events/EventLines.h"
#include "objects/store/GameEvents.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/ComplexModels.h"
#include "units/HumanUnits.h"
#include "units/ObjectSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace km {

namespace {

constexpr int16_t COL_NO_NOTICE_A = 96;
constexpr int16_t COL_NO_NOTICE_B = 352;
constexpr int32_t kGameNoticeBuilt = 2;

int16_t TileSetOf(const _OBJECT* obj)
{
    const BuildingTypeModel* m = GetBuildingTypeModel(obj->sGroup);
    return m ? m->tileSet : int16_t(-1);
}

void RunNode(_OBJECT* obj, CTileGroup* model, const char* node)
{
    // A type without a model is passed over here, so callers need not test for it.
    if (model)
        do_ctrl_runModelNode(obj, model, node, TileSetOf(obj));
}

// Class 1 keeps its own maximum; the others take the type's.
int32_t MaxEnergy(const _OBJECT* obj)
{
    if (g_ItemDb.getInt(obj->sGroup, COL_CLASS) == 1)
        return obj->usMaxEnergy;
    return do_type_getMaxEnergy(obj->sGroup);
}

// One state message of the object as its own update group.
template <int16_t Id>
void RecordHostUpdate(const _OBJECT* obj, const NetMsg<Id>& msg)
{
    // The first message names the object and the second carries the value without a number of its
    // own, so the two must be posted back to back.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(msg);
}

void SetEnergy(_OBJECT* obj, int32_t energy)
{
    // Clamping comes before the cast to 16 bits: 70000 becomes 65535 instead of wrapping to 4464,
    // and a negative value becomes 0.
    obj->usEnergy = static_cast<uint16_t>(std::clamp(energy, 0, 65535));
    if (ObjIsHost())
        RecordHostUpdate(obj, NetMsg<NETMSG_SETENERGY>{.energy = obj->usEnergy});
}

void RecordAttrs3(const _OBJECT* obj)
{
    if (ObjIsHost())
        RecordHostUpdate(obj, NetMsg<NETMSG_SETATTRS3>{.attrs3 = obj->lAttrs3});
}

void SetRallyPoint(_OBJECT* obj)
{
    // The mode says "computing" while the point is being searched and changes to a map point after
    // both coordinates are stored, so the mode never announces a half-written point.
    obj->sRallyMode = kRallyComputing;
    int32_t x = static_cast<int32_t>(obj->fX + kRallyOffsetX);
    int32_t y = static_cast<int32_t>(obj->fY + kRallyOffsetY);
    // The search works on copies. If it fails or hands back 2147483647 for either coordinate, the
    // plain offset point is kept.
    int32_t fx = x, fy = y;
    if (do_map_findFreePos(fx, fy) && fx != 2147483647 && fy != 2147483647)
        x = fx, y = fy;
    obj->sRallyX = static_cast<int16_t>(x);
    obj->sRallyY = static_cast<int16_t>(y);
    obj->sRallyMode = kRallyMapPoint;
    obj->sRallyTarget = -1;
    if (ObjIsHost()) {
        // The y goes in the upper 16 bits and x in the lower: x = 100 and y = 2 give 131172. The
        // cast of x to unsigned keeps a negative x from filling the upper half with ones.
        const uint32_t point = (static_cast<uint32_t>(obj->sRallyY) << 16) | static_cast<uint16_t>(obj->sRallyX);
        net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = obj->sObjNr, .slot = kRallySlot, .value = static_cast<int32_t>(point)});
    }
}

// Points pile up in a 16-bit field: many builders over a long stall stop at its limit instead of
// wrapping to a negative amount.
int16_t SaturatedShort(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// The progress k builders give in one second: 1000 + 500 + 250 + ...
int32_t GainPerSecond(int32_t builders)
{
    int32_t gain = 0;
    // Each further builder adds half of what the one before did, so three give 1750. The limit of
    // 31 keeps the shift below the width of the integer; by then the added share has long been 0.
    for (int32_t i = 0; i < std::min(builders, 31); ++i)
        gain += kFirstBuilderGain >> i;
    return gain;
}

void FinishConstruction(_OBJECT* obj, CTileGroup* model)
{
    const int32_t cls = g_ItemDb.getInt(obj->sGroup, COL_CLASS);
    if (cls != 5 && !g_ItemDb.getInt(obj->sGroup, COL_NO_NOTICE_A) && !g_ItemDb.getInt(obj->sGroup, COL_NO_NOTICE_B))
        GameEventAdd(kGameNoticeBuilt, static_cast<int32_t>(obj->fY), obj->sParty, &gGameEvents,
                     static_cast<int32_t>(obj->fX), obj->sGroup);
    // A building that was never told where to return stands ready.
    obj->sState = obj->sReturnState > 0 ? obj->sReturnState : CMD_STOP;
    obj->bSelectable = 1;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    // Whether the object is filed is read once, so release and add stay a pair. It leaves the
    // sector lists under its old goid and returns under the new one, so no entry made with the
    // construction bit stays behind.
    const bool filed = (obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) != 0;
    if (filed && sectors.releaseObjectRef)
        sectors.releaseObjectRef(SECTORS_OBJECTS, obj);
    obj->goid &= ~GOID_UNDER_CONSTRUCTION;
    if (filed && sectors.addObjectRef)
        sectors.addObjectRef(SECTORS_OBJECTS, obj);
    if (obj->lCmdFlags & CMDFLAG_MARKS_BUILT)
        obj->lCmdFlags |= CMDFLAG_BUILT;
    if (obj->lAttrs3 & ATTR3_UNDER_CONSTRUCTION) {
        obj->lAttrs3 &= ~ATTR3_UNDER_CONSTRUCTION;
        RecordAttrs3(obj);
    }
    RunNode(obj, model, "c_buildgrid_insert");
    RunNode(obj, model, "c_delete_bc");
    obj->lAttrs3 |= ATTR3_OPENS_FOG;
    do_event_fire(obj, EVENT_CONSTRUCTION_DONE, false);
    // With period 0 and position -1 the counter reads as not started, and AdvanceConstruction
    // would set it up afresh.
    obj->ccBuild.period = 0;
    obj->ccBuild.position = -1;
    obj->ccBuild.looped = false;
    obj->ccBuild.paused = false;
}

} // namespace

const std::array<float, kConstructionStages>& ConstructionStageWeights()
{
    // The weights are worked out once, on the first call. Stage i gets i to the power 1.2 divided
    // by the sum, so they add up to about 1, stage 0 brings nothing and later stages bring more:
    // stage 2 weighs about 2.3 times stage 1.
    static const std::array<float, kConstructionStages> weights = [] {
        std::array<float, kConstructionStages> w{};
        float sum = 0.0f;
        for (int32_t i = 0; i < kConstructionStages; ++i)
            sum += std::pow(static_cast<float>(i), 1.2f);
        for (int32_t i = 0; i < kConstructionStages; ++i)
            w[static_cast<size_t>(i)] = std::pow(static_cast<float>(i), 1.2f) / sum;
        return w;
    }();
    return weights;
}

ConstructionHooks& GetConstructionHooks()
{
    static ConstructionHooks hooks;
    return hooks;
}

void StartInsertSequence(_OBJECT* obj, CTileGroup* model)
{
    if (!obj)
        return;
    RunNode(obj, model, "c_insert");
    // The destination is kept in cells of 32, with the offset added first: 100 + 28 gives cell 4.
    obj->ptDestination[0] = static_cast<int16_t>((static_cast<float>(obj->sOffsetX) + obj->fX) / 32.0f);
    obj->ptDestination[1] = static_cast<int16_t>((static_cast<float>(obj->sOffsetY) + obj->fY) / 32.0f);
    obj->ccPeriodic1.init(1000, true);
    obj->ccPeriodic2.init(4000, true);
}

void PlaceBuildingOnGrid(CTileGroup* model, _OBJECT* obj)
{
    if (!obj)
        return;
    // The entry state is kept in a local, so the model nodes run below cannot change which
    // branches are taken.
    const int16_t state = obj->sState;
    obj->lPlacedTime = g_lGameTick;
    // A building that enters complete is marked as built here; one that goes through construction
    // gets the mark in FinishConstruction.
    if (state == CMD_INIT_YOURSELF && (obj->lCmdFlags & CMDFLAG_MARKS_BUILT))
        obj->lCmdFlags |= CMDFLAG_BUILT;
    RunNode(obj, model, "c_buildgrid_insert");
    if (state == CMD_INIT_YOURSELF)
        StartInsertSequence(obj, model);
    if ((obj->lCmdFlags & CMDFLAG_JOINS_NETWORK) && (state == CMD_INIT_YOURSELF || state == CMD_INIT_BUILD) &&
        obj->sResNetworkNr == -1) {
        // The sync setting is raised for this one call and then put back to its old value, not to
        // false, so a caller that had it on keeps it on.
        const bool sync = gResNetworks.sync;
        gResNetworks.sync = true;
        gResNetworks.addObject(obj);
        gResNetworks.sync = sync;
    }
    if (state == CMD_INIT_BUILD) {
        if (!(obj->lAttrs3 & ATTR3_UNDER_CONSTRUCTION)) {
            obj->lAttrs3 |= ATTR3_UNDER_CONSTRUCTION;
            RecordAttrs3(obj);
        }
        if (const auto& placeAround = GetConstructionHooks().do_group_placeAround)
            placeAround(obj);
        // Construction starts at a quarter of the maximum, 100 of 400. The stages in
        // AdvanceConstruction bring the other three quarters through their factor 0.75.
        SetEnergy(obj, MaxEnergy(obj) / 4);
    }
    AdvanceEntryState(obj);
    SetRallyPoint(obj);
}

void AdvanceConstruction(_OBJECT* obj, CTileGroup* model)
{
    if (!obj)
        return;
    // A counter that was never started or was reset by FinishConstruction gets its one-second
    // cycle here. The count it returns is then in seconds, and a long frame can yield more than
    // one.
    if (obj->ccBuild.position == -1 || obj->ccBuild.period < 1)
        obj->ccBuild.init(1000, true);
    const int32_t seconds = obj->ccBuild.advance(g_lFrameTicks);
    if (seconds > 0 && obj->sBuildPoints != 0) {
        // The stored points tell how many builders worked each second, rounded down. Points for
        // five builder-seconds over 2 seconds count as 2 builders: four are used up, one stays for
        // later, and the gain is 1500 * 2 = 3000.
        const int32_t builders = obj->sBuildPoints / seconds / kPointsPerBuilder;
        if (builders > 0) {
            const int32_t gain = GainPerSecond(builders) * seconds;
            obj->sBuildPoints = static_cast<int16_t>(obj->sBuildPoints - kPointsPerBuilder * builders * seconds);
            if (gain > 0) {
                do_obj_addBuildStatus(gain, obj);
                ObjectGpeAdd(obj, kConstructionGpeKind, kConstructionGpeValue, 0, 0, true);
            }
        }
    }
    const int32_t buildTime = do_obj_getBuildTime(obj);
    // Without a build time there are no stages to go through: the building is done.
    if (obj->lBuildApplied == obj->lBuildTime && buildTime > 0)
        return;
    // These starting values hold for a type without a build time: it passes all stages in one step
    // and is finished below.
    int32_t newStage = kLastConstructionStage;
    int32_t oldStage = 0;
    if (buildTime > 0) {
        const float step = static_cast<float>(buildTime) / kConstructionStages;
        // The stage is the progress divided by the step, rounded down, so 2100 at a step of 1000
        // is stage 2. The limit keeps progress at or past the full build time on the last stage.
        newStage = std::min(static_cast<int32_t>(static_cast<float>(obj->lBuildTime) / step), kLastConstructionStage);
        oldStage = std::min(static_cast<int32_t>(static_cast<float>(obj->lBuildApplied) / step), kLastConstructionStage);
    }
    // The applied value catches up even when no new stage was reached. Otherwise the test above
    // would not stop the next call while no work has come in.
    obj->lBuildApplied = obj->lBuildTime;
    if (newStage <= oldStage)
        return;
    const int32_t maxEnergy = MaxEnergy(obj);
    int32_t gain = 0;
    // The sum covers each stage passed since the last step, so a jump over several loses no
    // energy. Adding 1 before the fraction is cut rounds each share up: 10.4 counts as 11.
    for (int32_t s = oldStage + 1; s <= newStage; ++s)
        gain = static_cast<int32_t>(static_cast<float>(gain) +
                                    static_cast<float>(maxEnergy) * ConstructionStageWeights()[static_cast<size_t>(s)] *
                                        0.75f +
                                    1.0f);
    // The rounding up can add more than the missing three quarters, so the maximum limits the
    // result.
    SetEnergy(obj, std::min(obj->usEnergy + gain, maxEnergy));
    if (newStage < kLastConstructionStage) {
        // One event is fired for each stage passed: going from 1 to 3 fires two. A step that
        // reaches the last stage fires none of these, but the done event in FinishConstruction.
        for (int32_t s = oldStage; s < newStage; ++s)
            do_event_fire(obj, EVENT_STAGE_PASSED, false);
        return;
    }
    FinishConstruction(obj, model);
}

void ShowFinishedConstruction(_OBJECT* obj)
{
    // Of all that FinishConstruction does, this runs one model node; state, flags and events stay
    // as they are.
    if (obj && !obj->bDead)
        do_ctrl_runNode(obj, "c_delete_bc");
}

void AddBuildPoints(_OBJECT* building, int32_t points)
{
    // The sum is formed in 32 bits and then limited, so 32000 + 1000 gives 32767.
    if (building)
        building->sBuildPoints = SaturatedShort(building->sBuildPoints + points);
}

namespace {

// A pass of PlaceGroupsAround: the building's footprint, the units around and the spots given.
struct PlaceAroundPass
{
    _ipoint centre;
    int32_t midY = 0;
    int32_t size = 0;
    // The distance handed to the free-spot search; half of it is the clearance that SpotTaken
    // keeps around units and given spots.
    int32_t step = 0;
    struct Unit
    {
        // The GroupKey of the unit, which is compared but never followed as a pointer.
        const void* group;
        _OBJECT* obj;
        int32_t x, y;
    };
    std::vector<Unit> units;
    // Spots handed out in this pass. Later groups keep away from them, although nobody has arrived
    // there yet.
    std::vector<_ipoint> given;
    // The group being placed now, whose own units do not block its spot.
    const void* moving = nullptr;
};
int16_t Short(int32_t v)
{
    // A coordinate beyond 16 bits stays far away instead of wrapping back towards the site: 40000
    // becomes 32767, not -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

bool OnSite(const PlaceAroundPass& pass, int32_t x, int32_t y)
{
    return PointInDiamond(Short(pass.centre.x), Short(pass.midY), Short(x), Short(y),
                          Short(pass.size * 2 * kDiamondHalfW), Short(pass.size * 2 * kDiamondHalfH));
}

bool SpotTaken(const PlaceAroundPass& pass, int32_t x, int32_t y)
{
    // The site itself and negative coordinates count as taken. The far edges are tested only when
    // the map has a width, so an unset map does not rule out every spot.
    if (OnSite(pass, x, y) || x < 0 || y < 0)
        return true;
    if (gMapLayers.width > 0 && (x >= gMapLayers.width || y >= gMapLayers.height))
        return true;
    // The clearance is a square and includes its edge: with a step of 96, a unit 48 away on both
    // axes blocks the spot and one 49 away on either does not.
    const int32_t half = pass.step / 2;
    auto near = [half, x, y](int32_t px, int32_t py) { return std::abs(px - x) <= half && std::abs(py - y) <= half; };
    for (const _ipoint& spot : pass.given)
        if (near(spot.x, spot.y))
            return true;
    for (const PlaceAroundPass::Unit& unit : pass.units)
        if (unit.group != pass.moving && near(unit.x, unit.y))
            return true;
    return false;
}

const void* GroupKey(const _OBJECT* obj)
{
    // A unit without a group is its own key, so two such units are never taken for one group and
    // each gets its own spot.
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    return group ? static_cast<const void*>(group) : static_cast<const void*>(obj);
}

} // namespace

void PlaceGroupsAround(_OBJECT* building, const GroupMover& move)
{
    if (!building)
        return;
    PlaceAroundPass pass;
    pass.size = GetComplexDiamondSize(building->sGroup);
    if (pass.size <= 0)
        return;
    const int32_t ax = static_cast<int32_t>(building->fX + static_cast<float>(building->sOffsetX));
    const int32_t ay = static_cast<int32_t>(building->fY + static_cast<float>(building->sOffsetY));
    pass.centre = DiamondCentre(ax, ay);
    // For an even size the middle of the diamond lies one half height above the centre cell's.
    pass.midY = pass.size % 2 == 0 ? pass.centre.y - kDiamondHalfH : pass.centre.y;
    pass.step = pass.size * kDiamondHalfW;
    // Units from the whole list are gathered, not just those on the site, because SpotTaken must
    // also see the ones standing around it. Dead, inactive or airborne objects and other classes
    // neither move nor block.
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj == building || obj->bDead || obj->bDeleteMark || (obj->lAttrs3 & ATTR3_INACTIVE) ||
            g_ItemDb.getInt(obj->sGroup, COL_CLASS) != 3 || do_obj_isAirborne(obj))
            continue;
        pass.units.push_back({GroupKey(obj), obj, static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX)),
                              static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY))});
    }
    // The first unit found on the site stands for its whole group, so a group gets one order. The
    // pointers into pass.units stay valid because nothing is added to that vector from here on.
    std::vector<const PlaceAroundPass::Unit*> standing;
    for (const PlaceAroundPass::Unit& unit : pass.units)
        if (OnSite(pass, unit.x, unit.y) &&
            std::none_of(standing.begin(), standing.end(), [&](const auto* u) { return u->group == unit.group; }))
            standing.push_back(&unit);
    if (standing.empty())
        return;
    // The free-spot search asks this pass which spots are taken.
    auto& taken = GetBuildingHooks().isCellTakenByOtherGroup;
    // The hook is shared, and its replacement refers to the local pass. The old one must be back
    // before this method returns, so a return added inside the loop would leave a reference to a
    // dead object.
    const auto saved = taken;
    taken = [&pass](const _OBJECT*, int32_t x, int32_t y) { return SpotTaken(pass, x, y); };
    for (const PlaceAroundPass::Unit* unit : standing) {
        // This must be set before the search, because SpotTaken reads it to leave out the group's
        // own units.
        pass.moving = unit->group;
        int32_t dx = 0, dy = 0;
        // A group for which no spot is found stays where it is, and the others still get their
        // turn.
        if (!do_group_placeAround(building, pass.step, dx, dy))
            continue;
        // The search gives distances from the building's plain position, so the offsets used for
        // the site's centre are not added here.
        const _ipoint spot{static_cast<int32_t>(building->fX) + dx, static_cast<int32_t>(building->fY) + dy};
        pass.given.push_back(spot);
        _OBJECT* main = unit->obj;
        // The order goes to the group's main object; if there is none or it is dead, the unit
        // found on the site takes it.
        if (const CCmdGroup* group = main->cmdGroupMembership.pCmdGroup)
            if (_OBJECT* first = CCmdGroup::getMainObject(group); first && !first->bDead)
                main = first;
        if (move)
            move(main, spot.x, spot.y);
        else
            CGroupOrders::addNewDestination(main, 0, spot.x, spot.y, -1);
    }
    taken = saved;
}

void InstallBuildingConstruction()
{
    // The builders' work of every second reaches the building here.
    GetHumanUnitHooks().addBuildPoints = AddBuildPoints;
    // The hook passes just the building, so the lambda leaves the mover at its default.
    GetConstructionHooks().do_group_placeAround = [](_OBJECT* building) { PlaceGroupsAround(building); };
    BuildingHooks& hooks = GetBuildingHooks();
    // The hook hands over the object first and the model second, the reverse of
    // PlaceBuildingOnGrid.
    hooks.ProcessBuildingInit = [](_OBJECT* obj, CTileGroup* model) { PlaceBuildingOnGrid(model, obj); };
    hooks.AdvanceConstruction = AdvanceConstruction;
    hooks.StartInsertSequence = [](_OBJECT* obj) {
        const BuildingTypeModel* m = GetBuildingTypeModel(obj->sGroup);
        StartInsertSequence(obj, m ? m->model : nullptr);
    };
}

} // namespace km
