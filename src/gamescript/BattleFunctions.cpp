// simBattle::do and simBattle::getMaxDps: a battle simulation between the squads of placed objects,
// split into a party's side and its opponents by the relation matrix.
#include "control/PartyRelations.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/GameScriptValue.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/combat/SimBattle.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "zaririvo_lib/ScriptArray.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int16_t COL_WEAPON = 3;
constexpr int16_t COL_HEIGHT_NORMAL = 30;
constexpr int16_t COL_ALT_WEAPON = 153;
constexpr int16_t COL_HEIGHT_ALT = 425;
constexpr int32_t kFlyingAbove = 100;
constexpr int32_t kStepMs = 5000;
// Squads that keep their targets but deal no damage would step for ever: 5,000 simulated
// seconds decide by the shares lost so far.
constexpr int32_t kMaxSteps = 1000;

bool IsHostileRelation(uint8_t relation)
{
    return relation == 0 || relation == 32 || relation == 33;
}

km::CSimUnit SquadOf(km::_OBJECT* obj)
{
    km::CSimUnit u;
    u.sGroup = km::do_group_getMainGroup(obj);
    u.sMembers = static_cast<int16_t>(std::clamp<int32_t>(km::GetCmdGroupSize(obj), 0, INT16_MAX));
    u.fEnergy = static_cast<float>(km::do_group_getEnergy(obj));
    if (km::do_mode_isNormalWeaponMode(u.sGroup, 0)) {
        const int32_t weapon = g_ItemDb.getInt(u.sGroup, COL_WEAPON, 0);
        u.sWeaponNormal = static_cast<int16_t>(weapon != 0 ? weapon : obj->sCurrentWeapon);
        u.bFlyingNormal = g_ItemDb.getInt(u.sGroup, COL_HEIGHT_NORMAL) > kFlyingAbove ? 1 : 0;
    }
    if (km::do_mode_isNormalWeaponMode(u.sGroup, 1)) {
        u.bFlyingAlt = g_ItemDb.getInt(u.sGroup, COL_HEIGHT_ALT) > kFlyingAbove ? 1 : 0;
        const int16_t party = obj->sParty;
        if (party >= 0 && party < kPartyCount &&
            party_isTypeUpgradeActive(u.sGroup, g_Parties[party].upgradeStates))
            u.sWeaponAlt = static_cast<int16_t>(g_ItemDb.getInt(u.sGroup, COL_ALT_WEAPON));
    }
    return u;
}

// One squad per live object the ids name, in list order; the party's side gets the energy factor.
void AddSquads(km::CSimBattle& battle, int32_t party, const CScriptArray* ids, float energyFactor)
{
    if (!ids)
        return;
    for (int32_t i = 0; i < ids->getCount(); ++i) {
        const CScriptValue* id = ids->elementAt(i);
        km::_OBJECT* obj = id ? km::gObjectUidMap.getObject(id->getValue()) : nullptr;
        if (!obj || obj->bDead)
            continue;
        km::CSimUnit u = SquadOf(obj);
        // A party outside the matrix reads the default relation, which is not hostile.
        if (party > 0 && obj->sParty > 0 &&
            IsHostileRelation(km::gPartyRelations.relation(party, obj->sParty)))
            u.bHostile = 1;
        else
            u.fEnergy *= energyFactor;
        battle.addUnit(u);
    }
}

int32_t Simulate(int32_t party, CScriptArray* ids, std::optional<float> energyFactor,
                 std::optional<CScriptValue*> ms)
{
    km::CSimBattle battle;
    AddSquads(battle, party, ids, energyFactor.value_or(1.0f));
    const int32_t elapsed = battle.runUntilDecided(kStepMs, kMaxSteps);
    const float r1 = battle.getLossRatio(1), r2 = battle.getLossRatio(2);
    if (ms && *ms)
        (*ms)->setValue(elapsed);
    return r1 == r2 ? 0 : r1 > r2 ? -1 : 1;
}

float MaxDps(int32_t party, CScriptArray* ids)
{
    km::CSimBattle battle;
    AddSquads(battle, party, ids, 1.0f);
    battle.computeTotals();
    battle.step(1);
    battle.step(1);
    return battle.fMaxDps1;
}

} // namespace

GAME_SCRIPT_FUNCTION(
    gsf_simBattle_do, Simulate,
    "(sParty, iOpsIds[][,fEnergyFactor = 1.0[,&iMs]])\t\t\t// returns 1 when sParty wins, -1 when "
    "sParty looses, 0 when simulation gets stuck...",
    "*,array.int&", "*,array.int&,*", "*,array.int&,*,int&")
GAME_SCRIPT_FUNCTION(gsf_simBattle_getMaxDps, MaxDps,
                     "(sParty, iOpsIds[])\t\t\t// returns 1 when sParty wins, -1 when sParty looses, 0 when "
                     "simulation gets stuck...",
                     "*,array.int&")
