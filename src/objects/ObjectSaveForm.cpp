// The field tables of the object model's save-game blocks.
#include "objects/ObjectSaveForm.h"

#include "kmgen_lib/StoredRecord.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectType.h"

#include <cstring>

namespace km {

namespace {

using namespace km::rec;

// Turns objects, their paths, build lists, leader factors, command groups and object lists into
// the bytes of save-game blocks and back. Each table names fields in their stored order and serves
// both append and read, so the two directions stay in step. An object's pointers are not stored as
// such: they travel as keys that the caller supplies on writing and gets back on reading. Objects
// and command groups are stored in stages, later tables behind earlier ones, and the block's size
// tells the reader which stages are present. The static asserts pin sizes, but not the order of
// fields.
constexpr auto kHandle = record<CObjHandle>("CObjHandle", field("sObjNr", &CObjHandle::sObjNr), pad<2>(),
                                            field("uid", &CObjHandle::uid));
// The two filler bytes after sObjNr are part of the stored handle. Every table that nests a handle
// depends on this size.
static_assert(kHandle.size == CObjHandle::kStoredSize);

// The spare byte is stored like the other fields; leaving it out would shift sInterval and break
// the 16 bytes checked below.
constexpr auto kEffectSlot = record<_OBJECT_EFFECT_SLOT>(
    "_OBJECT_EFFECT_SLOT", field("lTime", &_OBJECT_EFFECT_SLOT::lTime), field("lAccum", &_OBJECT_EFFECT_SLOT::lAccum),
    field("lValue", &_OBJECT_EFFECT_SLOT::lValue), field("bKind", &_OBJECT_EFFECT_SLOT::bKind),
    field("bSpare", &_OBJECT_EFFECT_SLOT::bSpare), field("sInterval", &_OBJECT_EFFECT_SLOT::sInterval));
static_assert(kEffectSlot.size == 16);

// The two flags are stored as one byte each, whatever their type in memory, which keeps the
// counter at 12 bytes.
constexpr auto kCounter = record<_cyclicCounter>(
    "_cyclicCounter", field("period", &_cyclicCounter::period), field("position", &_cyclicCounter::position),
    as<uint8_t>("looped", &_cyclicCounter::looped), as<uint8_t>("paused", &_cyclicCounter::paused),
    field("wraps", &_cyclicCounter::wraps));
static_assert(kCounter.size == 12);

// The ends are stored axis by axis, x1 and x2 before y1 and y2, and the heights come last.
// Reordering them point by point would keep the size, pass the assert and still misread existing
// saves.
constexpr auto kLine = record<CLine3D>("CLine3D", field("x1", &CLine3D::x1), field("x2", &CLine3D::x2),
                                       field("y1", &CLine3D::y1), field("y2", &CLine3D::y2),
                                       field("ix", &CLine3D::ix), field("iy", &CLine3D::iy),
                                       field("z1", &CLine3D::z1), field("z2", &CLine3D::z2));
static_assert(kLine.size == 32);

// Only a channel's mode has a place among the object's first fields. The rest of the channel
// follows in kAnimRest at the end of the block.
constexpr auto kAnim = record<_DOANIM>("_DOANIM", field("mode", &_DOANIM::mode));

// The membership's list pointer is absent here: it goes out as the memberList key under the label
// pCmdGroupList.
constexpr auto kMembership = record<CCmdGroupMembership>(
    "CCmdGroupMembership", field("sCmdState", &CCmdGroupMembership::sCmdState),
    field("sFormationCol", &CCmdGroupMembership::sFormationCol),
    field("sFormationRow", &CCmdGroupMembership::sFormationRow),
    field("sFormationDir", &CCmdGroupMembership::sFormationDir));

// The record's own fields in their order. The pointer slots follow in kObjectLinks.
constexpr auto kObjectFields = record<_OBJECT>(
    "_OBJECT", field("sObjNr", &_OBJECT::sObjNr), field("sHostObjNr", &_OBJECT::sHostObjNr),
    field("sGroup", &_OBJECT::sGroup), field("sParty", &_OBJECT::sParty), field("sOrigParty", &_OBJECT::sOrigParty),
    field("sLockParty", &_OBJECT::sLockParty), field("goid", &_OBJECT::goid), field("pCmdOwner", &_OBJECT::pCmdOwner),
    field("uid", &_OBJECT::uid), field("sRandom", &_OBJECT::sRandom), field("clrOverride", &_OBJECT::clrOverride),
    field("lSightPhase", &_OBJECT::lSightPhase), field("sGroupIndex", &_OBJECT::sGroupIndex),
    field("sFormationSlotKind", &_OBJECT::sFormationSlotKind), field("sFormationSlot", &_OBJECT::sFormationSlot),
    field("sPendingCmdSteps", &_OBJECT::sPendingCmdSteps), field("sCurrentWeapon", &_OBJECT::sCurrentWeapon),
    field("sTopSpeed", &_OBJECT::sTopSpeed), field("sOperatingMode", &_OBJECT::sOperatingMode),
    field("sResNetworkNr", &_OBJECT::sResNetworkNr), field("sSightRange", &_OBJECT::sSightRange),
    field("sOrigGroup", &_OBJECT::sOrigGroup), field("sAimTurnTime", &_OBJECT::sAimTurnTime),
    field("sDriveTurnTime", &_OBJECT::sDriveTurnTime), field("sBlockingObjNr", &_OBJECT::sBlockingObjNr),
    field("rcScreen", &_OBJECT::rcScreen), field("lFlags", &_OBJECT::lFlags), field("lCmdFlags", &_OBJECT::lCmdFlags),
    field("lAttrs3", &_OBJECT::lAttrs3), field("lAttrs4", &_OBJECT::lAttrs4), field("lNetFlags", &_OBJECT::lNetFlags),
    field("clrTint", &_OBJECT::clrTint), field("lAcquireValue", &_OBJECT::lAcquireValue),
    field("lRouteTicketTime", &_OBJECT::lRouteTicketTime), field("lRouteTicketKind", &_OBJECT::lRouteTicketKind),
    field("sSize", &_OBJECT::sSize), field("sSize2", &_OBJECT::sSize2), field("sOffsetX", &_OBJECT::sOffsetX),
    field("sOffsetY", &_OBJECT::sOffsetY), field("fFogFade", &_OBJECT::fFogFade),
    field("fAimHeightDiff", &_OBJECT::fAimHeightDiff), field("ptDestination", &_OBJECT::ptDestination),
    field("ptWaypoint", &_OBJECT::ptWaypoint), field("afProbeDamage", &_OBJECT::afProbeDamage),
    field("lAccumTime", &_OBJECT::lAccumTime), field("sFireSeq", &_OBJECT::sFireSeq),
    nested("hTarget", &_OBJECT::hTarget, kHandle), nested("hBuildTarget", &_OBJECT::hBuildTarget, kHandle),
    nested("hWork", &_OBJECT::hWork, kHandle), nested("hWorkNext", &_OBJECT::hWorkNext, kHandle),
    nested("hStation", &_OBJECT::hStation, kHandle), nested("hParent", &_OBJECT::hParent, kHandle),
    nested("hOwner", &_OBJECT::hOwner, kHandle), field("fSpeed", &_OBJECT::fSpeed),
    field("fNormalSpeed", &_OBJECT::fNormalSpeed), field("fGpeBoost", &_OBJECT::fGpeBoost),
    field("fSpeedLimitAvoid", &_OBJECT::fSpeedLimitAvoid), field("fSpeedLimitRoute", &_OBJECT::fSpeedLimitRoute),
    field("fProgress", &_OBJECT::fProgress), field("sFireSlot", &_OBJECT::sFireSlot), field("sState", &_OBJECT::sState),
    field("sStateB", &_OBJECT::sStateB), field("sSyncedState", &_OBJECT::sSyncedState),
    field("fWaitTime", &_OBJECT::fWaitTime), field("sCnt", &_OBJECT::sCnt), field("sJobValue", &_OBJECT::sJobValue),
    nestedArray("aStatusEffects", &_OBJECT::aStatusEffects, kEffectSlot),
    field("sActionMode", &_OBJECT::sActionMode), field("sActionModeSaved", &_OBJECT::sActionModeSaved),
    field("sActionModePrev", &_OBJECT::sActionModePrev), field("lActionModeDuration", &_OBJECT::lActionModeDuration),
    field("lActionModeElapsed", &_OBJECT::lActionModeElapsed), field("sSiloState", &_OBJECT::sSiloState),
    field("lTargetedByCount", &_OBJECT::lTargetedByCount), field("lSortScore", &_OBJECT::lSortScore),
    field("lRouteQueueMark", &_OBJECT::lRouteQueueMark), field("lRouteQueueOrder", &_OBJECT::lRouteQueueOrder),
    field("szCType", &_OBJECT::szCType), nestedArray("anims", &_OBJECT::anims, kAnim),
    field("sLayerFrame", &_OBJECT::sLayerFrame), field("sBuildStage", &_OBJECT::sBuildStage),
    field("sChanState", &_OBJECT::sChanState), field("sChanByMove", &_OBJECT::sChanByMove),
    field("sChanDirMode", &_OBJECT::sChanDirMode), field("sAnimWait", &_OBJECT::sAnimWait),
    field("fChanX", &_OBJECT::fChanX), field("fChanY", &_OBJECT::fChanY), field("fChanZ", &_OBJECT::fChanZ),
    nestedArray("timers", &_OBJECT::timers, kCounter), field("aEmitFlag", &_OBJECT::aEmitFlag),
    nestedArray("aEmitCounter", &_OBJECT::aEmitCounter, kCounter), field("aEmitTrailCarry", &_OBJECT::aEmitTrailCarry),
    field("aPemFlag", &_OBJECT::aPemFlag), nestedArray("aPemCounter", &_OBJECT::aPemCounter, kCounter),
    field("aPemTrailCarry", &_OBJECT::aPemTrailCarry), field("sDmeCol", &_OBJECT::sDmeCol),
    field("sDmeRow", &_OBJECT::sDmeRow), nested("dmeTimer", &_OBJECT::dmeTimer, kCounter),
    field("sAnimState", &_OBJECT::sAnimState), field("sLoaded", &_OBJECT::sLoaded),
    field("sLastTargetNr", &_OBJECT::sLastTargetNr), field("lEffectBits", &_OBJECT::lEffectBits),
    field("lReloadTime", &_OBJECT::lReloadTime), field("lReloadTimeB", &_OBJECT::lReloadTimeB),
    field("lRandomPhase", &_OBJECT::lRandomPhase), field("lGroupTimeOffset", &_OBJECT::lGroupTimeOffset),
    field("lAge", &_OBJECT::lAge), field("lGroupTime", &_OBJECT::lGroupTime), field("sHealLeft", &_OBJECT::sHealLeft),
    field("sHealStep", &_OBJECT::sHealStep), field("lBuildTime", &_OBJECT::lBuildTime),
    nested("lnMove", &_OBJECT::lnMove, kLine), nested("lnMoveIso", &_OBJECT::lnMoveIso, kLine),
    field("fMoveRest", &_OBJECT::fMoveRest), field("fX", &_OBJECT::fX), field("fY", &_OBJECT::fY),
    field("vDir", &_OBJECT::vDir), field("sSectorX", &_OBJECT::sSectorX), field("sSectorY", &_OBJECT::sSectorY),
    field("fHeight", &_OBJECT::fHeight), field("bSelectable", &_OBJECT::bSelectable),
    field("bSelected", &_OBJECT::bSelected), field("bHighlighted", &_OBJECT::bHighlighted),
    field("bDeleteMark", &_OBJECT::bDeleteMark), field("bDead", &_OBJECT::bDead),
    field("lLastHitTick", &_OBJECT::lLastHitTick), field("lRegenTime", &_OBJECT::lRegenTime),
    field("bVisibleTo", &_OBJECT::bVisibleTo), field("sRevealedTo", &_OBJECT::sRevealedTo),
    field("sAimedOnByPP", &_OBJECT::sAimedOnByPP), field("sFootprintW", &_OBJECT::sFootprintW),
    field("sFootprintH", &_OBJECT::sFootprintH), field("sObjHeight", &_OBJECT::sObjHeight),
    field("sObjHeightWanted", &_OBJECT::sObjHeightWanted), field("sHeightDrawOffset", &_OBJECT::sHeightDrawOffset),
    field("lHeightTime", &_OBJECT::lHeightTime), field("fCorrX", &_OBJECT::fCorrX), field("fCorrY", &_OBJECT::fCorrY),
    field("bEmergeProgress", &_OBJECT::bEmergeProgress), field("lEmergeTime", &_OBJECT::lEmergeTime),
    nested("ccPeriodic1", &_OBJECT::ccPeriodic1, kCounter), nested("ccPeriodic2", &_OBJECT::ccPeriodic2, kCounter),
    field("sTypeParam", &_OBJECT::sTypeParam), field("sBuildParam", &_OBJECT::sBuildParam),
    field("sBuildExtra", &_OBJECT::sBuildExtra), field("lStateTime", &_OBJECT::lStateTime),
    field("lPlacedTime", &_OBJECT::lPlacedTime), field("lAnimTime", &_OBJECT::lAnimTime), field("lSmokeTime", &_OBJECT::lSmokeTime),
    field("sAnimFrame", &_OBJECT::sAnimFrame), field("sAnimMode", &_OBJECT::sAnimMode),
    field("sAnimFirst", &_OBJECT::sAnimFirst), field("sAnimLast", &_OBJECT::sAnimLast),
    field("sAnimPeriod", &_OBJECT::sAnimPeriod), field("sAnimStep", &_OBJECT::sAnimStep),
    field("usEnergy", &_OBJECT::usEnergy), field("sShownEnergy", &_OBJECT::sShownEnergy),
    field("usMaxEnergy", &_OBJECT::usMaxEnergy), field("sDDir", &_OBJECT::sDDir), field("sDDWanted", &_OBJECT::sDDWanted),
    field("sADir", &_OBJECT::sADir), field("sADWanted", &_OBJECT::sADWanted),
    field("sDDWantedHost", &_OBJECT::sDDWantedHost), field("sCellPosX", &_OBJECT::sCellPosX),
    field("sCellPosY", &_OBJECT::sCellPosY), field("sSightShift", &_OBJECT::sSightShift),
    field("hExitPoint", &_OBJECT::hExitPoint), nested("hExitLink", &_OBJECT::hExitLink, kHandle),
    field("sPathPointsStored", &_OBJECT::sPathPointsStored), field("sPathPoints", &_OBJECT::sPathPoints),
    nested("cmdGroupMembership", &_OBJECT::cmdGroupMembership, kMembership),
    field("sCircleCount", &_OBJECT::sCircleCount), nested("hAimedOn", &_OBJECT::hAimedOn, kHandle),
    field("sAimedOnGroup", &_OBJECT::sAimedOnGroup), field("sMuzzleIndex", &_OBJECT::sMuzzleIndex),
    field("lLoadTime", &_OBJECT::lLoadTime), field("lFurtherTime", &_OBJECT::lFurtherTime),
    field("lDamageFlags", &_OBJECT::lDamageFlags), field("lDamageRecord", &_OBJECT::lDamageRecord),
    field("fAimX", &_OBJECT::fAimX), field("fAimY2", &_OBJECT::fAimY2), field("fAimHeight", &_OBJECT::fAimHeight),
    field("fAimTime", &_OBJECT::fAimTime), field("sObjNrCopy", &_OBJECT::sObjNrCopy),
    field("fShotStart", &_OBJECT::fShotStart), field("fShotDir", &_OBJECT::fShotDir),
    field("fShotArc", &_OBJECT::fShotArc), field("fShotStartHeightCopy", &_OBJECT::fShotStartHeightCopy),
    field("fShotDirZCopy", &_OBJECT::fShotDirZCopy), field("fShotHeight", &_OBJECT::fShotHeight),
    field("fFlightPos", &_OBJECT::fFlightPos), field("fFlightVel", &_OBJECT::fFlightVel),
    field("fLineStart", &_OBJECT::fLineStart), field("fFlown", &_OBJECT::fFlown),
    field("fFlightSpeed", &_OBJECT::fFlightSpeed), field("fFlightAccel", &_OBJECT::fFlightAccel),
    field("fGravity", &_OBJECT::fGravity), field("fBounce", &_OBJECT::fBounce),
    field("fTurnDistance", &_OBJECT::fTurnDistance), field("lLifeMs", &_OBJECT::lLifeMs),
    field("lElapsedMs", &_OBJECT::lElapsedMs), field("sBounceSpread", &_OBJECT::sBounceSpread),
    field("bDescending", &_OBJECT::bDescending), field("bLanded", &_OBJECT::bLanded),
    field("bStopOnGround", &_OBJECT::bStopOnGround), field("bPendingShotMark", &_OBJECT::bPendingShotMark),
    field("sHitCount", &_OBJECT::sHitCount), field("sHitValue", &_OBJECT::sHitValue),
    field("sPierce", &_OBJECT::sPierce), field("lScanTime", &_OBJECT::lScanTime),
    field("lScanCount", &_OBJECT::lScanCount), field("sPrefTargetGroup", &_OBJECT::sPrefTargetGroup),
    field("sSalvoIndex", &_OBJECT::sSalvoIndex), field("lSalvoTime", &_OBJECT::lSalvoTime),
    field("sDamage", &_OBJECT::sDamage), field("sHitX", &_OBJECT::sHitX), field("sHitY", &_OBJECT::sHitY),
    nested("ccBuild", &_OBJECT::ccBuild, kCounter), field("sBuildPoints", &_OBJECT::sBuildPoints),
    field("lBuildApplied", &_OBJECT::lBuildApplied), field("sReturnState", &_OBJECT::sReturnState),
    field("sRallyMode", &_OBJECT::sRallyMode), field("sRallyX", &_OBJECT::sRallyX),
    field("sRallyY", &_OBJECT::sRallyY), field("sRallyTarget", &_OBJECT::sRallyTarget),
    field("lFadeDuration", &_OBJECT::lFadeDuration), field("lPlaceValue", &_OBJECT::lPlaceValue),
    field("sBoxW", &_OBJECT::sBoxW), field("sBoxH", &_OBJECT::sBoxH), field("lEffectTime", &_OBJECT::lEffectTime),
    field("sSubState", &_OBJECT::sSubState));

// What follows the fields: the pointer slots as keys, the routine slots and the push circles
// (offsets and radius / 32 of each of the 18).
struct ObjectLinks
{
    // Filled by the caller: one key for each block that a pointer slot leads to, so that the links
    // can be rebuilt after loading at other addresses.
    ObjectBlockKeys keys;
    ObjectRoutineSlots routines;
    // Three bytes for each circle, 54 in all, copied as raw memory from aCircles and back. The
    // record's array must therefore keep this same layout.
    int8_t circles[18 * 3] = {};
};

// The labels carry the record's slot names while the members carry the key names, so pResLinks is
// waitList and pFxList is effectList. The order here is the order in the file.
constexpr auto kKeys = record<ObjectBlockKeys>(
    "ObjectBlockKeys", field("aPathPoints", &ObjectBlockKeys::pathPoints),
    field("aPathSegLengths", &ObjectBlockKeys::pathSegments), field("pBuildList", &ObjectBlockKeys::buildList),
    field("pLeaderFactors", &ObjectBlockKeys::leaderFactors), field("collections", &ObjectBlockKeys::collections),
    field("pResLinks", &ObjectBlockKeys::waitList), field("pFxList", &ObjectBlockKeys::effectList),
    field("pCmdList", &ObjectBlockKeys::cmdList), field("pCurrentCmd", &ObjectBlockKeys::currentCmd),
    field("pCmdGroupList", &ObjectBlockKeys::memberList), field("pCmdGroup", &ObjectBlockKeys::cmdGroup));

// Keys, routine slots and circles lie in this order right behind kObjectFields, which is why the
// keys can be found at a fixed offset.
constexpr auto kObjectLinks = record<ObjectLinks>(
    "ObjectLinks", nested("keys", &ObjectLinks::keys, kKeys),
    nested("routines", &ObjectLinks::routines,
           record<ObjectRoutineSlots>("ObjectRoutineSlots", field("slot", &ObjectRoutineSlots::slot))),
    field("aCircles", &ObjectLinks::circles));

// The sum is 1677 bytes, which is also where the keys begin. A field added to this table would
// move everything behind it and make existing saves unreadable; new fields belong in a table at
// the end, as kObjectLater and kObjectAnims show.
static_assert(kObjectFields.size == 1631 + 46, "the object record's stored fields");
// The circles take 54 of these bytes, which leaves 62 for the keys and the routine slots.
static_assert(kObjectLinks.size == 116);

// The spare members are stored too. They count towards the 40 bytes that kObjectLater nests, so
// removing one would shift the fields behind it.
constexpr auto kEffectState = record<_OBJEFFECTSTATE>(
    "_OBJEFFECTSTATE", field("lAccA", &_OBJEFFECTSTATE::lAccA), field("lAccB", &_OBJEFFECTSTATE::lAccB),
    field("lAccD", &_OBJEFFECTSTATE::lAccD), field("lAccFade", &_OBJEFFECTSTATE::lAccFade),
    field("lAccE", &_OBJEFFECTSTATE::lAccE), field("lSpare", &_OBJEFFECTSTATE::lSpare),
    field("bCounterA", &_OBJEFFECTSTATE::bCounterA), field("bCounterB", &_OBJEFFECTSTATE::bCounterB),
    field("bCounterC", &_OBJEFFECTSTATE::bCounterC), field("bFade", &_OBJEFFECTSTATE::bFade),
    field("bCounterE", &_OBJEFFECTSTATE::bCounterE), field("bSpare", &_OBJEFFECTSTATE::bSpare));
static_assert(kEffectState.size == 40);

// Fields the record took on after its first stored form, behind the links: a record of the first
// form ends before them and leaves them as they were.
constexpr auto kObjectLater = record<_OBJECT>(
    "_OBJECT (later fields)", field("ptDestinationWanted", &_OBJECT::ptDestinationWanted),
    nested("effectState", &_OBJECT::effectState, kEffectState), field("sPathWidth", &_OBJECT::sPathWidth),
    field("sBgTileSet", &_OBJECT::sBgTileSet), field("sBgValues", &_OBJECT::sBgValues),
    field("lPendingParent", &_OBJECT::lPendingParent), field("lAimTurnTimer", &_OBJECT::lAimTurnTimer));
// The effect state takes 40 of these bytes and the other later fields share 24. The reader takes
// this part whole or not at all.
static_assert(kObjectLater.size == 64);

// The animation channels beyond their modes and a deployed building's wait, behind the later
// fields: a record that ends before them leaves them as they were.
constexpr auto kAnimRest =
    record<_DOANIM>("_DOANIM (rest)", field("frame", &_DOANIM::frame), field("step", &_DOANIM::step),
                    field("start", &_DOANIM::start), field("end", &_DOANIM::end),
                    field("speed", &_DOANIM::speed), field("elapsed", &_DOANIM::elapsed));
// The anims array appears a second time here: kObjectFields restores the modes and this table the
// remaining values of the same channels. A field moved from one table to the other changes both
// stored layouts.
constexpr auto kObjectAnims =
    record<_OBJECT>("_OBJECT (animation channels)", nestedArray("anims", &_OBJECT::anims, kAnimRest),
                    nested("ccLinkedWait", &_OBJECT::ccLinkedWait, kCounter));
// The counter ccLinkedWait takes 12 of these bytes and the animation channels the other 70.
static_assert(kObjectAnims.size == 82);

// The four arrays are stored at their full length, so the block has one fixed size however many
// entries are in use.
constexpr auto kBuildListFields = record<CBuildList>(
    "CBuildList", field("asTypeRows", &CBuildList::asTypeRows), field("asCounts", &CBuildList::asCounts),
    field("asExtras", &CBuildList::asExtras), field("alParams", &CBuildList::alParams));
static_assert(kBuildListFields.size == kStoredBuildListSize);

// The first form of a command group. hMain goes out as a handle, so it needs no key of its own,
// unlike the pointer slots of an object.
constexpr auto kCmdGroupFields = record<CCmdGroup>(
    "CCmdGroup", nestedArray("aStatusEffects", &CCmdGroup::aStatusEffects, kEffectSlot),
    field("lSetting1", &CCmdGroup::lSetting1), field("lSetting2", &CCmdGroup::lSetting2),
    field("lMicroAiPeriod", &CCmdGroup::lMicroAiPeriod), field("lMicroAiAltPeriod", &CCmdGroup::lMicroAiAltPeriod),
    nested("ctrMicroAi", &CCmdGroup::ctrMicroAi, kCounter), field("lWord", &CCmdGroup::lWord),
    field("sPreferredTargetGroup", &CCmdGroup::sPreferredTargetGroup),
    field("lPreferredTargetGoid", &CCmdGroup::lPreferredTargetGoid), field("lAttrs", &CCmdGroup::lAttrs),
    field("lFormation", &CCmdGroup::lFormation), field("sMemberCount", &CCmdGroup::sMemberCount),
    field("lLastAttackerGoid", &CCmdGroup::lLastAttackerGoid), nested("hMain", &CCmdGroup::hMain, kHandle),
    field("lLastX", &CCmdGroup::lLastX), field("lLastY", &CCmdGroup::lLastY),
    field("lLastHitTick", &CCmdGroup::lLastHitTick), field("lAttribTime", &CCmdGroup::lAttribTime));
// The later fields start at byte 156, so this table has to keep its size for blocks already saved.
static_assert(kCmdGroupFields.size == 156);

// The group's facing, formation kind, attack marks and what its weapons aim at, behind the first
// form's fields: a record of the first form leaves them as they were.
constexpr auto kCmdGroupLater = record<CCmdGroup>(
    "CCmdGroup (later fields)", field("lDirection", &CCmdGroup::lDirection),
    field("sAttr120", &CCmdGroup::sAttr120), field("lAttr124", &CCmdGroup::lAttr124),
    field("lAttr152", &CCmdGroup::lAttr152), field("sGroundTargetX", &CCmdGroup::sGroundTargetX),
    field("sGroundTargetY", &CCmdGroup::sGroundTargetY),
    field("sGroundTargetRadius", &CCmdGroup::sGroundTargetRadius),
    field("sGroundLine", &CCmdGroup::sGroundLine),
    nested("hPreferredTarget", &CCmdGroup::hPreferredTarget, kHandle));
static_assert(kCmdGroupLater.size == 34);

// The list is stored from StoredObjectList, a plain record with values for the first and last node
// where a live list has pointers.
constexpr auto kObjectListFields = record<StoredObjectList>(
    "CObjectList", field("flags", &StoredObjectList::flags), field("capacity", &StoredObjectList::capacity),
    field("lObjectCnt", &StoredObjectList::count), field("first", &StoredObjectList::firstNode),
    field("last", &StoredObjectList::lastNode));
static_assert(kObjectListFields.size == 20);

// A node names its object by number under the label pObj, and its neighbours by stored values, so
// nothing in it depends on memory addresses.
constexpr auto kListNodeFields =
    record<StoredListNode>("CObjectList::Node", field("pNext", &StoredListNode::next),
                           field("pPrev", &StoredListNode::prev), field("pObj", &StoredListNode::objNr));
static_assert(kListNodeFields.size == kStoredListNodeSize);

} // namespace

// The three forms of an object add up from the tables: 1677 + 116 = 1793 bytes for the first, 64
// more make 1857 for the second, and 82 more make 1939 for the full one.
const size_t kStoredObjectFirstSize = kObjectFields.size + kObjectLinks.size;
const size_t kStoredObjectSecondSize = kStoredObjectFirstSize + kObjectLater.size;
const size_t kStoredObjectSize = kStoredObjectSecondSize + kObjectAnims.size;
// Byte 1677 of an object block. It lets the keys be found without reading the whole record.
const size_t kStoredObjectKeysOffset = kObjectFields.size;
const size_t kStoredCmdGroupFirstSize = kCmdGroupFields.size;
// 156 + 34 = 190 bytes for the full form.
const size_t kStoredCmdGroupSize = kCmdGroupFields.size + kCmdGroupLater.size;
const size_t kStoredObjectListSize = kObjectListFields.size;

// Appends one full block of 1939 bytes to out and leaves what is already there. The keys and
// routine slots come from the caller, since the object's own pointers mean nothing in a file. The
// order of the four appends fixes the offsets that ReadStoredObject uses.
void WriteStoredObject(const _OBJECT& obj, const ObjectBlockKeys& keys, const ObjectRoutineSlots& routines,
                       std::vector<uint8_t>& out)
{
    ObjectLinks links;
    links.keys = keys;
    links.routines = routines;
    // The size is taken from the local array, 54 bytes, so aCircles must be at least that large.
    std::memcpy(links.circles, obj.aCircles, sizeof links.circles);
    kObjectFields.append(obj, out);
    kObjectLinks.append(links, out);
    kObjectLater.append(obj, out);
    kObjectAnims.append(obj, out);
}

// Answers false and changes nothing when the block is shorter than 1793 bytes. A size between two
// forms counts as the smaller one: 1800 bytes restore the first form only. Fields of an absent
// stage keep what obj held, so the caller has to set obj to its defaults first. The keys come back
// as stored; turning them into pointers is left to the caller.
bool ReadStoredObject(const uint8_t* in, size_t size, _OBJECT& obj, ObjectBlockKeys& keys,
                      ObjectRoutineSlots& routines)
{
    if (size < kStoredObjectFirstSize)
        return false;
    ObjectLinks links;
    kObjectFields.read(obj, in, size);
    kObjectLinks.read(links, in + kObjectFields.size, size - kObjectFields.size);
    // Each later stage is tested against the total size up to its own end, so a partly present
    // stage is skipped instead of being read in part.
    if (size >= kStoredObjectSecondSize)
        kObjectLater.read(obj, in + kStoredObjectFirstSize, size - kStoredObjectFirstSize);
    if (size >= kStoredObjectSize)
        kObjectAnims.read(obj, in + kStoredObjectSecondSize, size - kStoredObjectSecondSize);
    keys = links.keys;
    routines = links.routines;
    std::memcpy(obj.aCircles, links.circles, sizeof links.circles);
    return true;
}

// Writes one entry for each stored point. Memory holds the points as 16-bit pairs, point i at 2 *
// i and 2 * i + 1, while the file gives each coordinate 32 bits. With a count of 0 the array is
// not touched and may be null; otherwise it must hold that many points.
void WriteStoredPathPoints(const _OBJECT& obj, std::vector<uint8_t>& out)
{
    for (int32_t i = 0; i < obj.sPathPointsStored; ++i) {
        const size_t at = out.size();
        // The block grows first and data() is taken afterwards, because growing a vector may move
        // its memory.
        out.resize(at + kStoredPathPointSize);
        bytes::put<int32_t>(out.data() + at, obj.aPathPoints[2 * i]);
        bytes::put<int32_t>(out.data() + at + 4, obj.aPathPoints[2 * i + 1]);
    }
}

// Writes one entry per path point, of the same size as a point entry, holding a length, a flag and
// two zero bytes. A missing array is written as zeros, so the block's size depends on the point
// count alone and ReadStoredPath can walk both blocks with one index.
void WriteStoredPathSegments(const _OBJECT& obj, std::vector<uint8_t>& out)
{
    for (int32_t i = 0; i < obj.sPathPointsStored; ++i) {
        const size_t at = out.size();
        out.resize(at + kStoredPathPointSize);
        bytes::put<float>(out.data() + at, obj.aPathSegLengths ? obj.aPathSegLengths[i] : 0.0f);
        bytes::put<int16_t>(out.data() + at + 4, obj.aPathSegFlags ? obj.aPathSegFlags[i] : int16_t(0));
        bytes::put<int16_t>(out.data() + at + 6, 0);
    }
}

// Builds the path arrays anew from the two blocks. The segments block may be null, but each block
// given must hold count entries, since no sizes are passed to check against. The arrays then
// belong to obj and, being made with new[], need delete[].
void ReadStoredPath(_OBJECT& obj, int16_t count, const uint8_t* points, const uint8_t* segments)
{
    // The old values are overwritten without being freed, so obj must not own a path yet when this
    // is called.
    obj.aPathPoints = nullptr;
    obj.aPathSegLengths = nullptr;
    obj.aPathSegFlags = nullptr;
    // No points means no path: both counts go to 0 so that they agree with the null arrays.
    if (count <= 0 || !points) {
        obj.sPathPointsStored = 0;
        obj.sPathPoints = 0;
        return;
    }
    obj.aPathPoints = new int16_t[2 * static_cast<size_t>(count)];
    // The empty parentheses zero the lengths, which is the value they keep when there is no
    // segments block.
    obj.aPathSegLengths = new float[static_cast<size_t>(count)]();
    bool flagged = false;
    for (int32_t i = 0; i < count; ++i) {
        // Narrowed back to 16 bits. WriteStoredPathPoints widened the values from 16 bits, so they
        // return unchanged.
        obj.aPathPoints[2 * i] = static_cast<int16_t>(bytes::get<int32_t>(points + i * kStoredPathPointSize));
        obj.aPathPoints[2 * i + 1] = static_cast<int16_t>(bytes::get<int32_t>(points + i * kStoredPathPointSize + 4));
        if (segments) {
            obj.aPathSegLengths[i] = bytes::get<float>(segments + i * kStoredPathPointSize);
            // One flag that is not zero is enough: flags 0, 0, 1 lead to an array of three, while
            // 0, 0, 0 leave the pointer null, which WriteStoredPathSegments writes as zeros again.
            flagged = flagged || bytes::get<int16_t>(segments + i * kStoredPathPointSize + 4) != 0;
        }
    }
    // Flags are kept only where a route set some, as the route code does.
    if (flagged) {
        obj.aPathSegFlags = new int16_t[static_cast<size_t>(count)];
        for (int32_t i = 0; i < count; ++i)
            obj.aPathSegFlags[i] = bytes::get<int16_t>(segments + i * kStoredPathPointSize + 4);
    }
    obj.sPathPointsStored = count;
    // sPathPoints was read with the object's fields and may be larger than the points delivered
    // here. A value of 12 with 8 points is cut to 8, while a smaller value stays.
    if (obj.sPathPoints > count)
        obj.sPathPoints = count;
}

void WriteStoredBuildList(const CBuildList& list, std::vector<uint8_t>& out)
{
    kBuildListFields.append(list, out);
}

// The answer is that of the table's read, passed on unchanged, so the caller has to test it before
// using the list.
bool ReadStoredBuildList(const uint8_t* in, size_t size, CBuildList& list)
{
    return kBuildListFields.read(list, in, size);
}

// The pointer must be valid and lead to three floats, which are written one after another at
// offsets 0, 4 and 8.
void WriteStoredLeaderFactors(const float* factors, std::vector<uint8_t>& out)
{
    const size_t at = out.size();
    out.resize(at + kStoredLeaderFactorsSize);
    for (int i = 0; i < 3; ++i)
        bytes::put<float>(out.data() + at + 4 * static_cast<size_t>(i), factors[i]);
}

// No size is passed in, so the caller has to make sure that 12 bytes can be read and that factors
// has room for three values.
void ReadStoredLeaderFactors(const uint8_t* in, float* factors)
{
    for (int i = 0; i < 3; ++i)
        factors[i] = bytes::get<float>(in + 4 * i);
}

// Both stages are appended each time, so a newly written group has the full 190 bytes; only the
// reader has to deal with the shorter form.
void WriteStoredCmdGroup(const CCmdGroup& group, std::vector<uint8_t>& out)
{
    kCmdGroupFields.append(group, out);
    kCmdGroupLater.append(group, out);
}

// A block of 156 to 189 bytes restores the first form alone. The facing, the ground target and the
// other later fields then keep what the group held, so the group should come in with its defaults
// set.
bool ReadStoredCmdGroup(const uint8_t* in, size_t size, CCmdGroup& group)
{
    if (!kCmdGroupFields.read(group, in, size))
        return false;
    if (size >= kStoredCmdGroupSize)
        kCmdGroupLater.read(group, in + kStoredCmdGroupFirstSize, size - kStoredCmdGroupFirstSize);
    return true;
}

// Writes the list's head record only. The nodes go out one at a time through WriteStoredListNode.
void WriteStoredObjectList(const StoredObjectList& list, std::vector<uint8_t>& out)
{
    kObjectListFields.append(list, out);
}

bool ReadStoredObjectList(const uint8_t* in, size_t size, StoredObjectList& list)
{
    return kObjectListFields.read(list, in, size);
}

void WriteStoredListNode(const StoredListNode& node, std::vector<uint8_t>& out)
{
    kListNodeFields.append(node, out);
}

bool ReadStoredListNode(const uint8_t* in, size_t size, StoredListNode& node)
{
    return kListNodeFields.read(node, in, size);
}

// Each member takes two bytes, its object number without the uid. A handle that no longer resolves
// becomes -1 instead of being dropped, which keeps one entry per member: objects 12 and 15 with a
// vanished one between them give 12, -1, 15.
void WriteStoredObjectSet(const std::vector<CObjHandle>& members, std::vector<uint8_t>& out)
{
    for (const CObjHandle& h : members) {
        const size_t at = out.size();
        out.resize(at + 2);
        bytes::put<int16_t>(out.data() + at, h.getObject() ? h.sObjNr : int16_t(-1));
    }
}

} // namespace km
