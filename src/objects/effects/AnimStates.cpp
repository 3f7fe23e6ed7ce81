// Anim states: channel set-up, advance, ends and follow-ups, layer frames and draw sets.
#include "objects/effects/AnimStates.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbConstView.h"
#include "net/NetMessages.h"
#include "objects/record/AnimCounter.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/Log.h"

#include <cmath>
#include <typeinfo>

namespace km {

namespace {

constexpr int16_t COL_DEATH = 91;
constexpr int16_t COL_DEATH_DME = 343;
constexpr int16_t ROW_DEATH_DME = 913;

// Column 0 stands for no state and gives null without a look into the data base.
const CItemDbCell* StateCell(const _OBJECT* obj, int16_t column)
{
    return column != 0 ? g_ItemDb.getCell(obj->sGroup, column) : nullptr;
}

// Element index of entry i, or -1 when it would leave the 16-bit element numbers.
int32_t ElementIndex(int32_t entry, int16_t element)
{
    // The element getters take an int16_t, so a larger index would wrap in the cast. Entry 2730
    // with element 7 is 2730 * 12 + 7 = 32767 and still fits; element 8 of that entry gives -1.
    const int32_t index = entry * kAnimStateElements + element;
    return index >= 0 && index <= 32767 ? index : -1;
}

// An empty list is treated like a missing one. ListIntAt and ListFloatAt take a modulo by the
// list's count, so this test keeps them from dividing by zero.
const CItemDbCell* AnimStateList(const CItemDbCell* cell, int32_t entry, int16_t element)
{
    const int32_t index = ElementIndex(entry, element);
    if (!cell || index < 0)
        return nullptr;
    const CItemDbCell* list = cell->getElement(static_cast<int16_t>(index));
    return list && list->getCount() > 0 ? list : nullptr;
}

// Element (frame mod length) of a frame or offset list.
int32_t ListIntAt(const CItemDbCell* list, int32_t frame)
{
    const int32_t n = list->getCount();
    // Adding n before the second modulo brings negative frames into range: frame -1 in a list of 4
    // gives -1 + 4 = 3, the last element.
    return list->getInt(static_cast<int16_t>(((frame % n) + n) % n));
}

float ListFloatAt(const CItemDbCell* list, int32_t frame)
{
    if (!list)
        return 0.0f;
    const int32_t n = list->getCount();
    return list->getFloat(static_cast<int16_t>(((frame % n) + n) % n));
}

// The entry of the cell that drives channel k; -1 when none.
int32_t EntryOfChannel(const CItemDbCell* cell, int32_t channel)
{
    // The first matching entry wins. PlanChannel has to search in the same order, or planned and
    // unplanned reads of one cell would pick different entries.
    const int32_t n = AnimStateEntryCount(cell);
    for (int32_t i = 0; i < n; ++i)
        if (AnimStateInt(cell, i, AS_CHANNEL) == channel)
            return i;
    return -1;
}

// What one channel reads of an anim-state cell, resolved once: its entry and the views of the entry's
// offset and frame lists. Only cells whose reads cannot draw are resolved; a channel that meets any
// other cell on the way reads the cell as written, every time.
struct ChannelPlan
{
    // With NO_ENTRY the advance skips the channel and its old frame and offsets stay. FIXED reads
    // the four views below. AS_WRITTEN searches the entry and its lists again at each advance,
    // since a read may give a different value each time.
    enum Mode : uint8_t { NO_ENTRY, FIXED, AS_WRITTEN };
    Mode mode = NO_ENTRY;
    int32_t entry = -1;
    CItemDbConstView x, y, z, frames;
};

// One slot of the plan table. It holds for a single row, column and edit count; an edit of the
// data base changes the count, and the next PlanOf for that state rebuilds the slot.
struct StatePlan
{
    // All bits set, so that a slot not yet filled cannot pass for a plan of row 0, column 0 made
    // at edit count 0.
    uint64_t edits = ~uint64_t{0};
    int16_t row = 0;
    int16_t column = 0;
    const CItemDbCell* cell = nullptr;
    ChannelPlan channels[kAnimStateChannels];
};

// The view of element e of the entry, or NONE where AnimStateList finds no list.
CItemDbConstView EntryListView(const CItemDbCell* cell, int32_t entry, int16_t element)
{
    const CItemDbCell* list = AnimStateList(cell, entry, element);
    return list ? CItemDbConstView::of(list) : CItemDbConstView{};
}

// The number an entry's channel element reads, or false when reading it might draw.
bool FixedChannelOf(const CItemDbCell* cell, int32_t entry, int32_t& channel)
{
    const int32_t index = ElementIndex(entry, AS_CHANNEL);
    const CItemDbConstView v =
        CItemDbConstView::of(index >= 0 ? cell->getElement(static_cast<int16_t>(index)) : nullptr);
    // Plain numbers and kind NONE pass. Any other kind sends the whole channel to AS_WRITTEN.
    if (v.kind != CItemDbConstView::NONE && v.kind != CItemDbConstView::INT &&
        v.kind != CItemDbConstView::FLOAT)
        return false;
    channel = v.getInt(0);
    return true;
}

ChannelPlan PlanChannel(const CItemDbCell* cell, int32_t channel)
{
    ChannelPlan plan;
    if (!cell)
        return plan;
    // typeid compares the exact dynamic type, so a class derived from CItemDbListCell is read as
    // written too.
    if (typeid(*cell) != typeid(CItemDbListCell)) {
        plan.mode = ChannelPlan::AS_WRITTEN;
        return plan;
    }
    const int32_t n = AnimStateEntryCount(cell);
    // Stops at the first match, like EntryOfChannel. Entries before the match must have a fixed
    // channel number as well, because one that changes between reads could become the first match;
    // entries after it do not matter.
    for (int32_t i = 0; i < n && plan.entry < 0; ++i) {
        int32_t k = 0;
        if (!FixedChannelOf(cell, i, k)) {
            plan.mode = ChannelPlan::AS_WRITTEN;
            return plan;
        }
        if (k == channel)
            plan.entry = i;
    }
    if (plan.entry < 0)
        return plan;
    plan.x = EntryListView(cell, plan.entry, AS_OFFSET_X);
    plan.y = EntryListView(cell, plan.entry, AS_OFFSET_Y);
    plan.z = EntryListView(cell, plan.entry, AS_OFFSET_Z);
    plan.frames = EntryListView(cell, plan.entry, AS_FRAMES);
    // One list that may draw is enough to turn the whole channel to AS_WRITTEN. The entry found
    // here is then not relied on: the advance searches for it again.
    const bool fixed = plan.x.fixed() && plan.y.fixed() && plan.z.fixed() && plan.frames.fixed();
    plan.mode = fixed ? ChannelPlan::FIXED : ChannelPlan::AS_WRITTEN;
    return plan;
}

// Plans by (row, column), one place per hash: a clash only costs a new plan.
StatePlan s_statePlans[256];

// Returns the slot of the state, rebuilding it when it holds another state or an older edit count.
// The reference points into the table, so a later call that lands in the same slot changes what it
// shows; copy out whatever must outlive such a call.
const StatePlan& PlanOf(int16_t row, int16_t column)
{
    const uint64_t edits = ItemDbEditCount();
    // The casts to uint16_t keep a negative column from sign-extending over the row's half of the
    // key. The shift by 24 leaves the top 8 bits of the product, 0 to 255, one for each slot.
    const uint32_t key =
        (static_cast<uint32_t>(static_cast<uint16_t>(row)) << 16) | static_cast<uint16_t>(column);
    StatePlan& plan = s_statePlans[(key * 2654435761u) >> 24];
    if (plan.edits == edits && plan.row == row && plan.column == column)
        return plan;
    plan.edits = edits;
    plan.row = row;
    plan.column = column;
    plan.cell = column != 0 ? g_ItemDb.getCell(row, column) : nullptr;
    for (int k = 0; k < kAnimStateChannels; ++k)
        plan.channels[k] = PlanChannel(plan.cell, k);
    return plan;
}

// frame mod n into 0..n-1 (n > 0); frames mostly lie inside already.
int32_t WrapFrame(int32_t frame, int32_t n)
{
    // As an unsigned number a negative frame is huge, so one comparison tests both ends. Frame -1
    // with n 4 falls through, gives -1 % 4 = -1 and returns 3, the same as ListIntAt.
    if (static_cast<uint32_t>(frame) < static_cast<uint32_t>(n))
        return frame;
    const int32_t r = frame % n;
    return r < 0 ? r + n : r;
}

float ViewFloatAt(const CItemDbConstView& list, int32_t frame)
{
    return list.kind == CItemDbConstView::NONE
               ? 0.0f
               : list.getFloat(static_cast<int16_t>(WrapFrame(frame, list.count)));
}

// Steps a channel record with the anim counter's rules; true when it is (now) stopped.
bool AdvanceChannel(_DOANIM& a, int32_t elapsed)
{
    // Most ticks only gather time toward the next frame.
    if (a.mode != ANIM_IDLE && a.mode != ANIM_STOPPED && a.mode != ANIM_STOPPED_AT_END && a.speed > 0 &&
        elapsed >= 0 && int64_t{a.elapsed} + elapsed < a.speed) {
        // With 100 per step, 40 gathered and 30 elapsed, the sum of 70 stays below the step and is
        // only stored. At exactly 100 the counter takes over. The 64-bit sum above cannot
        // overflow.
        a.elapsed += elapsed;
        return false;
    }
    CAnimCounter c;
    c.sCurrent = c.sPrevious = a.frame;
    c.sStep = a.step;
    c.sStart = a.start;
    c.sEnd = a.end;
    c.sTimePerStep = a.speed;
    c.sKind = a.mode;
    c.lAccumulated = a.elapsed;
    const bool stopped = c.advance(elapsed);
    // The counter worked on a copy, so whatever it may change has to be carried back here. The
    // start frame is not among these fields and keeps its value.
    a.frame = c.sCurrent;
    a.step = c.sStep;
    a.end = c.sEnd;
    a.speed = c.sTimePerStep;
    a.mode = c.sKind;
    a.elapsed = c.lAccumulated;
    return stopped;
}

// Channels of these kinds are passed over by do_animstate_advance, so a channel that has ended
// does not report its end again on the next tick.
bool IsStoppedKind(int16_t mode)
{
    return mode == ANIM_IDLE || mode == ANIM_STOPPED || mode == ANIM_STOPPED_AT_END;
}

bool EventLogged(const _OBJECT* obj)
{
    return g_debugSwitches.sEventLineTrace != 0 && obj->bSelected;
}

const char* ColumnText(int16_t column)
{
    const char* name = g_ItemDb.getColumnName(column);
    return name ? name : "";
}

// The follow-up of a finished state: a dead object goes to its death effect or away.
void RunFollowUp(_OBJECT* obj, int16_t followUp)
{
    if (obj->bDead) {
        // Element 3 of the type's column 91 chooses between death effect and removal. The effect
        // needs force, because do_dme_set otherwise refuses dead objects, and it is read from the
        // fixed row 913 instead of the type's own row.
        if (g_ItemDb.getInt(obj->sGroup, COL_DEATH, 3) != 0)
            do_dme_set(true, obj, COL_DEATH_DME, ROW_DEATH_DME, true);
        else
            obj->bDeleteMark = 1;
        return;
    }
    if (EventLogged(obj))
        log_printf("[el] ... advancing to animstate %s \n", ColumnText(followUp));
    // A state that names itself as follow-up is not started again; its ended channels stay
    // stopped.
    if (followUp == obj->sAnimState)
        return;
    do_animstate_apply(obj, followUp, false);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_ANIMSTATE_SET>{.objNr = obj->sObjNr, .followUp = followUp});
    }
    obj->sAnimState = followUp;
}

// The draw column's triples (sprite set, channel, direction source).
int32_t FirstChannelWithSource(const _OBJECT* obj, int32_t source)
{
    const int16_t column = do_anim_getDrawColumn(obj);
    const CItemDbCell* cell = column ? g_ItemDb.getCell(obj->sGroup, column) : nullptr;
    if (!cell)
        return 0;
    const int32_t n = cell->getCount() / 3;
    for (int32_t i = 0; i < n; ++i)
        if (cell->getInt(static_cast<int16_t>(3 * i + 2)) == source)
            return cell->getInt(static_cast<int16_t>(3 * i + 1));
    // 0 is also a valid channel, so callers cannot tell "not found" from channel 0.
    return 0;
}

} // namespace

int32_t AnimStateEntryCount(const CItemDbCell* cell)
{
    // The division drops an incomplete last entry: 30 values make 2 entries and the remaining 6
    // are ignored.
    return cell ? cell->getCount() / kAnimStateElements : 0;
}

int32_t AnimStateInt(const CItemDbCell* cell, int32_t entry, int16_t element)
{
    const int32_t index = ElementIndex(entry, element);
    return cell && index >= 0 ? cell->getInt(static_cast<int16_t>(index)) : 0;
}

void do_animstate_apply(_OBJECT* obj, int16_t column, bool wait)
{
    if (!obj)
        return;
    const CItemDbCell* cell = StateCell(obj, column);
    const int32_t n = AnimStateEntryCount(cell);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = AnimStateInt(cell, i, AS_CHANNEL);
        // Skips numbers outside 0 to 2, which would index past the object's channel arrays.
        // Channels that no entry names are left alone and keep running the state they had.
        if (k < 0 || k >= kAnimStateChannels)
            continue;
        const CItemDbCell* frames = AnimStateList(cell, i, AS_FRAMES);
        const int32_t last = frames ? frames->getCount() - 1 : 0;
        const int32_t endKind = AnimStateInt(cell, i, AS_END_KIND);
        int16_t kind = static_cast<int16_t>(endKind);
        int16_t to = static_cast<int16_t>(last);
        if (endKind == 0) {
            // The counter of a loop runs on to 31999 instead of stopping at the list's end, and
            // the readers wrap it. Frame 12 reads index 2 in a list of 5 and index 0 in a list of
            // 4, so frame and offset lists of different lengths each repeat at their own length.
            kind = ANIM_LOOP;
            to = 31999;
        } else if (endKind == 1 || endKind == 2) {
            // End kinds 1 and 2 count alike. What sets them apart, the follow-up, is read from the
            // cell when the channel ends. Any other end kind goes to the counter unchanged.
            kind = 0;
        }
        obj->sChanState[k] = column;
        obj->sChanByMove[k] = static_cast<int16_t>(AnimStateInt(cell, i, AS_BY_MOVE));
        obj->sChanDirMode[k] = static_cast<int16_t>(AnimStateInt(cell, i, AS_DIR_MODE));
        // sAnimWait stores the channel plus 1, leaving 0 for "not waiting". With several entries
        // the last one is waited for. Without wait, only a wait on this very channel is lifted, as
        // its old run is being replaced.
        if (wait)
            obj->sAnimWait = static_cast<int16_t>(k + 1);
        else if (obj->sAnimWait == k + 1)
            obj->sAnimWait = 0;
        do_anim_start(obj, k, 0, to, static_cast<int16_t>(AnimStateInt(cell, i, AS_MS_PER_FRAME)), kind, false);
    }
}

void do_animstate_set(bool wait, _OBJECT* obj, int16_t column)
{
    // The early return also skips wait: asking to wait for the state that is already current
    // changes nothing.
    if (!obj || obj->sAnimState == column)
        return;
    do_animstate_apply(obj, column, wait);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_ANIMSTATE_SET>{.objNr = obj->sObjNr, .followUp = column});
    }
    obj->sAnimState = column;
}

void do_animstate_advance(_OBJECT* obj, bool init)
{
    if (!obj)
        return;
    const int32_t ms = g_lFrameTicks;
    bool ended[kAnimStateChannels] = {};
    bool anyEnded = false;
    if (!init) {
        if (ms == 0)
            return;
        // Only whole units are used as steps and the fraction is carried over. A rest of 0.7 and a
        // move of 2.6 give 3.3, so 3 steps now and 0.3 kept; otherwise slow objects would lose
        // their movement to rounding.
        const float moved = obj->lnMove.CLine2D::length() + obj->fMoveRest;
        const float whole = std::floor(moved);
        obj->fMoveRest = moved - whole;
        // Converting a float beyond the int32_t range is undefined in C++, so larger distances are
        // capped first.
        const int32_t distanceSteps = whole < 2147483647.0f ? static_cast<int32_t>(whole) : 2147483647;
        for (int k = 0; k < kAnimStateChannels; ++k) {
            _DOANIM& a = obj->anims[k];
            if (IsStoppedKind(a.mode))
                continue;
            // For a channel driven by movement, the time per frame counts distance units instead
            // of milliseconds.
            if (AdvanceChannel(a, obj->sChanByMove[k] == 1 ? distanceSteps : ms)) {
                ended[k] = anyEnded = true;
                if (obj->sAnimWait == k + 1)
                    obj->sAnimWait = 0;
            }
        }
    } else if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_INIT_DOASFRAMES>{.objNr = obj->sObjNr});
    }

    const bool frameEvents = g_ItemDb.getCount(obj->sGroup, COL_FRAME_EVENTS) > 0;
    bool followUpDue = false;
    int16_t followUp = 0;
    for (int k = 0; k < kAnimStateChannels; ++k) {
        if (obj->sChanState[k] == 0)
            continue;
        const StatePlan& state = PlanOf(obj->sGroup, obj->sChanState[k]);
        const ChannelPlan& plan = state.channels[k];
        if (plan.mode == ChannelPlan::NO_ENTRY)
            continue;
        const CItemDbCell* cell = state.cell;
        const int32_t frame = obj->anims[k].frame;
        int32_t entry = plan.entry;
        bool hasFrames = false;
        int32_t layerFrame = 0;
        if (plan.mode == ChannelPlan::FIXED) {
            obj->fChanX[k] = ViewFloatAt(plan.x, frame);
            obj->fChanY[k] = ViewFloatAt(plan.y, frame);
            obj->fChanZ[k] = ViewFloatAt(plan.z, frame);
            hasFrames = plan.frames.kind != CItemDbConstView::NONE;
            if (hasFrames)
                layerFrame = plan.frames.getInt(static_cast<int16_t>(WrapFrame(frame, plan.frames.count)));
        } else {
            // The channel number itself may read differently this time, so the search can fail
            // even though the plan found the cell usable.
            entry = EntryOfChannel(cell, k);
            if (entry < 0)
                continue;
            obj->fChanX[k] = ListFloatAt(AnimStateList(cell, entry, AS_OFFSET_X), frame);
            obj->fChanY[k] = ListFloatAt(AnimStateList(cell, entry, AS_OFFSET_Y), frame);
            obj->fChanZ[k] = ListFloatAt(AnimStateList(cell, entry, AS_OFFSET_Z), frame);
            if (const CItemDbCell* frames = AnimStateList(cell, entry, AS_FRAMES)) {
                hasFrames = true;
                layerFrame = ListIntAt(frames, frame);
            }
        }
        if (hasFrames) {
            // The old frame is only compared: the upper three words hold the frames a building's
            // tiles were placed with, and only the tile placement moves them.
            const int16_t old = obj->sLayerFrame[k];
            const int32_t mode = obj->sChanDirMode[k];
            // With layer frame 10 and sADir 3, mode 1 shows 13, mode 2 shows 16 and other modes
            // show 10.
            const int32_t shown = layerFrame + (mode == 1 ? obj->sADir : mode == 2 ? 2 * obj->sADir : 0);
            obj->sLayerFrame[k] = static_cast<int16_t>(shown);
            // The comparison uses the shown frame, so a turn can set off the events too. The
            // events are looked up by the plain list frame, without the direction added.
            if (shown != old && frameEvents)
                do_anim_fireFrameEvents(obj, k, layerFrame);
        }
        if (!anyEnded)
            continue;
        const int32_t endEvent = AnimStateInt(cell, entry, AS_END_EVENT);
        if (endEvent != 0 && ended[k])
            do_event_fire(obj, endEvent, false);
        // The follow-up is noted for each channel of end kind 2, ended or not, so the highest such
        // channel decides the column, while one of them ending is enough to make it due.
        if (AnimStateInt(cell, entry, AS_END_KIND) == 2) {
            followUp = static_cast<int16_t>(AnimStateInt(cell, entry, AS_FOLLOW_UP));
            if (ended[k])
                followUpDue = true;
        }
    }
    // Runs after the loop, because applying the follow-up rewrites the channel states the loop
    // reads. Clients leave the change to the host, whose message carries the new column.
    if (ObjIsClient() || !followUpDue)
        return;
    RunFollowUp(obj, followUp);
}

bool do_anim_advance(_OBJECT* obj, int32_t channel, int32_t elapsed)
{
    if (!obj || channel < 0 || channel > 3)
        return false;
    // Channel 3 maps to record 4; record 3 cannot be reached through this function.
    _DOANIM& a = obj->anims[channel == 3 ? 4 : channel];
    return a.mode != ANIM_IDLE && AdvanceChannel(a, elapsed);
}

void do_anim_fireFrameEvents(_OBJECT* obj, int32_t channel, int32_t frame)
{
    const CItemDbCell* cell = obj ? g_ItemDb.getCell(obj->sGroup, COL_FRAME_EVENTS) : nullptr;
    if (!cell)
        return;
    const int32_t n = cell->getCount() / 3;
    for (int32_t i = 0; i < n; ++i) {
        const auto at = [&](int32_t e) { return cell->getInt(static_cast<int16_t>(3 * i + e)); };
        // Event column 0 means none. The loop goes on after a match, so several triples may fire
        // for the same frame.
        if (at(0) == frame && at(1) == channel && at(2) != 0)
            do_event_fire(obj, at(2), false);
    }
}

int32_t do_anim_getDrawSet(const _OBJECT* obj)
{
    if (!obj || obj->sAnimState == 0)
        return 0;
    // Only entry 0 is asked, whatever channel it drives. An object without a state gets set 0,
    // which do_anim_getDrawColumn turns into column 242.
    return AnimStateInt(StateCell(obj, obj->sAnimState), 0, AS_DRAW_SET);
}

int16_t do_anim_getDrawColumn(const _OBJECT* obj)
{
    static constexpr int16_t kColumns[4] = {242, 243, 244, 241};
    const int32_t set = do_anim_getDrawSet(obj);
    return set >= 0 && set <= 3 ? kColumns[set] : 0;
}

int32_t do_anim_findLayerChannelA(const _OBJECT* obj)
{
    return obj ? FirstChannelWithSource(obj, 0) : 0;
}

int32_t do_anim_findLayerChannelB(const _OBJECT* obj)
{
    return obj ? FirstChannelWithSource(obj, 1) : 0;
}

int16_t do_anim_getLayerFrame(const _OBJECT* obj, int32_t layer)
{
    return obj && layer >= 0 && layer < kAnimStateChannels ? obj->sLayerFrame[layer] : 0;
}

void do_anim_getChannelOffset(int32_t channel, const _OBJECT* obj, int16_t direction, float& x, float& y, float& z)
{
    x = y = z = 0.0f;
    if (!obj || channel < 0 || channel >= kAnimStateChannels)
        return;
    const float X = obj->fChanX[channel], Y = obj->fChanY[channel];
    // The direction tables take their index modulo 32, negative directions included.
    const int16_t d = static_cast<int16_t>(((direction % 32) + 32) % 32);
    // A quarter turn on, 8 of 32 steps, so that X acts at right angles to Y. Direction -3 gives d
    // = 29 and q = 37 % 32 = 5. Screen y is halved below, x is not.
    const int16_t q = static_cast<int16_t>((d + 8) % 32);
    x = Y * GetDir32Sin(d) + X * GetDir32Sin(q);
    y = (Y * GetDir32Cos(d) + X * GetDir32Cos(q)) / 2.0f;
    z = obj->fChanZ[channel];
}

int16_t do_type_columnByIndex(int32_t index)
{
    static constexpr int16_t kHigh[5] = {555, 551, 552, 553, 554};
    // Index 10 lies between the two ranges and falls through to 270, like 0 and negative numbers.
    if (index >= 1 && index <= 9)
        return static_cast<int16_t>(270 - index);
    if (index >= 11 && index <= 15)
        return kHigh[index - 11];
    return 270;
}

void InstallAnimStates()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    // The hook takes its arguments in another order than the function, so they are rearranged
    // here.
    later.do_animstate_set = [](_OBJECT* obj, int16_t column, bool wait) { do_animstate_set(wait, obj, column); };
    later.do_animchannels_init = [](_OBJECT* obj) { do_animstate_advance(obj, true); };
    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.do_animstate_advance = [](_OBJECT* obj) { do_animstate_advance(obj, false); };
}

} // namespace km
