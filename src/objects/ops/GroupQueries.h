// An object together with its command group: the queries scripts, the info panel and the command
// executor ask (size, commander, centre, energy, attack, relations, progress) and the small
// per-object queries beside them. "The group" is the group list in list order, or the object
// alone without one.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

struct _OBJECT;

// Columns and settings the group queries read.
constexpr int16_t COL_SLOT_SPACING = 26;
constexpr int16_t COL_REGEN_AMOUNT = 28;
constexpr int16_t COL_JOINABLE_TYPES = 125;
constexpr int16_t COL_FORMATION_DEPTH = 441;
constexpr int16_t COL_GROUP_CAPACITY = 445;
constexpr int16_t COL_UNIT_CLASS = 415;
constexpr int16_t COL_AIR_HEIGHTS = 416; // of the settings row: values 0 and 1
constexpr int16_t COL_REGEN_MODE = 468;
constexpr int32_t kFightingAgeMs = 8000;
constexpr int32_t ATTR3_AI_MODE = 0x1c;
constexpr int32_t ATTR3_AI_OPTION = 1 << 25;
constexpr int32_t ATTR4_FLAG26 = 1 << 26;
constexpr uint32_t ATTR4_CONVERTED = 1u << 31;
constexpr int32_t kGpeConversion = -128;
constexpr int32_t kGpeBuildProgress = -127;

// The members of the object's group in list order (the object alone without a list).
std::vector<_OBJECT*> GroupMembers(_OBJECT* obj);
// The live member of the object's group nearest to the other object (the first of equal ones);
// the object itself without a group.
_OBJECT* do_group_findNearestMember(_OBJECT* obj, const _OBJECT* other);

int32_t do_group_getMemberCount(const _OBJECT* obj);
int32_t do_group_getSize(const _OBJECT* obj);
bool do_group_hasCommander(const _OBJECT* obj);
int16_t do_group_getMainGroup(const _OBJECT* obj);
bool do_group_isFormationType(const _OBJECT* obj);
int32_t do_group_getRowLength(const _OBJECT* obj);
int32_t do_group_getFormationDepth(const _OBJECT* obj);
int32_t do_group_getFormationExtent(const _OBJECT* obj);
bool do_group_isMoving(const _OBJECT* obj);
bool do_group_allSettled(const _OBJECT* obj);
// The members' mean screen point; a formation type asks its formation for the centre of its front.
void do_group_getCenter(const _OBJECT* obj, int32_t& x, int32_t& y);
void do_group_getLastDestination(const _OBJECT* obj, int32_t& x, int32_t& y);
int32_t do_group_getEnergy(const _OBJECT* obj);
int32_t do_group_getMaxEnergy(const _OBJECT* obj);
// 1 - the product of the members' energy shares; a member whose type has no maximum counts as
// unharmed.
float do_group_getDesolationFactor(const _OBJECT* obj);
float do_group_getFightingFactor(const _OBJECT* obj);
int32_t do_group_getResistance(const _OBJECT* obj);
// The last attack on the group (without a group record: the object's last hit) lies within the
// settings' attack memory.
bool do_group_isUnderAttack(const _OBJECT* obj);
bool do_group_anyMemberFlag26(const _OBJECT* obj);
bool do_group_anyFlagged(const _OBJECT* obj);
int32_t do_obj_getUnitClass(const _OBJECT* obj);

bool do_obj_isActive(const _OBJECT* obj);
bool do_obj_isAtRest(const _OBJECT* obj);
int32_t do_obj_getTeamCode(const _OBJECT* obj);
// How b may pair with a's group: 2 a commander takes b, -1 no, -2 full, 1 joins with count more,
// 0 joins whole; commanders gets how many commanders the two have.
int32_t do_obj_getRelation(const _OBJECT* a, const _OBJECT* b, int32_t* count, int32_t* commanders);
bool do_obj_isConvertedByParty(const _OBJECT* obj, int16_t party);
float do_obj_getBuildProgress(const _OBJECT* obj);
// The conversion value over the group's resistance x 100: up to 1, and the part above 1 (up to 2).
// A resistance of 0 is converted completely by any value above 0.
float do_obj_getConversionProgress(const _OBJECT* obj);
float do_obj_getConversionProgressB(const _OBJECT* obj);
// Under construction: the owner's progress, else the time spent over the type's build time (a
// build time of 0 is done); 1 otherwise.
float do_obj_getBuildFraction(const _OBJECT* obj);
bool do_obj_hasLinkOrYoung(const _OBJECT* obj);
bool do_cmd_isBusy(const _OBJECT* obj);
int32_t do_obj_getAttr399(const _OBJECT* obj);
uint32_t do_cg_getModeBits(const _OBJECT* obj);
void do_cg_clearModeBits(_OBJECT* obj);
// Mode bits from the group's leader when its type row is 351 (its counter 1: 1, 2 or 3).
void do_cg_takeModeFromTarget(_OBJECT* obj);

// Fills the group seams of the default tick and the command executor.
void InstallGroupRoutines();

} // namespace km
