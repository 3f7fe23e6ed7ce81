// The accessors of the command-group record that orders, scripts and the AI read and write.
#include "kmgen_lib/ObjectList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"

namespace km {

// Reads and writes the fields of a command group through functions that accept a null group:
// setters then do nothing and getters return a default, 90 for the direction and 0, false or null
// elsewhere. The main object links several of them, as addMember, removeMember and setMainObject
// choose it and setLastPos uses it to refile the group in the sector grids. Idle and attack times
// are stamps of g_lGameTick, from which ages are worked out on reading.
int32_t CCmdGroup::getDirection(const CCmdGroup* g)
{
    return g ? g->lDirection : 90;
}

// Only negative angles are brought up by full turns: -90 becomes 270, and -450 becomes -450 + 360
// + 360 = 270. Others are stored as given, even above 360.
void CCmdGroup::setDirection(CCmdGroup* g, int32_t angle)
{
    if (!g)
        return;
    g->lDirection = angle >= 0 ? angle : angle - 360 * (angle / 360) + 360;
}

void CCmdGroup::setLastPos(CCmdGroup* g, int32_t x, int32_t y)
{
    if (!g)
        return;
    const SectorGridHooks& grids = GetObjectHooks().sectors;
    _OBJECT* main = getMainObject(g);
    const bool filed = main && main->cmdGroupMembership.pCmdGroup;
    // The reference is released while the group still holds its old position and added again once
    // the new one is stored. Both steps go through the main object, and only if that object
    // belongs to a command group.
    if (filed && grids.releaseGroupRef)
        grids.releaseGroupRef(main);
    g->lLastX = x;
    g->lLastY = y;
    if (filed && grids.addGroupRef)
        grids.addGroupRef(main);
}

int32_t CCmdGroup::getLastX(const CCmdGroup* g)
{
    return g ? g->lLastX : 0;
}

int32_t CCmdGroup::getLastY(const CCmdGroup* g)
{
    return g ? g->lLastY : 0;
}

void CCmdGroup::setAttribs(CCmdGroup* g, uint32_t bits)
{
    if (!g)
        return;
    g->lAttrs |= bits;
    // Setting the idle bit again restarts its age, even if it was already set.
    if (bits & CMDGROUP_IDLE)
        g->lAttribTime = g_lGameTick;
}

void CCmdGroup::clearAttribs(CCmdGroup* g, uint32_t bits)
{
    if (!g)
        return;
    g->lAttrs &= ~bits;
    if (bits & CMDGROUP_IDLE)
        g->lAttribTime = 0;
}

uint32_t CCmdGroup::getAttribs(const CCmdGroup* g)
{
    return g ? g->lAttrs : 0;
}

// A stamp of 0 stands for "not idle" and gives age 0, which is why clearAttribs resets it.
int32_t CCmdGroup::getAttribAge(const CCmdGroup* g)
{
    return g && g->lAttribTime != 0 ? g_lGameTick - g->lAttribTime : 0;
}

// For both values -1 is special: as the time it means the current tick, as v it keeps the stored
// value.
void CCmdGroup::setAttackTime(CCmdGroup* g, int32_t t, int32_t v)
{
    if (!g)
        return;
    g->lLastHitTick = t == -1 ? g_lGameTick : t;
    if (v != -1)
        g->lAttr152 = v;
}

bool CCmdGroup::isUnderAttack(const CCmdGroup* g)
{
    if (!g)
        return false;
    // Subtracted in 64 bits so that a far-off stored time cannot overflow. The limit is inclusive:
    // with a memory of 5000 and a hit at 10000, the group counts as attacked up to tick 15000.
    const int64_t since = static_cast<int64_t>(g_lGameTick) - g->lLastHitTick;
    return since <= g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, COL_ATTACK_MEMORY);
}

void CCmdGroup::addMember(CCmdGroup* g, _OBJECT* obj)
{
    if (!g)
        return;
    // Each newly added object takes over as main object, so the last one added holds the role.
    g->hMain.set(obj);
    ++g->sMemberCount;
}

void CCmdGroup::removeMember(CCmdGroup* g, _OBJECT* obj)
{
    if (!g)
        return;
    if (obj && getMainObject(g) == obj) {
        // The successor is the first other object in the leaving object's own member list, so this
        // must run while that object still has its list. If there is no other, the main object
        // stays unchanged.
        if (const CObjectList* members = obj->cmdGroupMembership.pCmdGroupList)
            for (const CObjectList::Node* n = members->first(); n; n = n->pNext)
                if (n->pObj != obj) {
                    g->hMain.set(static_cast<_OBJECT*>(n->pObj));
                    break;
                }
    }
    --g->sMemberCount;
}

bool CCmdGroup::hasMembers(const CCmdGroup* g)
{
    return g && g->sMemberCount > 0;
}

void CCmdGroup::setMainObject(CCmdGroup* g, _OBJECT* obj)
{
    if (g)
        g->hMain.set(obj);
}

_OBJECT* CCmdGroup::getMainObject(const CCmdGroup* g)
{
    return g ? g->hMain.getObject() : nullptr;
}

void CCmdGroup::setPreferredTargetObject(CCmdGroup* g, _OBJECT* target)
{
    if (!g)
        return;
    // The target's group number is stored beside the handle, and a null target resets it to 0.
    g->sPreferredTargetGroup = target ? target->sGroup : int16_t{0};
    g->hPreferredTarget.set(target);
}

std::array<int16_t, 3> CCmdGroup::getPtA(const CCmdGroup* g)
{
    if (!g)
        return {};
    return {g->sGroundTargetX, g->sGroundTargetY, g->sGroundTargetRadius};
}

void CCmdGroup::setPtA(CCmdGroup* g, int16_t x, int16_t y, int16_t radius)
{
    if (!g)
        return;
    g->sGroundTargetX = x;
    g->sGroundTargetY = y;
    g->sGroundTargetRadius = radius;
}

std::array<int16_t, 3> CCmdGroup::getPtB(const CCmdGroup* g)
{
    if (!g)
        return {};
    return {g->sGroundLine[0], g->sGroundLine[1], g->sGroundLine[2]};
}

void CCmdGroup::setPtB(CCmdGroup* g, int16_t a, int16_t b, int16_t c)
{
    if (!g)
        return;
    g->sGroundLine[0] = a;
    g->sGroundLine[1] = b;
    g->sGroundLine[2] = c;
}

} // namespace km
