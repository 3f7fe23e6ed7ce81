// The default object operations: killing an object and unhooking it from every registry, placing
// it, flags, geometry, visibility fades, frame-animation channels, group clusters and micro AI,
// and the predicates units and scripts ask.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace km {

class CObjectList;
class CObjectSet;

constexpr int32_t EVENT_DEATH = 295;
constexpr int32_t ATTR4_GPE4_BIT = 1 << 28;
constexpr int32_t ATTR3_KEEP_GROUP_BIT2 = 1 << 7;
constexpr int16_t kAnimChannels = 4;
constexpr int16_t kClusterDistance = 256;

// Pieces of higher rooms and folders the operations reach through a seam; an empty entry leaves
// that piece out.
// Filled by InstallEffectActions (objects/effects/EffectActions.cpp), InstallObjectFogQueries
// (objects/tick/ObjectProcess.cpp), InstallObjectSounds (objects/effects/ObjectSounds.cpp),
// InstallDefaultTick (units/DefaultTickBinding.cpp), InstallBuildingComplexes (units/BuildingComplex.cpp).
struct ObjectOpsHooks
{
    std::function<void(_OBJECT* obj, int16_t column)> playUnitVoice;
    std::function<bool(_OBJECT* obj)> do_obj_isFirstSquadObject;
    // The member nearest to the group's reference cell, searched from the list's first member.
    std::function<_OBJECT*(CObjectList* groupList)> do_group_findCentreMember;
    // Buildings take their tile layer out of the map.
    std::function<void(_OBJECT* obj, int32_t layer)> do_model_stopLayerAnim;
    // A module building complex is replaced (host and single player); false when refused.
    std::function<bool(_OBJECT* obj, int16_t group)> upgradeBuildingComplex;
    // The local party sees the object (fades).
    std::function<bool(const _OBJECT* obj)> seenByLocalParty;
    // Fading is switched off (debug console); the debug view shows every object.
    std::function<bool()> fadingOff;
    std::function<bool()> debugShowAll;
    // The fog-of-war map of the local party covers the map point.
    std::function<bool(int32_t x, int32_t y, bool& covered)> localFogCovers;
};
ObjectOpsHooks& GetObjectOpsHooks();

// Removal.
void do_obj_kill(_OBJECT* obj, bool silent);
// Placement and flags.
void do_obj_setPosition(_OBJECT* obj, int32_t x, int32_t y);
void do_obj_setAttr3Bit8(_OBJECT* obj, bool on);
void do_obj_setSelectable(_OBJECT* obj, int32_t value);
// False when the object is not operational or the replacement is refused; a client's request
// counts as taken.
bool do_obj_upgradeSlot(_OBJECT* obj, int16_t group);

// Geometry.
bool do_obj_isOnScreen(const _OBJECT* obj, int32_t lift, int32_t border);
bool do_obj_isInRect(const _OBJECT* obj, const int32_t rect[4], int32_t margin);
bool do_point_isOnScreen(int32_t x, int32_t y, int32_t margin);
float do_obj_getDistance(const _OBJECT* a, const _OBJECT* b);
float do_obj_getScreenY(const _OBJECT* obj);
float do_obj_getX(const _OBJECT* obj);
float do_obj_getPosX(const _OBJECT* obj);
float do_obj_getY(const _OBJECT* obj);
// The object's screen rectangle (left, top, right, bottom; view coordinates): a selectable
// object's last drawn rectangle, or while it has none a square of sSize around its point lifted
// by its height; any other object a square of at least 10; widened by column 395 [0] on the
// left and right and [1] above and below.
void do_obj_getScreenRect(const _OBJECT* obj, int32_t rect[4]);
// Where the pointer's y lies in that rectangle, as a share of its height from the top; 0 for an
// empty rectangle.
float do_obj_getRectRelY(const _OBJECT* obj);
// The direction vector a peer sent; a vector that is not finite leaves the old one.
void do_obj_setDirVector(_OBJECT* obj, float x, float y);
// The normalised sum of the members' drive directions (the object's own without a group).
void do_group_getHeading(const _OBJECT* obj, float& x, float& y);

// Visibility fades (fFogFade within 0..1).
void do_obj_updateFade(_OBJECT* obj);
void do_fog_fadeObject(_OBJECT* obj);
void do_fog_fadeWithParent(_OBJECT* obj);

// Frame-animation channels 0-3 (3 is the fifth record); a channel outside does nothing.
void do_anim_start(_OBJECT* obj, int32_t channel, int16_t start, int16_t end, int16_t speed, int16_t mode, bool send);
void do_anim_init(_OBJECT* obj, int32_t channel, int16_t frame);

// Clusters: members within 256 of each other linked; sets[i] gets cluster i's members. Answers the
// number of clusters.
int32_t do_group_buildClusters(_OBJECT* obj, std::vector<std::vector<_OBJECT*>>& clusters);
// The n-th largest cluster (0 the largest; of equal sizes the one numbered last counts larger);
// false for an n beyond them.
bool do_group_getNthCluster(_OBJECT* obj, int32_t n, CObjectSet* out);

// Micro AI of the object's command group.
void do_group_enableMicroAi(_OBJECT* obj, int32_t period, int32_t alternative);
void do_group_disableMicroAi(_OBJECT* obj);
int32_t do_group_getMicroAiMode(const _OBJECT* obj);
// A member aims at a live object or fired within the last 8000 ms.
bool do_group_isEngaged(const _OBJECT* obj);

// Predicates.
bool do_obj_isOperatable(const _OBJECT* obj);
bool do_obj_isIdle(const _OBJECT* obj);
bool do_obj_isHeld(const _OBJECT* obj);
bool do_obj_needsRepair(const _OBJECT* obj);
bool do_obj_isOnPartyNetwork(const _OBJECT* obj);
// sOperatingMode in AI modes 0, 5 and 6 (lAttrs3 bits 2-4), else -1.
int16_t do_ai_getOperatingMode(const _OBJECT* obj);
bool do_obj_isClass4or5(const _OBJECT* obj);
bool do_gpe_hasKind6(const _OBJECT* obj);
bool do_obj_canUpgradeModuleTo(const _OBJECT* obj, int16_t group);

} // namespace km
