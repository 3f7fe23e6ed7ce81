// The positional layer of the game sound manager: sounds at points, looped sounds that follow their
// objects and fade, the delayed queue and the type sound lists.
#include "objects/effects/ObjectSounds.h"
#include "kmgen_lib/ProjectRand.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "objects/ops/CombatHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/effects/UnitVoices.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace km {

namespace {

// Decides how loud positional sounds are for the local listener and which objects keep a loop
// alive. A type sound list yields one weighted group, whose sounds start at once or wait in the
// manager's delayed queue until update runs them. One-shot sounds get their volume when they
// start; loops hold a list of attached objects, are rescaled from their distances and fade out
// after the last one leaves. Each attachment is mirrored by a count and a flag on the object, so
// both sides must change together. InstallObjectSounds connects all this to the sound manager,
// network handlers and object hooks.
constexpr int32_t kPointNear = 640;
constexpr int32_t kPointFar = 1280;
// A type sound list: groups of eight values (weight, global flag, three slot/delay pairs).
constexpr int32_t kGroupValues = 8;
constexpr int32_t kPairsPerGroup = 3;

// Scratch of the delayed queue's due entries, kept between frames so a frame allocates nothing.
std::vector<CSoundManager::DelayedSound> s_due;

// Falls back to party 0 when the number is out of range, so the result can index g_Parties and
// bVisibleTo without a further check.
int16_t LocalParty()
{
    const int16_t party = ObjLocalParty();
    return party >= 0 && party < kParties ? party : 0;
}

bool CoveredForLocalParty(int32_t x, int32_t y)
{
    const auto& covered = GetObjectHooks().fog.isCovered;
    CFogOfWarMap* fog = g_Parties[LocalParty()].pFogOfWar;
    // Without a fog routine or a fog map nothing counts as covered, and sounds are heard by
    // distance alone.
    return covered && fog && covered(fog, x, y);
}

// The record while it carries the uid (dead or not), else null.
_OBJECT* Member(int16_t number, uint32_t uid)
{
    if (number < 0 || number >= kMainObjects)
        return nullptr;
    _OBJECT* obj = &gObjectArray[number];
    return obj->uid == uid ? obj : nullptr;
}

// Starting a sound asks for a live object, while releasing a loop uses Member, because a dead
// object that still carries its uid must have its count lowered too.
_OBJECT* LiveMember(int16_t number, uint32_t uid)
{
    _OBJECT* obj = Member(number, uid);
    return obj && !obj->bDead && !obj->bDeleteMark ? obj : nullptr;
}

int32_t ToInt(float v)
{
    // Written as a negated range test so that NaN fails it as well; casting such values to an
    // integer would be undefined.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return 0;
    return static_cast<int32_t>(v);
}

double Distance(const CSoundManager& manager, double x, double y)
{
    return std::hypot(x - manager.m_lListenerX, y - manager.m_lListenerY);
}

CSoundCopySet* CopySet(CSoundManager& manager, int32_t slot)
{
    // Null both for an empty slot and for a sound of another class, so callers need one test only.
    return dynamic_cast<CSoundCopySet*>(manager.getSlot(slot));
}

bool IsLoopedEffect(const CSoundBase* sound)
{
    return sound && (sound->m_flags & SNDF_LOOP) && !(sound->m_flags & SNDF_STREAM) &&
           SndGroupOf(sound->m_flags) == 1;
}

bool Holds(const CSoundCopySet* set, const _OBJECT* obj)
{
    for (const CSoundCopySet::Attachment& a : set->m_objects)
        if (a.objNr == obj->sObjNr && a.uid == obj->uid)
            return true;
    return false;
}

// Index 0 is the fade-in time and index 1 the fade-out time.
int32_t FadeTime(const CSoundCopySet* set, int16_t index)
{
    return g_ItemDb.getInt(set->getRow(), IDB_COL_SOUND_FADE, index);
}

void StartFadeOut(CSoundCopySet* set)
{
    // Clearing this makes applyLoopVolume measure from the fixed point and its near and far range
    // instead of from the objects.
    set->m_bHasObjects = false;
    set->m_flags = (set->m_flags & ~SNDF_OBJFADEIN) | SNDF_OBJFADEOUT;
    set->m_fadeTime = FadeTime(set, 1);
}

void ReleaseLoopCount(_OBJECT* obj)
{
    // The flag stands for a count above zero; isTypeSoundPlaying relies on it to skip objects
    // without loops.
    if (--obj->sLoopSoundCount <= 0) {
        obj->sLoopSoundCount = 0;
        obj->lCmdFlags &= ~CMDFLAG_LOOPSOUND;
    }
}

// Lets one object (or, for null, every object) go of the set. False when nothing was attached.
bool Detach(CSoundCopySet* set, _OBJECT* obj)
{
    // A set without objects is stopped at once, even in the middle of a fade-out. Callers that
    // must spare a running fade test m_bHasObjects first, as detachObject does.
    if (!set->m_bHasObjects) {
        set->stop();
        return false;
    }
    if (!obj) {
        // Attachments whose record now carries another uid are passed over: the count in that
        // record belongs to its new holder.
        for (const CSoundCopySet::Attachment& a : set->m_objects)
            if (_OBJECT* member = Member(a.objNr, a.uid))
                ReleaseLoopCount(member);
        set->m_objects.clear();
        StartFadeOut(set);
        return true;
    }
    auto& members = set->m_objects;
    const auto it = std::find_if(members.begin(), members.end(), [obj](const CSoundCopySet::Attachment& a) {
        return a.objNr == obj->sObjNr && a.uid == obj->uid;
    });
    if (it == members.end())
        return false;
    members.erase(it);
    if (members.empty()) {
        // The sound fades out where its last object left it, heard over that object's range.
        set->m_lFixedX = ToInt(obj->fX);
        set->m_lFixedY = ToInt(obj->fY);
        const OpsExtent range = GetObjectOpsExtent(obj);
        set->m_lNear = range.half;
        set->m_lFar = range.extent;
        StartFadeOut(set);
    }
    ReleaseLoopCount(obj);
    return true;
}

void Queue(CSoundManager& manager, int32_t slot, int32_t delay, const _OBJECT* obj, bool global)
{
    if (slot < 0 || slot > CSoundManager::kMaxSlot)
        return;
    CSoundManager::DelayedSound entry;
    entry.slot = static_cast<int16_t>(slot);
    // Delays are kept in 16 bits, so 40000 becomes 32767. A negative delay is kept and falls due
    // at the next run.
    entry.delayMs = static_cast<int16_t>(std::clamp(delay, -32768, 32767));
    // Number -1 marks an entry without an object; stopAtObject looks for it when called with null.
    entry.objNr = obj ? obj->sObjNr : -1;
    entry.uid = obj ? obj->uid : 0;
    entry.global = global ? 1 : 0;
    manager.delayedSounds().push_back(entry);
}

// The sound list of (row, column): its number of whole groups and the values of one group.
struct SoundList
{
    int16_t row;
    int16_t column;
    int32_t groups;
    int32_t value(int32_t group, int32_t i) const
    {
        return g_ItemDb.getInt(row, column, static_cast<int16_t>(group * kGroupValues + i));
    }
    // Group 2, pair 1 reads its slot at index 2 x 8 + 2 + 2 = 20 and its delay at 21.
    int32_t slot(int32_t group, int32_t pair) const { return value(group, 2 + 2 * pair); }
    int32_t delay(int32_t group, int32_t pair) const { return value(group, 3 + 2 * pair); }
};

// With 20 values the list has 2 groups and the last four values are ignored.
SoundList ListOf(int16_t row, int16_t column)
{
    // A partial last group is not a group.
    return {row, column, std::min(g_ItemDb.getCount(row, column), 0x7FFF * kGroupValues) / kGroupValues};
}

// Works in two passes: the first ages the entries and packs the waiting ones to the front of the
// queue, the second plays the due ones from s_due. A play call that changed the queue would
// therefore not disturb the walk over it.
void RunDelayed(CSoundManager& manager, int32_t elapsedMs)
{
    std::vector<CSoundManager::DelayedSound>& queue = manager.delayedSounds();
    s_due.clear();
    size_t kept = 0;
    for (CSoundManager::DelayedSound entry : queue) {
        if (!entry.global && !LiveMember(entry.objNr, entry.uid))
            continue; // its object is gone: no sound
        // A negative elapsed time counts as zero. With a delay of 50 and ticks of 16 the remainder
        // goes 34, 18, 2, -14, so the sound starts at the fourth tick.
        const int32_t left = static_cast<int32_t>(entry.delayMs) - std::max(elapsedMs, 0);
        entry.delayMs = static_cast<int16_t>(std::max(left, -32768));
        if (left < 1)
            s_due.push_back(entry);
        else
            queue[kept++] = entry;
    }
    queue.resize(kept);
    for (const CSoundManager::DelayedSound& entry : s_due) {
        if (entry.global) {
            manager.play(entry.slot);
            continue;
        }
        // The entry holds only number and uid, so the object is looked up again here, which also
        // drops it if it ended since the first pass.
        _OBJECT* obj = LiveMember(entry.objNr, entry.uid);
        if (!obj)
            continue;
        // A one-shot sound plays where the object is now, not where it was when the sound was
        // queued.
        if (const CSoundBase* sound = manager.getSlot(entry.slot); sound && (sound->m_flags & SNDF_LOOP))
            manager.playGlobal(entry.slot, obj);
        else
            manager.playAt(entry.slot, ToInt(obj->fX), ToInt(obj->fY), obj->sObjNr);
    }
}

CObjectSoundLayer s_layer;

} // namespace

float SoundAttenuation(double distance, int32_t nearRange, int32_t farRange)
{
    // With ranges 640 and 1280 a distance of 960 gives 0.5. Testing the near range first keeps
    // full volume inside it even when both ranges are equal; beyond them the next test returns 0
    // before the division by their difference.
    if (distance <= nearRange)
        return 1.0f;
    if (distance > farRange || farRange <= nearRange)
        return 0.0f;
    return static_cast<float>(1.0 - (distance - nearRange) / (farRange - nearRange));
}

CObjectSoundLayer& GetObjectSoundLayer()
{
    return s_layer;
}

// False means only that the slot is empty. A sound left unplayed because of fog or distance still
// returns true.
bool CObjectSoundLayer::playAt(CSoundManager& manager, int32_t slot, int32_t x, int32_t y,
                               int16_t objectNumber)
{
    CSoundBase* sound = manager.getSlot(slot);
    if (!sound)
        return false;
    if (CoveredForLocalParty(x, y)) {
        // Without an object nothing says the party sees the source: a sound under fog stays unheard.
        const bool known = objectNumber >= 0 && objectNumber < kMainObjects;
        if (!known || !gObjectArray[objectNumber].bVisibleTo[LocalParty()])
            return true;
    }
    const float volume = SoundAttenuation(Distance(manager, x, y), kPointNear, kPointFar);
    if (volume > 0.0f) {
        manager.setVolume(slot, volume, 0.0f);
        sound->play();
    }
    return true;
}

bool CObjectSoundLayer::playGlobal(CSoundManager& manager, int32_t slot, _OBJECT* object)
{
    CSoundCopySet* set = CopySet(manager, slot);
    // An object already attached is refused, since a second attachment would raise its loop count
    // again while Holds and Detach work with one entry per object.
    if (!set || !object || Holds(set, object))
        return false;
    set->m_bHasObjects = true;
    set->m_objects.push_back({object->sObjNr, object->uid});
    const int32_t fadeIn = FadeTime(set, 0);
    // A loop still fading out is picked up again by turning the fade round; m_fadeLevel is not
    // reset here.
    if (set->m_flags & SNDF_OBJFADEOUT) {
        set->m_flags = (set->m_flags & ~SNDF_OBJFADEOUT) | SNDF_OBJFADEIN;
        set->m_fadeTime = fadeIn;
    }
    const bool wasPlaying = set->isPlaying();
    if (!wasPlaying)
        set->setVolume(0.0f, 0.0f); // its level comes from the objects, below
    if (set->play()) {
        set->m_flags |= SNDF_OBJFADEIN;
        set->m_fadeTime = fadeIn;
    }
    // Counts the attachment made above whether or not play started anything; ReleaseLoopCount is
    // the counterpart.
    ++object->sLoopSoundCount;
    object->lCmdFlags |= CMDFLAG_LOOPSOUND;
    // Replaces the zero volume set above with the level from the attached objects, without waiting
    // for the next volume pass.
    applyLoopVolume(manager, slot);
    return true;
}

// Cancels waiting entries of the slot as well as the attachment, so a loop stopped before its
// delay has run out does not start later. True when either was found.
bool CObjectSoundLayer::stopAtObject(CSoundManager& manager, int32_t slot, _OBJECT* object)
{
    if (!manager.getSlot(slot))
        return false;
    std::vector<CSoundManager::DelayedSound>& queue = manager.delayedSounds();
    const size_t before = queue.size();
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const CSoundManager::DelayedSound& e) {
                                   if (e.slot != slot)
                                       return false;
                                   if (object)
                                       return e.objNr == object->sObjNr && e.uid == object->uid;
                                   // With a null object, entries without an object and those whose
                                   // object is gone are cancelled; entries of live objects stay
                                   // queued.
                                   return e.objNr == -1 || !LiveMember(e.objNr, e.uid);
                               }),
                queue.end());
    const bool cancelled = queue.size() != before;
    CSoundCopySet* set = CopySet(manager, slot);
    const bool detached = set && Detach(set, object);
    if (detached)
        applyLoopVolume(manager, slot);
    return cancelled || detached;
}

void CObjectSoundLayer::applyLoopVolume(CSoundManager& manager, int32_t slot)
{
    CSoundCopySet* set = CopySet(manager, slot);
    if (!set || !(set->m_flags & SNDF_STATEMASK))
        return;
    float sum = 0.0f;
    if (set->m_bHasObjects) {
        auto& members = set->m_objects;
        // Stale attachments are dropped without ReleaseLoopCount, because the record no longer
        // belongs to the object that was counted.
        members.erase(
            std::remove_if(members.begin(), members.end(),
                           [](const CSoundCopySet::Attachment& a) { return !Member(a.objNr, a.uid); }),
            members.end());
        if (members.empty()) {
            // Only stale members were left: nothing carries the sound any more.
            StartFadeOut(set);
        } else {
            const int16_t party = LocalParty();
            for (const CSoundCopySet::Attachment& a : members) {
                const _OBJECT& obj = gObjectArray[a.objNr];
                // An object the party cannot see adds nothing but stays attached, so its share
                // returns once it is visible again.
                if (!obj.bVisibleTo[party])
                    continue;
                const OpsExtent range = GetObjectOpsExtent(&obj);
                sum += SoundAttenuation(Distance(manager, obj.fX, obj.fY), range.half, range.extent);
            }
        }
    }
    // A separate test and not an else, since StartFadeOut above may have cleared the flag during
    // this same call.
    if (!set->m_bHasObjects)
        sum = SoundAttenuation(Distance(manager, set->m_lFixedX, set->m_lFixedY), set->m_lNear, set->m_lFar);
    // Only looped sets run fades; any other sound attached to objects is heard at their level.
    const float level = (set->m_flags & SNDF_LOOP) ? set->m_fadeLevel : 1.0f;
    // The sum is capped before the fade is applied: two objects at 0.8 and 0.7 give 1.5, capped to
    // 1, and a fade level of 0.5 then gives 0.5 and not 0.75.
    manager.setVolume(slot, std::min(sum, 1.0f) * level, 0.0f);
}

// Rescales the looped effects for the current listener and object positions without advancing a
// fade; update does that, and only for sets that are fading.
void CObjectSoundLayer::updateSfxVolumes(CSoundManager& manager)
{
    const int32_t count = manager.getSlotCount();
    for (int32_t slot = 0; slot < count; ++slot)
        if (IsLoopedEffect(manager.getSlot(slot)))
            applyLoopVolume(manager, slot);
}

void CObjectSoundLayer::update(CSoundManager& manager, int32_t elapsedMs, int32_t)
{
    // Runs before the fade loop, so a delayed loop that starts in this tick also gets its first
    // fade step in it.
    RunDelayed(manager, elapsedMs);
    const int32_t count = manager.getSlotCount();
    for (int32_t slot = 0; slot < count; ++slot) {
        CSoundBase* sound = manager.getSlot(slot);
        if (!IsLoopedEffect(sound) || !(sound->m_flags & (SNDF_OBJFADEIN | SNDF_OBJFADEOUT)))
            continue;
        // The sound is updated first so that the volume set next uses its new fade level.
        sound->update(elapsedMs);
        applyLoopVolume(manager, slot);
    }
}

// Searches the slots and not the object's type lists, so a loop is found whichever column or
// message started it. Waiting entries are left alone here; RunDelayed discards them once the
// object is no longer live.
void CObjectSoundLayer::detachObject(CSoundManager& manager, _OBJECT* object)
{
    if (!object)
        return;
    const int32_t count = manager.getSlotCount();
    for (int32_t slot = 0; slot < count; ++slot) {
        CSoundBase* sound = manager.getSlot(slot);
        if (!IsLoopedEffect(sound) || !sound->isPlaying())
            continue;
        // A sound fading out after its last object left has no objects: another object's end must
        // not cut that fade short.
        CSoundCopySet* set = dynamic_cast<CSoundCopySet*>(sound);
        if (set && set->m_bHasObjects && Detach(set, object))
            applyLoopVolume(manager, slot);
    }
}

void CObjectSoundLayer::releaseSound(CSoundBase& sound)
{
    // A reloaded or released slot takes its attachments with it; the objects must not go on
    // counting a loop that no longer exists.
    CSoundCopySet* set = dynamic_cast<CSoundCopySet*>(&sound);
    if (!set)
        return;
    for (const CSoundCopySet::Attachment& a : set->m_objects)
        if (_OBJECT* member = Member(a.objNr, a.uid))
            ReleaseLoopCount(member);
    set->m_objects.clear();
    set->m_bHasObjects = false;
}

int16_t CObjectSoundLayer::objectNumber(const _OBJECT* object) const
{
    return object ? object->sObjNr : -1;
}

// Row -1 takes the list of the object's own type. With an explicit row the object may be null, but
// then only a group with the global flag can be heard.
void CObjectSoundLayer::playTypeSound(CSoundManager& manager, int16_t column, _OBJECT* object, int16_t row)
{
    if (row == -1) {
        if (!object)
            return;
        row = object->sGroup;
    }
    const SoundList list = ListOf(row, column);
    int32_t sum = 0;
    // Negative weights count as zero. An empty list or one without a positive weight gives a sum
    // of 0 and stays silent, which also keeps the remainder below from dividing by zero.
    for (int32_t g = 0; g < list.groups; ++g)
        sum += std::max(list.value(g, 0), 0);
    if (sum <= 0)
        return;
    // Drawn from the drawing sequence: machines that hear nothing must not shift the game's numbers.
    int32_t r = DrawRand() % sum;
    int32_t chosen = 0;
    for (int32_t g = 0; g < list.groups; ++g) {
        const int32_t weight = std::max(list.value(g, 0), 0);
        // Weights 1, 3 and 2 sum to 6. A draw of 2 is not below 1, drops to 1, and is below 3, so
        // the second group is chosen; draws 1 to 3 all lead there.
        if (r < weight) {
            chosen = g;
            break;
        }
        r -= weight;
    }
    const bool global = list.value(chosen, 1) != 0;
    for (int32_t pair = 0; pair < kPairsPerGroup; ++pair) {
        const int32_t slot = list.slot(chosen, pair);
        // Slot 0 ends the group: pairs after it are not read. An empty slot further down only
        // skips its own pair.
        if (slot == 0)
            break;
        const int32_t delay = list.delay(chosen, pair);
        if (global) {
            if (delay != 0)
                Queue(manager, slot, delay, nullptr, true);
            else
                manager.play(slot);
            continue;
        }
        const CSoundBase* sound = manager.getSlot(slot);
        if (!sound || !object)
            continue;
        if (delay != 0)
            Queue(manager, slot, delay, object, false);
        else if (sound->m_flags & SNDF_LOOP)
            manager.playGlobal(slot, object);
        else
            manager.playAt(slot, ToInt(object->fX), ToInt(object->fY), object->sObjNr);
    }
}

// Tells whether the object is attached to a loop from the list. One-shot sounds and entries still
// waiting in the queue do not count.
bool CObjectSoundLayer::isTypeSoundPlaying(CSoundManager& manager, int16_t column, _OBJECT* object)
{
    if (!object || !(object->lCmdFlags & CMDFLAG_LOOPSOUND))
        return false;
    const SoundList list = ListOf(object->sGroup, column);
    // The group drawn by playTypeSound is not recorded, so all groups have to be searched.
    for (int32_t g = 0; g < list.groups; ++g)
        for (int32_t pair = 0; pair < kPairsPerGroup; ++pair) {
            const int32_t slot = list.slot(g, pair);
            if (slot == 0)
                break;
            const CSoundCopySet* set = CopySet(manager, slot);
            if (set && (set->m_flags & SNDF_LOOP) && Holds(set, object))
                return true;
        }
    return false;
}

// Goes through all groups because the one that was drawn is not known. Only looped sounds are
// stopped, including those still waiting in the queue; one-shot sounds play out.
void CObjectSoundLayer::stopTypeSounds(CSoundManager& manager, int16_t column, _OBJECT* object)
{
    if (!object)
        return;
    const SoundList list = ListOf(object->sGroup, column);
    for (int32_t g = 0; g < list.groups; ++g)
        for (int32_t pair = 0; pair < kPairsPerGroup; ++pair) {
            const int32_t slot = list.slot(g, pair);
            if (slot == 0)
                break;
            const CSoundBase* sound = manager.getSlot(slot);
            if (sound && (sound->m_flags & SNDF_LOOP))
                manager.stopAtObject(slot, object);
        }
}

namespace {

bool Refuse(int16_t id, const char* why)
{
    MediaLog("[E] sound message %d refused: %s\n", id, why);
    return false;
}

// The client's own object of a host number; null (after the network log line) when it has none.
_OBJECT* ClientObject(int16_t hostObjNr)
{
    const int16_t local = net_clientObject(hostObjNr);
    return local >= 0 && local < kMainObjects ? &gObjectArray[local] : nullptr;
}

// The client's object and the slot a looped sound message names.
template <int16_t Id>
_OBJECT* LoopedSound(const uint8_t* p, int16_t& slot)
{
    // The message layout depends on the id at compile time, which is why this is a template and
    // the caller picks the instance.
    const auto m = NetMsg<Id>::read(p);
    slot = m.slot;
    return ClientObject(m.objNr);
}

} // namespace

// True means the message was passed to the sound manager, not that anything was heard: fog,
// distance or an empty slot may still keep it silent.
bool ReceiveObjectSoundMessage(int16_t id, const uint8_t* p, size_t length)
{
    CGameSoundManager& manager = GetGameSoundManager();
    const auto size = static_cast<int32_t>(length);
    // The length must match exactly before a field is read, so the reads below stay inside the
    // body.
    if (net_declaredBodySize(id, p, size) != size)
        return Refuse(id, "wrong length");
    switch (id) {
    case NETMSG_PLAYSOUND: {
        const auto m = NetMsg<NETMSG_PLAYSOUND>::read(p);
        int16_t local = -1;
        // Number -1 means a sound without an object, which stays silent under fog. A number that
        // has no client object drops the message instead of being treated as -1.
        if (m.objNr != -1) {
            const _OBJECT* obj = ClientObject(m.objNr);
            if (!obj)
                return false;
            local = obj->sObjNr;
        }
        manager.playAt(m.slot, m.x, m.y, local);
        return true;
    }
    case NETMSG_PLAYSOUNDLOOPED:
    case NETMSG_STOPLOOPEDSOUND: {
        int16_t slot = 0;
        _OBJECT* obj = id == NETMSG_PLAYSOUNDLOOPED ? LoopedSound<NETMSG_PLAYSOUNDLOOPED>(p, slot)
                                                    : LoopedSound<NETMSG_STOPLOOPEDSOUND>(p, slot);
        if (!obj)
            return false;
        if (id == NETMSG_PLAYSOUNDLOOPED)
            manager.playGlobal(slot, obj);
        else
            manager.stopAtObject(slot, obj);
        return true;
    }
    default:
        return Refuse(id, "not a positional sound message");
    }
}

void InstallObjectSounds()
{
    SetSoundPositionalLayer(&s_layer);
    for (int16_t id : {NETMSG_PLAYSOUND, NETMSG_PLAYSOUNDLOOPED, NETMSG_STOPLOOPEDSOUND})
        net_setHandler(false, id, [id](const NetMsgContext&, const uint8_t* msg, int32_t size) {
            ReceiveObjectSoundMessage(id, msg + 2, static_cast<size_t>(size));
        });
    ObjectLaterHooks& later = GetObjectHooks().later;
    later.do_sound_start = [](_OBJECT* obj, int16_t column) {
        // Row -1 makes the list come from the object's sGroup.
        GetGameSoundManager().playTypeSound(column, obj, -1);
    };
    later.do_sound_stop = [](_OBJECT* obj, int16_t column) {
        GetGameSoundManager().stopTypeSounds(column, obj);
    };
    later.do_sound_isPlaying = [](_OBJECT* obj, int16_t column) {
        return GetGameSoundManager().isTypeSoundPlaying(column, obj);
    };
    later.detachSounds = [](_OBJECT* obj) { GetGameSoundManager().detachObject(obj); };
    GetCombatHooks().PlayUnitVoice = [](int16_t row, int32_t event, _OBJECT* obj) {
        PlayUnitVoice(row, event, obj);
    };
    GetObjectOpsHooks().playUnitVoice = [](_OBJECT* obj, int16_t event) {
        // The object is tested here because its sGroup is read; the combat hook above receives the
        // row from its caller and passes the object on untouched.
        if (obj)
            PlayUnitVoice(obj->sGroup, event, obj);
    };
}

} // namespace km
