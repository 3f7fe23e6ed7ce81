// Anim states: the item-db entries that drive an object's three anim channels, their advance with
// ends and follow-ups, the layer frames and channel offsets the drawing reads, and the draw sets.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

class CItemDbCell;

// One anim-state entry: twelve elements of the anim-state column's cell.
enum AnimStateElement : int16_t {
    AS_FRAMES = 0,   // nested list of layer frames
    AS_OFFSET_X = 1, // nested lists of offsets, indexed like the frames
    AS_OFFSET_Y = 2,
    AS_OFFSET_Z = 3,
    AS_DIR_MODE = 4, // 1 adds sADir to the layer frame, 2 twice sADir
    AS_BY_MOVE = 5,  // 1: the channel advances by the distance moved
    AS_MS_PER_FRAME = 6,
    AS_CHANNEL = 7,
    AS_DRAW_SET = 8, // read from the first entry
    AS_END_KIND = 9, // 0 loop, 1 once, 2 once then the follow-up
    AS_FOLLOW_UP = 10,
    AS_END_EVENT = 11,
};
constexpr int16_t kAnimStateElements = 12;
constexpr int kAnimStateChannels = 3;
// Layer-frame events: triples (frame, channel, event column).
constexpr int16_t COL_FRAME_EVENTS = 426;

// Number of entries in an anim-state cell (0 for none).
int32_t AnimStateEntryCount(const CItemDbCell* cell);
// Element e of entry i; 0 when missing.
int32_t AnimStateInt(const CItemDbCell* cell, int32_t entry, int16_t element);

// Sets up the channels of the state's entries (counters from frame 0); with wait the object waits
// for their end (sAnimWait).
void do_animstate_apply(_OBJECT* obj, int16_t column, bool wait);
// Nothing when the state is current; else applies it, records 990 on the host and keeps it.
void do_animstate_set(bool wait, _OBJECT* obj, int16_t column);
// Advances channels 0-2 by the frame time (or the distance moved), sets layer frames and offsets,
// fires end events and runs the follow-up; with init only recomputes frames and offsets.
void do_animstate_advance(_OBJECT* obj, bool init);
// Steps an anim channel (0-2, 3 the fifth record) by the counter's rules; true when it is, or
// became, stopped. An unset channel does nothing.
bool do_anim_advance(_OBJECT* obj, int32_t channel, int32_t elapsed);
// Fires the event of every triple of column 426 with that frame and channel.
void do_anim_fireFrameEvents(_OBJECT* obj, int32_t channel, int32_t frame);

int32_t do_anim_getDrawSet(const _OBJECT* obj);
// 242, 243, 244, 241 for draw sets 0-3, else 0.
int16_t do_anim_getDrawColumn(const _OBJECT* obj);
// Channel of the first triple of the draw column whose direction source is 0 (A) or 1 (B); 0 none.
int32_t do_anim_findLayerChannelA(const _OBJECT* obj);
int32_t do_anim_findLayerChannelB(const _OBJECT* obj);
int16_t do_anim_getLayerFrame(const _OBJECT* obj, int32_t layer);
// The channel's offsets turned into the direction: screen x, screen y and z.
void do_anim_getChannelOffset(int32_t channel, const _OBJECT* obj, int16_t direction, float& x, float& y, float& z);
// 1-9 give 269 down to 261, 11-15 give 555, 551, 552, 553, 554, others 270.
int16_t do_type_columnByIndex(int32_t index);

// Fills the object model's seams for anim states (event lines, the default tick).
void InstallAnimStates();

} // namespace km
