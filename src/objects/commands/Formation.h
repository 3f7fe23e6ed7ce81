// Formations: the slot of each member of a group that stands in rows, the map offset of a slot,
// the centre of a group's front, and the row length and direction of a dragged formation line.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

// Part codes of a formation: the main block, a front block, wings in front and behind, the leader.
constexpr int16_t FORMPART_FRONT = 1;
constexpr int16_t FORMPART_WING_LEFT = 16;
constexpr int16_t FORMPART_WING_RIGHT = 17;
constexpr int16_t FORMPART_WING_LEFT_SMALL = 32;
constexpr int16_t FORMPART_WING_RIGHT_SMALL = 33;
constexpr int16_t FORMPART_MAIN = 48;
constexpr int16_t FORMPART_REAR_LEFT = 64;
constexpr int16_t FORMPART_REAR_RIGHT = 65;
constexpr int16_t FORMPART_LEADER = 256;

// A small value object on the caller's stack: the layout fields are set by the caller, the slot
// and offset fields are the results of sf_getSlot and sf_getSlotOffset.
class CFormation
{
public:
    static constexpr int kMaxParts = 6;

    int32_t lOffsetX = 0;
    int32_t lOffsetY = 0;
    int16_t sSlotX = 0; // column in half steps: the columns of a row are 2 apart, centred on 0
    int16_t sSlotY = 0; // row times 2
    int16_t sPartCode = FORMPART_MAIN;
    int16_t sUnits = 0;
    int16_t sKind = 0;  // 0 to 3
    int16_t sWidth = 0; // units per row of the main block
    int16_t sLeaderRows = 0;
    uint8_t bLed = 0; // a leader stands apart behind the main block

    // Slot of unit n: sets sSlotX, sSlotY and sPartCode.
    static void sf_getSlot(CFormation* f, int16_t n);
    // Map offset of slot (c, r) turned by the direction and scaled by the spacing: sets lOffsetX,
    // lOffsetY.
    static void sf_getSlotOffset(int16_t direction, CFormation* f, int16_t c, int16_t r, int16_t spacing);
    // Slot of the middle of part i's first row (between the two middle units of an even row).
    static void sf_getRowMiddleSlot(CFormation* f, int16_t i);
    // Map point of the centre of the front of the object's command group.
    static void sf_getGroupCenter(const _OBJECT* obj, int32_t* x, int32_t* y);
    // Width and units of part i (an index beyond the list takes the last part).
    static int16_t sf_getWidth(const CFormation* f, int16_t i);
    static int16_t sf_getUnits(const CFormation* f, int16_t i);
    // Width and units of a part by its code; an unknown code is reported and counts 0.
    int16_t partWidth(int16_t code) const;
    int16_t partUnits(int16_t code) const;
    // Units per row of a formation line dragged from (x1, y1) to (x2, y2), at most n.
    static int16_t sf_getRowLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t n, int16_t spacing);

    // The part codes in order; returns their number (1 to kMaxParts).
    int16_t getParts(int16_t* codes) const;
    // Whether there are units enough for the kind's wings or front block.
    bool hasEnoughUnits() const;
    // Units of the parts before part i.
    int16_t getUnitsBefore(int16_t i) const;
    // Index of the part that holds unit n; a unit beyond the formation belongs to the last part.
    int16_t getPartOfUnit(int16_t n) const;
    void setWidth(int16_t width);
    void copyFrom(const CFormation& other);

private:
    int16_t partCode(int16_t i) const;
};

// Direction from b toward a in whole degrees: 0 along +y, 90 along +x; -1 for equal points.
int32_t GetDirectionTo(int32_t ax, int32_t ay, int32_t bx, int32_t by);

} // namespace km
