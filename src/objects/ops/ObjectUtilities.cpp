// Small routines units, scripts, the HUD and the package execution share: recorded setters, party
// supply counters, silos, weapon lookups by operating mode, map positions, the view, the game
// pause and the unit-selection keys.
#include "objects/ops/ObjectUtilities.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "net/NetMessages.h"
#include "objects/record/Object.h"
#include "objects/ops/GroupQueries.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/PlayerInputMode.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseCommands.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace km {

// Changes and queries objects, parties, silos, the map, the minimap and the view, working on
// global tables and on hooks that may be empty. The object setters change the local field first
// and then, on the host, post the new value as a network message. Actions such as buying a rocket
// or pausing take another path on a client, which sends a request and leaves its own state alone.
// Silo queries share one search through the party's network members, and minimap clicks reuse the
// transform that places the panel. InstallObjectUtilities must run before the free-position search
// can see blocking objects.
bool gGamePaused = false;

namespace {

constexpr uint8_t OBJLONG_OWNER = 3;
constexpr uint8_t OBJLONG_ACQUIRE = 9;
constexpr int32_t REQUEST_BUY_ROCKET = 14;
constexpr int16_t COL_BUILD_TIME = 4;
constexpr int16_t COL_MODE1_WEAPON = 153;
constexpr int16_t COL_SQUAD_DPS = 346;
constexpr int16_t COL_BUILD_SPEED = 431;
constexpr int16_t COL_BUILD_SPEED_B = 432;
constexpr int32_t CMDFLAG_BUILD_SPEED_B = 1 << 9;
constexpr int32_t kFreeBlockKind = 343;
constexpr int32_t kBlockSize = 64;
constexpr int32_t kFreePosOffsets = 256;
constexpr int32_t kNearScreenMargin = 192;
constexpr int32_t kNoLinePoint = 0x7fffffff;
constexpr int16_t kSkimmerGroup = 848;
constexpr int16_t COL_CONVERSION_START = 348;
constexpr int16_t COL_CONVERSION_RESISTANCE = 468;
// The low 24 bits of the group-lock value are progress, at most 16777215; the two parties sit in
// the bits above.
constexpr uint32_t kProgressMask = 0xffffff;
constexpr int32_t kAlarmScreenBorder = 128;
constexpr float kMiniMapUnitsPerRasterPixel = 32.0f;
constexpr uint32_t kCellTinted = 0x80000;
constexpr uint32_t kCellCovered = 0x200000;

int32_t Col(int16_t row, int16_t column)
{
    return g_ItemDb.getInt(row, column);
}

int16_t NumberOf(const _OBJECT* obj)
{
    return obj ? obj->sObjNr : int16_t(-1);
}

// Does nothing except on the host, so callers need not check the role. The object must not be
// null.
void WriteObjectLong(const _OBJECT* obj, uint8_t slot, int32_t value)
{
    if (!ObjIsHost())
        return;
    net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = obj->sObjNr, .slot = slot, .value = value});
}

// One state message of the object as its own update group.
template <int16_t Id>
void WriteUpdate(const _OBJECT* obj, const NetMsg<Id>& msg)
{
    // The header names the object the next message is about, and that message may carry no number
    // of its own, as with the progress factor. The two must stay together and in this order.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(msg);
}

int16_t LocalParty()
{
    const NetServices* s = GetNetServices();
    return s ? s->localParty() : int16_t(0);
}

// Goes through the members of the party's network, not the object list, so a party with a negative
// network number has no silos. The order is that of the members hook, and it decides which silo
// FindSilo picks.
std::vector<_OBJECT*> PartySilos(int16_t party)
{
    std::vector<_OBJECT*> silos;
    auto& members = GetObjectHooks().resnet.members;
    if (!IsValidParty(party) || !members || g_Parties[party].sResNetwork < 0)
        return silos;
    for (_OBJECT* obj : members(g_Parties[party].sResNetwork))
        if (obj && obj->sGroup == kSiloGroup)
            silos.push_back(obj);
    return silos;
}

int32_t CountSilos(int16_t party, int16_t state)
{
    int32_t n = 0;
    for (const _OBJECT* s : PartySilos(party))
        n += s->sSiloState == state ? 1 : 0;
    return n;
}

_OBJECT* FindSilo(int16_t party, int16_t state)
{
    for (_OBJECT* s : PartySilos(party))
        if (s->sSiloState == state)
            return s;
    return nullptr;
}

bool InGroups(int16_t row, std::initializer_list<int16_t> groups)
{
    return std::find(groups.begin(), groups.end(), row) != groups.end();
}

bool ModeWeaponColumn(int16_t row, int16_t mode, int16_t column)
{
    const int16_t weapon = do_type_getModeWeapon(row, mode);
    // Weapon 0 means the mode has none; without this test the column would be read from row 0.
    return weapon > 0 && Col(weapon, column) != 0;
}

ObjectViewRect View()
{
    auto& get = GetObjectHooks().shell.getView;
    return get ? get() : ObjectViewRect{};
}

// The local party's objects of the row that a selection key may pick, by ascending goid so the
// key cycles the same way on every machine.
std::vector<_OBJECT*> SelectableOfRow(int16_t row, int16_t party)
{
    std::vector<_OBJECT*> kept;
    if (!gObjectList)
        return kept;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sGroup == row && obj->sParty == party && obj->bSelectable && !(obj->lAttrs3 & ATTR3_INACTIVE) &&
            !obj->bDead && !obj->bDeleteMark)
            kept.push_back(obj);
    }
    std::sort(kept.begin(), kept.end(), [](const _OBJECT* a, const _OBJECT* b) { return a->goid < b->goid; });
    return kept;
}

} // namespace

// A null owner clears the link and goes out as object number -1.
void do_obj_setOwnerLink(_OBJECT* owner, _OBJECT* obj)
{
    if (!obj)
        return;
    if (owner)
        obj->hOwner.set(owner);
    else
        obj->hOwner.clear();
    WriteObjectLong(obj, OBJLONG_OWNER, NumberOf(owner));
}

void do_obj_setProgressFactor(_OBJECT* obj, float value)
{
    if (!obj)
        return;
    obj->fProgress = value;
    if (ObjIsHost()) {
        WriteUpdate(obj, NetMsg<NETMSG_SETPROGRESSFACTOR>{.progress = value});
    }
}

void do_obj_setParent(_OBJECT* parent, _OBJECT* obj)
{
    if (!obj)
        return;
    if (parent)
        obj->hParent.set(parent);
    else
        obj->hParent.clear();
    if (ObjIsHost()) {
        // The number in this message is the parent's, -1 for none; the child is named by the
        // update header.
        WriteUpdate(obj, NetMsg<NETMSG_SETPARENT>{.objNr = NumberOf(parent)});
    }
}

void do_obj_addBuildStatus(int32_t amount, _OBJECT* obj)
{
    if (!obj)
        return;
    // Added in 64 bits and clamped, so a large amount stops at the 32-bit limits instead of
    // overflowing.
    obj->lBuildTime = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(obj->lBuildTime) + amount, INT32_MIN, INT32_MAX));
    if (ObjIsHost()) {
        // Sends the resulting total, not the amount added.
        net_post(NetMsg<NETMSG_SETCURRBUILDSTATUS>{.objNr = obj->sObjNr, .buildTime = obj->lBuildTime});
    }
}

void do_obj_setAcquireValue(int32_t value, _OBJECT* obj)
{
    // An unchanged value ends here, so repeated calls post no messages.
    if (!obj || obj->lAcquireValue == value)
        return;
    obj->lAcquireValue = value;
    WriteObjectLong(obj, OBJLONG_ACQUIRE, value);
}

void do_party_addPowerSupply(int32_t amount, int16_t party)
{
    AddPartyPowerSupply(party, amount);
}

void do_party_addSupply(int32_t amount, int16_t party)
{
    ChangePartySupply(party, amount, false);
}

void do_party_addSupplyBound(int32_t amount, int16_t party)
{
    ChangePartySupply(party, amount, true);
}

void do_party_setColor([[maybe_unused]] bool dark, int16_t party, uint32_t colour)
{
    if (!IsValidParty(party))
        return;
    // The two updates below receive only the party number, so the new colour has to be stored
    // before they run.
    SetPartyColorValue(party, colour);
    UpdatePartyColorShade(party);
    UpdatePartyColorDark(party);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_PARTYCOLORSSET>{.party = party, .colour = static_cast<uint32_t>(colour)});
    }
}

int32_t do_obj_getBuildTime(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    // The type's column is multiplied by 1000 and then divided by the speed factor if the party
    // has one: a cell of 30 with a factor of 1.5 gives 20000.
    const int64_t ms = static_cast<int64_t>(Col(obj->sGroup, COL_BUILD_TIME)) * 1000;
    float time = static_cast<float>(ms);
    if (IsValidParty(obj->sParty) && g_Parties[obj->sParty].bBuildSpeed) {
        const int16_t column = (obj->lCmdFlags & CMDFLAG_BUILD_SPEED_B) ? COL_BUILD_SPEED_B : COL_BUILD_SPEED;
        const float factor = g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, column);
        // A missing, zero or negative factor leaves the time as it is and avoids a division by
        // zero.
        if (factor > 0.0f)
            time /= factor;
    }
    // The upper bound is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as
    // a float and no longer fit the result.
    return static_cast<int32_t>(std::clamp(time, -2147483648.0f, 2147483520.0f));
}

int32_t do_party_getIdleSilos(int16_t party)
{
    return CountSilos(party, kSiloIdle);
}

int32_t do_party_getLoadedSilos(int16_t party)
{
    return CountSilos(party, kSiloLoaded);
}

int32_t do_party_countSilos(int16_t party)
{
    return static_cast<int32_t>(PartySilos(party).size());
}

_OBJECT* do_party_findIdleSilo(int16_t party)
{
    return FindSilo(party, kSiloIdle);
}

_OBJECT* do_party_findLoadedSilo(int16_t party)
{
    return FindSilo(party, kSiloLoaded);
}

// Writes the states of at most count silos and returns how many were written, so the array needs
// room for count entries. A count of zero or less writes nothing.
int32_t do_party_matchSilos(int16_t party, int16_t* states, int32_t count)
{
    int32_t n = 0;
    if (!states)
        return 0;
    for (const _OBJECT* s : PartySilos(party)) {
        if (n >= count)
            break;
        states[n++] = s->sSiloState;
    }
    return n;
}

void do_party_buySiloRocket(int16_t party)
{
    if (!IsValidParty(party))
        return;
    if (ObjIsClient()) {
        // A client only sends the request; the silo search and the payment below do not run on it.
        NetMsg<NETMSG_BUYSILOROCKET>{.party = party}.write(GetShellNet().immediate());
        return;
    }
    _OBJECT* silo = do_party_findIdleSilo(party);
    auto& pay = GetObjectHooks().resnet.payCost;
    // Payment is tried last, so a party without an idle silo is not charged, and the request below
    // is made only once the cost has been taken.
    if (!silo || !pay || !pay(party, GetTypeCost(kSiloRocketRow)))
        return;
    do_obj_callRequest(silo, nullptr, REQUEST_BUY_ROCKET, 0);
}

// The level is held within 0 to 3; a negative network or an empty hook gives 0.
int32_t do_resnet_getLoadLevel(int16_t network)
{
    auto& level = GetPartyServices().networkLoadLevel;
    return network >= 0 && level ? std::clamp(level(network), 0, 3) : 0;
}

int32_t do_party_getLoadLevel(int16_t party)
{
    return IsValidParty(party) ? do_resnet_getLoadLevel(g_Parties[party].sResNetwork) : 0;
}

bool do_resnet_changeReserve(int16_t party, int32_t kind, int32_t amount)
{
    // Clients may not change reserves, and only kinds 0, 1 and 2 reach the hook.
    if (ObjIsClient() || !IsValidParty(party) || kind < 0 || kind > 2)
        return false;
    auto& change = GetObjectHooks().resnet.changeReserve;
    return change && change(party, kind, amount);
}

int16_t do_type_getModeWeapon(int16_t row, int16_t mode)
{
    const int32_t weapon = mode == 0 ? Col(row, COL_WEAPON) : mode == 1 ? Col(row, COL_MODE1_WEAPON) : 0;
    // Negative cells become 0, meaning no weapon, and the upper limit keeps the 16-bit result from
    // wrapping: 40000 becomes 32767. Modes other than 0 and 1 also give 0.
    return static_cast<int16_t>(std::clamp(weapon, 0, 32767));
}

int16_t do_obj_getModeWeapon(const _OBJECT* obj, int16_t mode)
{
    return obj ? do_type_getModeWeapon(obj->sGroup, mode) : int16_t(0);
}

bool do_mode_isGroundWeapon(int16_t row, int16_t mode)
{
    // In mode 1 these two rows pass whatever their weapon's columns say. do_mode_isAirWeapon makes
    // the same exception, so they count for both ground and air.
    if (mode == 1 && InGroups(row, {321, 717}))
        return true;
    return ModeWeaponColumn(row, mode, 472) || ModeWeaponColumn(row, mode, 478);
}

bool do_mode_isAirWeapon(int16_t row, int16_t mode)
{
    if (mode == 1 && InGroups(row, {321, 717}))
        return true;
    return ModeWeaponColumn(row, mode, 479);
}

bool do_mode_needsRest(int16_t row, int16_t mode)
{
    const int16_t weapon = do_type_getModeWeapon(row, mode);
    const int32_t rest = weapon > 0 ? Col(weapon, 421) : 0;
    return rest == 1 || rest == 2;
}

bool do_mode_hasColumn136(int16_t row, int16_t mode)
{
    return ModeWeaponColumn(row, mode, 136);
}

bool do_mode_isSuicideGroup(int16_t row, int16_t mode)
{
    return mode == 1 && InGroups(row, {348, 472, 714, 848});
}

bool do_mode_isMode1Group(int16_t row, int16_t mode)
{
    return mode == 1 && InGroups(row, {344, 717});
}

bool do_mode_isFlyingGroup(int16_t row, int16_t mode)
{
    // The first five rows count in whatever mode is passed, 709 and 715 only in mode 1.
    return InGroups(row, {321, 350, 352, 472, 579}) || (mode == 1 && InGroups(row, {709, 715}));
}

bool do_mode_isNormalWeaponMode(int16_t row, int16_t mode)
{
    if (mode == 0)
        return InGroups(row, {2,   5,   7,   8,   13,  14,  38,  100, 321, 328, 344, 346, 347, 348,
                              350, 352, 472, 579, 707, 708, 709, 714, 716, 717, 718, 848, 853});
    if (mode == 1)
        return InGroups(row, {2, 13, 14, 321, 346, 347, 348, 709, 716, 718, 719});
    return false;
}

float do_mode_getSquadSuicideDps(int16_t mode, int32_t count, int16_t row)
{
    if (mode != 1)
        return 0.0f;
    // For this row the settings cell is a divisor and count is ignored: energy 600 with a divisor
    // of 3 gives 200. The other rows multiply their own cell by count, so 40 with 5 members also
    // gives 200.
    if (row == kSkimmerGroup) {
        const float divisor = g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_SQUAD_DPS);
        return divisor != 0.0f ? static_cast<float>(do_type_getMaxEnergy(row)) / divisor : 0.0f;
    }
    if (!InGroups(row, {348, 472, 714}))
        return 0.0f;
    return g_ItemDb.getFloat(row, COL_SQUAD_DPS) * static_cast<float>(count);
}

// Adds one step of progress to the target's group lock, creating the lock if needed. Answers 0
// when nothing could be applied, 2 when an existing lock was already full, and otherwise a mask
// with bit 0 set plus bits for the stages this step reached.
int32_t do_obj_applyTypeGpe(_OBJECT* target, const _OBJECT* converter)
{
    if (!target || !converter)
        return 0;
    const int32_t resistanceKind = Col(target->sGroup, COL_CONVERSION_RESISTANCE);
    const bool twoStage = resistanceKind == 0 || resistanceKind == 2;
    // A resistance of 3 gives a cap of 600 with two stages, 300 with one. At zero or below the cap
    // is 0, so a newly added lock is complete on its first call.
    const int64_t cap =
        static_cast<int64_t>(twoStage ? 200 : 100) * std::max(0, do_group_getResistance(target));
    const bool existed = ObjectGpeHas(target, GPE_GROUP_LOCK);
    if (!existed) {
        // The converter's party goes into bits 28-31 and the target's into bits 24-27: parties 2
        // and 5 with a start of 0 give 0x25000000.
        const uint32_t parties = (static_cast<uint32_t>(converter->sParty & 0xf) << 28) |
                                 (static_cast<uint32_t>(target->sParty & 0xf) << 24);
        const uint32_t start =
            static_cast<uint32_t>(Col(converter->sGroup, COL_CONVERSION_START)) & kProgressMask;
        if (!ObjectGpeAdd(target, GPE_GROUP_LOCK, -1, static_cast<int32_t>(parties | start), 0, true))
            return 0;
    }
    // Read back as unsigned, because a converter party of 8 or more sets the sign bit.
    const uint32_t value = static_cast<uint32_t>(ObjectGpeGetValue(target, GPE_GROUP_LOCK));
    const int64_t before = value & kProgressMask;
    // A full lock is left unwritten. A fresh one goes on even if its start value already reaches
    // the cap, so its completion bits are still reported.
    if (existed && before >= cap)
        return 2;
    const int64_t step = static_cast<int64_t>(g_ItemDb.getInt(converter->sGroup, COL_SQUAD_DPS, 0)) *
                         GetCmdGroupSize(converter);
    // The limit keeps progress out of the party bits, and a negative step cannot take it below 0.
    const int64_t after = std::clamp<int64_t>(before + step, 0, std::min<int64_t>(cap, kProgressMask));
    ObjectGpeSetValue(GPE_GROUP_LOCK, target,
                      static_cast<int32_t>((value & ~kProgressMask) | static_cast<uint32_t>(after)));
    int32_t mask = 1;
    // Only the step that crosses half the cap reports the first stage. With a cap of 600, going
    // from 250 to 350 answers 117. Reaching 600 answers 255, or 127 for a one-stage target that
    // reaches its cap.
    if (twoStage && before < cap / 2 && after >= cap / 2)
        mask |= 117;
    if (after >= cap)
        mask |= twoStage ? 0xfe : 0x7e;
    return mask;
}

// The colour is 0 whenever the answer is false.
bool do_obj_getGroundTint(const _OBJECT* obj, uint32_t& colour)
{
    colour = 0;
    _mrb& grid = gMapLayers.fineGrid;
    if (!obj || !grid.getData() || !gMapLayers.minTileSlots)
        return false;
    const float ax = obj->fX + obj->sOffsetX, ay = obj->fY + obj->sOffsetY;
    // Written as a negation so that a NaN coordinate, which fails every comparison, also leaves
    // here, before the casts to int that could not represent it.
    if (!(ax >= 0.0f && ay >= 0.0f && ax < static_cast<float>(gMapLayers.width) &&
          ay < static_cast<float>(gMapLayers.height)))
        return false;
    const int32_t x = static_cast<int32_t>(ax), y = static_cast<int32_t>(ay);
    // Checked apart from the map size, since the fine grid is indexed by its own cell counts.
    if (x / 16 >= gMapLayers.cellsX || y / 16 >= gMapLayers.cellsY)
        return false;
    const uint32_t flags = grid.cell_get(x / 16, y / 16);
    if (!(flags & kCellTinted) || (flags & kCellCovered))
        return false;
    uint16_t top = kNoMinTile;
    for (const auto& layer : gMapLayers.layers) {
        // Layer cells are 32 units wide, the fine grid's 16. The walk ends at the first empty
        // layer, so top is the last tile of the unbroken stack that starts at the first layer.
        const uint16_t number = layer->getCell(x / 32, y / 32);
        if (number == kNoMinTile)
            break;
        top = number;
    }
    const CMinTiles* table = nullptr;
    // Stops at the first tile set holding the number; with no tile at all the loop does not run
    // and table stays null.
    for (int32_t slot = 0; top != kNoMinTile && slot < kTileSetSlots && !table; ++slot)
        if (gMapLayers.minTileSlots[slot].count > 0 && gMapLayers.minTileSlots[slot].containsNumber(top))
            table = &gMapLayers.minTileSlots[slot];
    if (!table)
        return false;
    const uint32_t mean = table->meanColour(top - table->first);
    const uint32_t r = (mean >> 16) & 0xff, g = (mean >> 8) & 0xff, b = mean & 0xff;
    const uint32_t brightest = std::max({r, g, b});
    // Black has no hue to scale, and the division below needs a brightest channel above 0.
    if (brightest == 0)
        return false;
    // Stretches the colour until its brightest channel is 255 while keeping the proportions: 100,
    // 50, 25 becomes 255, 127, 63.
    auto full = [brightest](uint32_t c) { return c * 255 / brightest; };
    colour = 0xff000000u | full(r) << 16 | full(g) << 8 | full(b);
    return true;
}

// Appends to the list without clearing it, and leaves it untouched for an invalid party.
void do_party_getAttackedObjects(int16_t party, std::vector<_OBJECT*>& list)
{
    if (!IsValidParty(party) || !gPartyObjects)
        return;
    for (CObjectList::Node* node = gPartyObjects->first(); node; node = node->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        if (obj && obj->sParty == party && !obj->bDead && !obj->bDeleteMark && do_group_isUnderAttack(obj))
            list.push_back(obj);
    }
}

bool do_party_isStatChanged(int16_t party)
{
    return IsValidParty(party) && (g_Parties[party].lAlarmFlags & PARTY_ALARM_DAMAGED) != 0;
}

bool do_map_canTravel(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t row)
{
    auto& area = GetObjectHooks().shell.passGridArea;
    if (!area)
        return false;
    const bool large = Col(row, COL_FOOTPRINT) > 1;
    const int32_t a = area(x1 / 16, y1 / 16, large);
    // Two points connect when they share an area number for the type's size. The sign test keeps
    // two points that both answer -1 from counting as connected.
    return a >= 0 && a == area(x2 / 16, y2 / 16, large);
}

// Answers the type row of the live object standing at the point, or -1 for none. do_map_isFreePos
// reaches it through the mapBlockKind hook.
int32_t GetMapBlockKind(int32_t x, int32_t y)
{
    // Off the grid the opsid lookup answers cell 0's owner, which owns nothing there.
    if (!GetOpsIdGrid() || x < 0 || y < 0 || x >= gMapLayers.width || y >= gMapLayers.height)
        return -1;
    const int32_t placed = GetOpsIdAtPos(x, y);
    const _OBJECT* there = placed == kOpsIdNone ? nullptr : MainObject(placed);
    // A record freed without leaving the grid holds a stale type: it blocks nothing.
    const bool live =
        there && gObjectList && gObjectList->contains(there) && !there->bDead && !there->bDeleteMark;
    return live ? there->sGroup : -1;
}

bool do_map_isFreePos(int32_t x, int32_t y)
{
    auto& kind = GetObjectHooks().shell.mapBlockKind;
    if (!kind)
        return true;
    const int32_t k = kind(x, y);
    // Row 343 does not block; an empty hook above makes every position free.
    return k < 0 || k == kFreeBlockKind;
}

// Tries the position as given, then up to 256 spiral offsets in steps of 64. From 640, 640 an
// offset of 1, -1 tests 704, 576. On failure x and y keep their old values.
bool do_map_findFreePos(int32_t& x, int32_t& y)
{
    if (do_map_isFreePos(x, y))
        return true;
    const int32_t w = gMapLayers.width, h = gMapLayers.height;
    for (int32_t n = 0; n < kFreePosOffsets; ++n) {
        const _ipoint* offset = GetSpiralOffset(n);
        if (!offset)
            break;
        const int64_t cx = static_cast<int64_t>(x) + static_cast<int64_t>(offset->x) * kBlockSize;
        const int64_t cy = static_cast<int64_t>(y) + static_cast<int64_t>(offset->y) * kBlockSize;
        // Candidates stay at least one block from the map's edges: on a map 2048 wide, x runs from
        // 64 to 1984. The starting position is not held to this.
        if (cx < kBlockSize || cy < kBlockSize || cx > w - kBlockSize || cy > h - kBlockSize)
            continue;
        if (do_map_isFreePos(static_cast<int32_t>(cx), static_cast<int32_t>(cy))) {
            x = static_cast<int32_t>(cx);
            y = static_cast<int32_t>(cy);
            return true;
        }
    }
    return false;
}

void do_map_checkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bits, int32_t& outX, int32_t& outY)
{
    // Both outputs keep this value unless a cell with one of the bits is found, so callers can
    // tell a hit from a line that ended without one.
    outX = outY = kNoLinePoint;
    _mrb& grid = gMapLayers.fineGrid;
    if (!grid.getData())
        return;
    // Cells of the line by Bresenham's walk from the first end cell to the second.
    int32_t cx = x1 / 16, cy = y1 / 16;
    const int32_t ex = x2 / 16, ey = y2 / 16;
    const int32_t dx = std::abs(ex - cx), dy = -std::abs(ey - cy);
    const int32_t sx = cx < ex ? 1 : -1, sy = cy < ey ? 1 : -1;
    int32_t err = dx + dy;
    while (true) {
        // Leaving the grid ends the walk without a point, even if marked cells lie further along.
        if (cx < 0 || cy < 0 || cx >= gMapLayers.cellsX || cy >= gMapLayers.cellsY)
            return;
        // Tested before the end check, so the first and last cells count too. The point given is
        // the cell's centre: cell 10 gives 168.
        if (grid.cell_get(cx, cy) & bits) {
            outX = 16 * cx + 8;
            outY = 16 * cy + 8;
            return;
        }
        if (cx == ex && cy == ey)
            return;
        // Both tests use this one value, so a pass can step on both axes. From cell 0,0 to 4,2 the
        // walk visits 0,0, 1,1, 2,1, 3,2 and 4,2.
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cy += sy;
        }
    }
}

// The zoom at which the map's longer side just spans the panel, or 0 while there is no map.
// do_minimap_getTransform uses it as the lower limit.
float MiniMapFillZoom()
{
    const int32_t cells = std::max(gMapLayers.width / 32, gMapLayers.height / 32);
    return cells > 0 ? static_cast<float>(kMiniMapSize) / static_cast<float>(cells) : 0.0f;
}

namespace {

// One axis of the panel's origin: a map narrower than the panel is centred in it, a wider one
// follows the screen's centre and stays inside the map.
int32_t MiniMapOrigin(int32_t scroll, int32_t screen, int32_t extent, int32_t map)
{
    // The origin is negative here: a map of 4096 in an extent of 8192 starts at -2048, leaving
    // equal margins.
    if (map < extent)
        return (map - extent) / 2;
    // With scroll 1000, a screen of 800 and an extent of 2048 the origin is 376, which puts both
    // centres at 1400.
    return std::clamp(scroll + (screen - extent) / 2, 0, map + 1 - extent);
}

} // namespace

MiniMapTransform do_minimap_getTransform()
{
    MiniMapTransform t;
    // The wheel keeps the zoom positive; a broken value shows the raster as it is.
    const float asked = fMiniMapZoom > 0.0f && std::isfinite(fMiniMapZoom) ? fMiniMapZoom : 1.0f;
    const float zoom = std::max(asked, MiniMapFillZoom());
    t.unitsPerPixel = kMiniMapUnitsPerRasterPixel / zoom;
    const int32_t extent = ClampedInt(static_cast<float>(kMiniMapSize) * t.unitsPerPixel);
    const ObjectViewRect view = View();
    t.originX = MiniMapOrigin(view.x, view.w, extent, gMapLayers.width);
    t.originY = MiniMapOrigin(view.y, view.h, extent, gMapLayers.height);
    return t;
}

bool do_minimap_toMapPos(int32_t x, int32_t y, int32_t& mapX, int32_t& mapY)
{
    if (x < 0 || y < 0 || x >= kMiniMapSize || y >= kMiniMapSize)
        return false;
    const MiniMapTransform t = do_minimap_getTransform();
    const int32_t px = t.originX + ClampedInt(static_cast<float>(x) * t.unitsPerPixel);
    const int32_t py = t.originY + ClampedInt(static_cast<float>(y) * t.unitsPerPixel);
    // A pixel in the margin around a centred map is pulled to the nearest map edge: a position of
    // -2048 becomes 0.
    mapX = std::clamp(px, 0, std::max(gMapLayers.width - 1, 0));
    mapY = std::clamp(py, 0, std::max(gMapLayers.height - 1, 0));
    return true;
}

void do_view_centerOn(int32_t x, int32_t y)
{
    auto& set = GetObjectHooks().shell.setViewOrigin;
    if (!set)
        return;
    const ObjectViewRect view = View();
    // The map in whole 16-unit cells.
    const int32_t mapW = gMapLayers.cellsX * 16, mapH = gMapLayers.cellsY * 16;
    set(CentredViewOrigin(x, view.w, mapW), CentredViewOrigin(y, view.h, mapH));
}

bool do_view_isNearScreen(int32_t x, int32_t y)
{
    const ObjectViewRect v = View();
    return x >= v.x - kNearScreenMargin && x < v.x + v.w + kNearScreenMargin && y >= v.y - kNearScreenMargin &&
           y < v.y + v.h + kNearScreenMargin;
}

void do_game_setPause(bool pause)
{
    const int16_t flag = pause ? 1 : 0;
    if (ObjIsClient() || ObjIsHost()) {
        ShellNetServices& net = GetShellNet();
        // Host and client both send the wish, but only the host gives the game tick; a client
        // sends 0.
        NetMsg<NETMSG_PAUSEGAME>{.player = static_cast<int16_t>(LocalPlayerIndex()),
                                 .paused = flag,
                                 .tick = ObjIsHost() ? g_lGameTick : 0}
            .write(net.immediate());
        net.sendImmediatePackage();
    }
    // A client's own flag does not change here, so the panel and clock below still follow its old
    // state.
    if (!ObjIsClient())
        gGamePaused = pause;
    const ObjectShellHooks& shell = GetObjectHooks().shell;
    if (shell.setPausePanel)
        shell.setPausePanel(!gGamePaused);
    // While a script holds the clock g_bPaused is left alone, so ending the pause does not release
    // the script's hold.
    if (!(shell.clockHeldByScript && shell.clockHeldByScript()))
        g_bPaused = gGamePaused;
}

void InstallObjectUtilities()
{
    GetObjectHooks().shell.mapBlockKind = GetMapBlockKind;
    // The hook passes a non-const object, so a lambda adapts the call.
    GetObjectHooks().later.do_obj_getGroundTint = [](_OBJECT* obj, uint32_t& colour) {
        return do_obj_getGroundTint(obj, colour);
    };
    GetPartyServices().attackedObjects = [](int16_t party) {
        std::vector<_OBJECT*> objects;
        do_party_getAttackedObjects(party, objects);
        std::vector<AttackedObject> attacked;
        attacked.reserve(objects.size());
        // Each object is reduced to its type row and whether it lies on the screen widened by 128.
        for (const _OBJECT* obj : objects)
            attacked.push_back({obj->sGroup, do_obj_isOnScreen(obj, 0, kAlarmScreenBorder)});
        return attacked;
    };
}

// Keys 601 to 606 choose the line and races 1 to 3 the column: key 602 with race 2 gives row 324.
// The answer 0 means no selection, as for key 606 with race 1.
int16_t SelectionKeyRow(int32_t key, int16_t race)
{
    static const int16_t kRows[6][3] = {
        {33, 331, 683}, {1, 324, 687}, {16, 336, 710}, {18, 337, 712}, {22, 338, 711}, {0, 421, 997},
    };
    if (key < 601 || key > 606 || race < 1 || race > 3)
        return 0;
    return kRows[key - 601][race - 1];
}

void do_sel_keyCommand(int32_t key)
{
    const int16_t party = LocalParty();
    if (!IsValidParty(party))
        return;
    const int16_t row = SelectionKeyRow(key, g_Parties[party].sRace);
    if (row == 0)
        return;
    const std::vector<_OBJECT*> kept = SelectableOfRow(row, party);
    if (kept.empty())
        return;
    const ObjectShellHooks& shell = GetObjectHooks().shell;
    auto& selectionList = GetObjectHooks().later.selectionList;
    CObjectList* selection = selectionList ? selectionList() : nullptr;
    _OBJECT* current = selection && selection->first() ? static_cast<_OBJECT*>(selection->first()->pObj) : nullptr;
    _OBJECT* next = kept.front();
    const bool cycling = current && current->sGroup == row;
    if (cycling) {
        // With A, B and C kept, B leads to C and C wraps round to A. A current object that is no
        // longer selectable also leads to the first.
        auto at = std::find(kept.begin(), kept.end(), current);
        if (at != kept.end() && at + 1 != kept.end())
            next = *(at + 1);
    }
    if (shell.HandleObjectClick)
        shell.HandleObjectClick(next, 0, 2);
    const int32_t x = static_cast<int32_t>(next->fX), y = static_cast<int32_t>(next->fY);
    // The first press on a row goes through the CenterView hook; later presses, while that row is
    // selected, set the view's origin directly.
    if (!cycling) {
        if (shell.CenterView)
            shell.CenterView(x, y, gMapLayers.width, gMapLayers.height);
    } else if (shell.setViewOrigin) {
        const ObjectViewRect view = View();
        shell.setViewOrigin(CentredViewOrigin(x, view.w, gMapLayers.width), CentredViewOrigin(y, view.h, gMapLayers.height));
    }
}

} // namespace km
